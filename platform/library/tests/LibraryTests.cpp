/*
 * Exercises Open, Find and Close against fixture libraries built beside the tests: a plain one
 * exporting LibraryFixtureAnswer, and two that raise while loading. Each test checks the reported
 * reason and, through IsMapped, whether the object really left the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/library/Library.h"
#include "shared/testing/LibraryTesting.h"

namespace {

// Fixtures are found at TALVIC_BINARY_DIR/bin/<name>.so.
std::string Fixture(const std::string& name) { return std::string(TALVIC_BINARY_DIR) + "/bin/" + name + ".so"; }

using talvic::testing::IsMapped;

}  // namespace

TEST(Library, OpensFindsAndCloses) {
    const std::string path = Fixture("library_plain_fixture");
    // Error starts non-empty so the test shows that a successful Open overwrites it with the empty
    // reason.
    std::string error = "stale";
    void* handle = talvic::library::Open(path, &error);
    ASSERT_NE(handle, nullptr) << error;
    EXPECT_EQ(error, "");
    auto answer = reinterpret_cast<int (*)()>(talvic::library::Find(handle, "LibraryFixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 100);
    EXPECT_EQ(talvic::library::Find(handle, "NoSuchExport"), nullptr);
    // stillMapped starts true, so a false after Close can only be a value that Close wrote.
    bool stillMapped = true;
    EXPECT_TRUE(talvic::library::Close(handle, &error, &stillMapped));
    EXPECT_FALSE(stillMapped);
    EXPECT_FALSE(IsMapped(path));
}

TEST(Library, MissingFileGivesTheLoadersReason) {
    std::string error;
    EXPECT_EQ(talvic::library::Open("/nonexistent/library.so", &error), nullptr);
    // The system loader's dlerror text is passed through unchanged.
    EXPECT_EQ(error, "/nonexistent/library.so: cannot open shared object file: No such file or directory");
}

// A library still held by another handle stays mapped after one of them is closed.
TEST(Library, CloseTellsALibraryThatStaysMapped) {
    // Two Opens of one path share one loaded object, so closing the first handle only drops a
    // reference.
    const std::string path = Fixture("library_plain_fixture");
    void* first = talvic::library::Open(path);
    void* second = talvic::library::Open(path);
    ASSERT_NE(first, nullptr);
    bool stillMapped = false;
    EXPECT_TRUE(talvic::library::Close(first, nullptr, &stillMapped));
    EXPECT_TRUE(stillMapped);
    EXPECT_TRUE(talvic::library::Close(second, nullptr, &stillMapped));
    EXPECT_FALSE(stillMapped);
}

// An initialiser that raises makes the load fail with the failure's text instead of ending the
// process; the library is unloaded again, and the loader is left fit for the next load, on
// this thread and on any other.
TEST(Library, RaisingInitialiserFailsTheLoad) {
    const struct {
        const char* name;
        std::string fixture;
        std::string text;
    } rows[] = {
        {"static object", "library_raising_object_fixture", "static object refused"},
        {"constructor function", "library_raising_function_fixture", "constructor function refused"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = Fixture(r.fixture);
        std::string error;
        EXPECT_EQ(talvic::library::Open(path, &error), nullptr);
        EXPECT_EQ(error, path + ": an initialiser raised: " + r.text);
        // After control was returned into the loader, the failed library must be unmapped and no
        // exception may be left in flight.
        EXPECT_FALSE(IsMapped(path));
        EXPECT_EQ(std::uncaught_exceptions(), 0);

        void* plain = nullptr;
        // A load on another thread, followed by another failing load, shows that the loader's lock
        // and state were left usable.
        std::thread([&] { plain = talvic::library::Open(Fixture("library_plain_fixture")); }).join();
        ASSERT_NE(plain, nullptr);
        EXPECT_TRUE(talvic::library::Close(plain));
        EXPECT_EQ(talvic::library::Open("/nonexistent/library.so", &error), nullptr);
    }
    // Ordinary throw and catch must still work after the terminate handler was installed and used.
    EXPECT_THROW(throw std::runtime_error("still caught as usual"), std::runtime_error);
}
