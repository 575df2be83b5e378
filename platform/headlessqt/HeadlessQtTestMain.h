#pragma once
// The body of main() of a GoogleTest program that runs Qt widgets or web pages headless:
//   int main(int argc, char** argv) { return RunHeadlessQtTests<QApplication>(argc, argv, nullptr); }
// `prepare` runs before the application object exists (for what the engine needs first).
#include <gtest/gtest.h>

#include "platform/headlessqt/HeadlessQt.h"

template <typename TApplication>
int RunHeadlessQtTests(int argc, char** argv, void (*prepare)()) {
    ::testing::InitGoogleTest(&argc, argv);
    UseHeadlessQt();
    if (prepare) prepare();
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
