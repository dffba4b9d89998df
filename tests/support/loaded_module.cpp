// A library a test loads and unloads. From its load on it holds memory that only its own global
// points to, as a library's cache does.
#include <cstdlib>

namespace {
void* const gHeld = std::malloc(128);
}  // namespace

extern "C" __attribute__((visibility("default"))) void* zor8_test_module_held() {
    return gHeld;
}
