// Simulated ZOR-8 meter on a pseudo-terminal (placeholder until the protocol is built).
#include <cstdio>
int main() { return 0; }
