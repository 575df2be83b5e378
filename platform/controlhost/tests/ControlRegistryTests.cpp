/*
 * Tests that registration accepts only libraries offering the control entry points, and that
 * classes made inside the program can be registered and created. A real control library from the
 * build folder serves as the positive case.
 */
#include "platform/controlhost/ControlRegistry.h"

#include "outside/audiocontrol/Sondel2.h"

#include <gtest/gtest.h>

// The audio control library serves as the fixture of a real control library.
const std::string kLibrary = std::string(TALVIC_BINARY_DIR) + "/bin/Sondel2.so";
const std::string kClass = kSondel2ClassName;

TEST(ControlRegistry, RegistersOnlyLibrariesThatOfferAControl) {
    // Registrations are process-wide, so they are cleared first before checking that an unknown
    // class is refused.
    ForgetControlRegistrations();
    EXPECT_THROW(CreateRegisteredControl(kClass), EControlError);
    std::string error;
    EXPECT_FALSE(RegisterControlLibrary("/nonexistent/Sondel2.so", &error));
    EXPECT_FALSE(error.empty());
    // A real shared library without the two entry points must be refused.
    EXPECT_FALSE(RegisterControlLibrary("libm.so.6", &error));
    EXPECT_FALSE(IsControlRegistered(kClass));
    EXPECT_TRUE(RegisterControlLibrary(kLibrary, &error)) << error;
    EXPECT_TRUE(IsControlRegistered(kClass));
    auto* control = static_cast<ISondel2*>(CreateRegisteredControl(kClass));
    ASSERT_NE(control, nullptr);
    control->Release();
}

TEST(ControlRegistry, ClassesMadeInsideTheProgramCanBeRegistered) {
    static int made = 0;
    RegisterControlClass("Test.Null", []() -> void* { return nullptr; });
    EXPECT_THROW(CreateRegisteredControl("Test.Null"), EControlError);
    // Each creation returns the address of the incremented counter, so one call yields &made and
    // leaves made at 1.
    RegisterControlClass("Test.Counter", []() -> void* { return &++made; });
    EXPECT_EQ(CreateRegisteredControl("Test.Counter"), &made);
    EXPECT_EQ(made, 1);
}
