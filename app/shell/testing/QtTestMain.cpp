// Main of the Qt tests: a headless application object for the whole run.
#include <gtest/gtest.h>

#include "app/shell/testing/HeadlessQt.h"
#include "app/shell/uApplication.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    UseHeadlessQt();
    TTalvicApplication::PrepareAttributes();
    TTalvicApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
