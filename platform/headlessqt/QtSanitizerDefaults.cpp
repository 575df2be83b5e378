// Sanitizer settings of the programs that run the web engine (the program and its Qt tests).
// The engine is not built with the sanitizers but its allocations go through their allocator:
// - it frees one of its objects through a base of another size when a page goes away, which
//   the allocator reports as a new/delete type mismatch;
// - it, fontconfig and udev keep allocations for the life of the process, which the leak
//   checker reports at exit.
// Everything else, our own code above all, stays checked.

#define TALVIC_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

TALVIC_SANITIZER_HOOK const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

TALVIC_SANITIZER_HOOK const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
