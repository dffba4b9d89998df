// A sanitizer build keeps every library loaded for the life of the process: the memory an
// unloaded library's globals held stays reachable, so the leak check does not report it from an
// unknown module, whatever libraries the machine loads and unloads.

#include <dlfcn.h>
#include <gtest/gtest.h>

// GCC says so with __SANITIZE_ADDRESS__, clang (before 17) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZOR8_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOR8_TEST_ASAN 1
#endif
#endif

#if defined(ZOR8_SANITIZED) && defined(ZOR8_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(LoadedModules, AnUnloadedLibraryStaysMappedAndWhatItHoldsIsNoLeak) {
#if defined(ZOR8_SANITIZED) && defined(ZOR8_TEST_ASAN)
    void* handle = dlopen(ZOR8_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto held = reinterpret_cast<void* (*)()>(dlsym(handle, "zor8_test_module_held"));
    ASSERT_NE(held, nullptr) << dlerror();
    ASSERT_NE(held(), nullptr);
    EXPECT_EQ(dlclose(handle), 0);
    // Still mapped: a load that only looks for it finds it.
    void* again = dlopen(ZOR8_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    GTEST_SKIP() << "only a sanitizer build keeps libraries loaded";
#endif
}

}  // namespace
