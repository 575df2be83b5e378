/*
 * Drives the dispatcher fixture library as the host does. It maps the library with dlopen, finds
 * the five exports with dlsym, attaches this file's callbacks and sends module calls through
 * OnScriptInvoke. Every callback appends one line to gReceived, so each test compares the whole
 * ordered trace. A second build of the fixture, whose load step fails, checks what the exports do
 * with no dispatcher. TBoundLibrary clears the trace when it is built, and closing it runs the
 * library's unload step, which still reaches the attached call callback.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/host/tests/HostTestSupport.h"
#include "app/host/tests/fixtures/FixtureValues.h"
#include "shared/model/uGxPluginContract.h"
#include "shared/testing/LibraryTesting.h"

namespace {

// Build-tree paths taken from TALVIC_BINARY_DIR.
const std::string kFixture = std::string(TALVIC_BINARY_DIR) + "/bin/host_dispatcher_fixture.so";
const std::string kFailingFixture = std::string(TALVIC_BINARY_DIR) + "/bin/dispatcher_failing_fixture.so";

// What reached the host's callbacks, in order: "call <name>=<value>", "invoke <name>(<values>)",
// "request <name> <args> @<object>".
std::vector<std::string> gReceived;

// CallA and CallB use different prefixes, so a trace shows which one was attached last.
bool CallA(const char16_t* name, const char16_t* value) {
    gReceived.push_back("call " + fixture::Narrow(name) + "=" + fixture::Narrow(value));
    return true;
}
bool CallB(const char16_t* name, const char16_t* value) {
    gReceived.push_back("callB " + fixture::Narrow(name) + "=" + fixture::Narrow(value));
    return true;
}
// high is the last index, so high+1 values are rendered; a call with nullptr and -1 renders none.
bool Invoke(const char16_t* name, const TVarRec* args, int32_t high) {
    gReceived.push_back("invoke " + fixture::Narrow(name) + "(" +
                        fixture::RenderTypedValues({args, static_cast<size_t>(high + 1)}) + ")");
    return true;
}
// data is the pointer handed to AttachControl; here it is always an int, shown as "@7" or "@9".
void Request(void* data, const char16_t* name, const char16_t* args) {
    gReceived.push_back("request " + fixture::Narrow(name) + " " + fixture::Narrow(args) + " @" +
                        std::to_string(*static_cast<int*>(data)));
}

using talvic::testing::IsMapped;

// The fixture library, loaded and bound as the host does; freed at the end.
class TBoundLibrary {
public:
    // RTLD_NOW resolves every symbol when the library is opened, and RTLD_LOCAL keeps its symbols
    // out of the global namespace. If dlopen fails, the handle stays null and Find gives null for
    // every export.
    explicit TBoundLibrary(const std::string& path = kFixture) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(handle_, nullptr) << dlerror();
        AttachModel = Find<TGxAttachModel>(GxExportName::AttachModel);
        AttachControl = Find<TGxAttachControl>(GxExportName::AttachControl);
        AttachCall = Find<TGxAttachCall>(GxExportName::AttachCall);
        AttachInvoke = Find<TGxAttachInvoke>(GxExportName::AttachInvoke);
        OnScriptInvoke = Find<TGxOnScriptInvoke>(GxExportName::OnScriptInvoke);
        // This drops any lines a previous test's unload step left in the trace.
        gReceived.clear();
    }
    ~TBoundLibrary() { Close(); }
    // dlclose returns 0 on success. Setting the handle to null makes the destructor's second Close
    // do nothing.
    void Close() {
        if (handle_) {
            EXPECT_EQ(dlclose(handle_), 0);
        }
        handle_ = nullptr;
    }
    // The model is not attached here; only the failing-load test attaches one.
    void Bind() {
        AttachControl(Request, &object_);
        AttachCall(CallA);
        AttachInvoke(Invoke);
    }
    void Call(const char16_t* name, const std::vector<TVariantValue>& args = {}) {
        const std::vector<TVariant> views = VariantViews(args);
        // The last index is passed, so an empty argument list sends -1.
        OnScriptInvoke(name, views.data(), static_cast<int32_t>(views.size()) - 1);
    }

    TGxAttachModel AttachModel;
    TGxAttachControl AttachControl;
    TGxAttachCall AttachCall;
    TGxAttachInvoke AttachInvoke;
    TGxOnScriptInvoke OnScriptInvoke;

private:
    template <class T>
    T Find(const char* name) {
        void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<T>(symbol);
    }

    void* handle_;
    // The value Request reports as "@7".
    int object_ = 7;
};

}  // namespace

TEST(Dispatcher, ForwardsModuleCallsWithTheirArguments) {
    TBoundLibrary library;
    library.Bind();
    library.Call(u"echo",
                 {TVariantValue(3), TVariantValue(2.5), TVariantValue("go"), TVariantValue(true), TVariantValue(u"宽")});
    // With no arguments, the trace matches the direct nullptr, -1 call below: an empty echo and a
    // count of 0.
    library.Call(u"echo");
    library.OnScriptInvoke(u"echo", nullptr, -1);
    library.Call(u"goto", {TVariantValue("Home")});
    const std::vector<std::string> expected = {
        "call echo=3:3,5:2.5,256:go,11:True,8:宽", "invoke echo(0:5)",
        "call echo=", "invoke echo(0:0)",
        "call echo=", "invoke echo(0:0)",
        "request goto:: Home @7",
    };
    EXPECT_EQ(gReceived, expected);
}

TEST(Dispatcher, RepeatedAttachKeepsTheLast) {
    TBoundLibrary library;
    library.Bind();
    int other = 9;
    // Attaching again replaces the earlier callback and data; they do not pile up.
    library.AttachCall(CallB);
    library.AttachControl(Request, &other);
    library.Call(u"echo", {TVariantValue(1)});
    library.Call(u"goto", {TVariantValue("A")});
    EXPECT_EQ(gReceived, (std::vector<std::string>{"callB echo=3:1", "invoke echo(0:1)", "request goto:: A @9"}));
}

TEST(Dispatcher, CopiesOwnTheirValuesAndLeaveTheHostsAlone) {
    TBoundLibrary library;
    library.Bind();
    {
        std::vector<TVariantValue> args = {TVariantValue(std::string(200, 'n')), TVariantValue(u"wide text"),
                                           TVariantValue(42)};
        const std::vector<TVariantValue> before = args;
        library.Call(u"keep", args);
        // The host's arguments must come back unchanged.
        EXPECT_EQ(args, before);
    }  // the host's values are gone; the copies the dispatcher kept are not
    // The kept copies must outlive the host's vector, which went out of scope above.
    library.Call(u"kept");
    ASSERT_FALSE(gReceived.empty());
    EXPECT_EQ(gReceived[0], "call echo=256:" + std::string(200, 'n') + ",8:wide text,3:42");
}

TEST(Dispatcher, FailureReachesTheCallerAndTheLibraryGoesOn) {
    TBoundLibrary library;
    library.Bind();
    // The exception crosses the export and reaches this caller.
    try {
        library.Call(u"fail", {TVariantValue("held while failing")});
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "dispatcher failed on purpose");
    }
    // After the failure, the same dispatcher still answers.
    library.Call(u"echo", {TVariantValue(1)});
    EXPECT_EQ(gReceived.front(), "call echo=3:1");
}

// Each load maps the library afresh: the load step runs again and the unload step frees the
// dispatcher first, then runs the library's own end. Logging through the library's own
// logger on this thread must not keep it mapped.
TEST(Dispatcher, EveryLoadRunsTheLoadStepAnewAndUnloadUnmaps) {
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        TBoundLibrary library;
        library.Bind();
        // loads=1 on both visits shows that the second mapping starts with fresh statics.
        library.Call(u"state");
        library.Call(u"log");
        // Closing runs the unload step, which adds the "unload" and "unloaded" lines before the
        // check.
        library.Close();
        EXPECT_EQ(gReceived, (std::vector<std::string>{"call state=loads=1,logger=yes", "call unload=", "call unloaded="}));
        // Logging through the library's own logger must not keep the library mapped after dlclose.
        EXPECT_FALSE(IsMapped(kFixture));
    }
}

// A load step that fails leaves no dispatcher: the exports do nothing but tell why, in the
// library's own log and, once the host hands over its model, in the host's.
TEST(Dispatcher, WithoutADispatcherTheLibraryOnlyTellsWhy) {
    const std::string folder = ::testing::TempDir() + "dispatcher_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string ownLog = folder + "/plugin.log";
    // The variable is set before mapping, because the failing load step reads it while the library
    // is being opened.
    setenv("DISPATCHER_FIXTURE_LOG", ownLog.c_str(), 1);
    TBoundLibrary library(kFailingFixture);
    hosttest::TStubModel model;
    library.AttachModel(&model);
    library.Bind();
    library.Call(u"echo", {TVariantValue(1)});
    library.Close();
    unsetenv("DISPATCHER_FIXTURE_LOG");
    // Without a dispatcher, the attach calls and the echo reach no callback.
    EXPECT_TRUE(gReceived.empty());
    EXPECT_EQ(model.Lines, std::vector<std::string>{"Module library [" + kFailingFixture + "] answers nothing: its " +
                                                    "load step failed: load step failed on purpose"});
    std::ifstream log(ownLog);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, ::testing::HasSubstr("Script plug-in load step failed: load step failed on purpose"));
    std::filesystem::remove_all(folder);
}
