#include "uCrashPoint.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct TCrashPlace {
    std::string Place;
    long Due = 0;  // 0: none
    long Passed = 0;
};

TCrashPlace& Chosen() {
    static TCrashPlace chosen = [] {
        TCrashPlace c;
        const char* env = std::getenv("ZOR8_CRASH_AT");
        const char* colon = env ? std::strrchr(env, ':') : nullptr;
        if (!colon) return c;
        c.Place.assign(env, colon);
        c.Due = std::strtol(colon + 1, nullptr, 10);
        return c;
    }();
    return chosen;
}

}  // namespace

bool fCrashPointDue(const char* APlace) {
    TCrashPlace& c = Chosen();
    if (c.Due <= 0 || c.Place != APlace) return false;
    return ++c.Passed == c.Due;
}

void pCrashNow() {
    std::raise(SIGKILL);
    std::abort();
}
