// Linked into every program of a sanitizer build (ZOR8_SANITIZE): the runtime options the suite
// relies on, whoever starts the program (CTest, a test that starts the program or the simulator,
// a person). ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS given at run time still override them.

#define ZOR8_SANITIZER_HOOK extern "C" __attribute__((used, visibility("default")))

// A finding ends the program with a failing exit code; the leak check runs at exit.
// detect_stack_use_after_return catches a lambda or a queued call that outlives the locals it
// refers to, the kind of fault an event loop hides.
ZOR8_SANITIZER_HOOK const char* __asan_default_options() {
#ifdef ZOR8_FUZZ_RUNTIME
    // A libFuzzer target runs millions of short inputs. With the default quarantine of 256 MB
    // nearly every allocation lands on a page freed to the system since, and the page faults cost
    // more than the run; 16 MB still holds what a run freed. The fake stacks of
    // detect_stack_use_after_return cost more than the rest of a run too.
    return "detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:quarantine_size_mb=16:"
           "check_initialization_order=1:strict_init_order=1";
#else
    return "detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1:strict_init_order=1";
#endif
}

ZOR8_SANITIZER_HOOK const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

// Libraries stay loaded for the life of the process. Qt, and libraries it loads, unload modules
// they are done with (a plugin that turned out not to be needed, or all of them at exit) before the
// leak check at exit; what such a module's globals still pointed to would then be reported as
// leaked from an "<unknown module>", with no library to name, and the report would depend on which
// desktop libraries a machine has. Kept mapped, that memory stays reachable as it was, and a real
// leak names its library.
ZOR8_SANITIZER_HOOK int dlclose(void*) {
    return 0;
}

// Only leaks of system libraries that keep caches for the life of the process, never the
// program's own code. Fontconfig's pattern and font-set caches are filled through Qt's font
// database; the program never calls fontconfig itself, and fontconfig calls nothing back, so no
// leak of ours can hide behind this line.
ZOR8_SANITIZER_HOOK const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
