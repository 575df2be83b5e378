// main() of the test programs that run the Flash control: GoogleTest inside a headless QApplication.
#include "outside/flashplayer/testing/FlashTesting.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

// In the sanitizer build: the web engine's own code (built without the sanitizers) frees with
// sized deletes that the instrumented allocator takes for mismatches, and leaves objects behind
// at exit (it and fontconfig). These defaults keep those out of the reports; the environment's
// options still apply on top of them.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    PrepareHeadlessRun();
    ::testing::InitGoogleTest(&argc, argv);
    auto app = std::make_unique<QApplication>(argc, argv);
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}
