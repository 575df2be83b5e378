// A script plug-in built on the dispatcher base. Module calls it understands:
//   "echo"   CallScript("echo", <arguments as code:text>), InvokeScript("echo", <count>);
//   "keep"   keeps its copies of the arguments; "kept" echoes them as "echo" does;
//   "state"  CallScript("state", "loads=<load steps run in this mapping>,logger=<yes|no>"),
//            the logger telling whether the foundation's logger existed at the load step;
//   "goto"   sends ("goto::", first argument) through the host's request handler;
//   "model"  logs "dispatcher model" through the model;
//   "log"    logs "dispatcher line" through the library's own logger;
//   "fail"   raises.
// Freeing the dispatcher sends CallScript("unload", ""), the unload step's end "unloaded".
// DISPATCHER_FIXTURE_FAILING_LOAD makes the load step fail, so there is no dispatcher; it first
// opens the library's own log, as a plug-in's load step does, at the path that the environment
// variable DISPATCHER_FIXTURE_LOG names (if set).
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/host/tests/fixtures/FixtureValues.h"
#include "plugins/dispatcher/uDispatcherBase.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/model/uGxModelBase.h"

namespace {

int gLoads = 0;
bool gLoggerAtLoad = false;
TGxCallScript gCallAtUnload = nullptr;

std::u16string Wide(const std::string& text) { return talvic::text::Utf8ToUtf16(text).value_or(u""); }

class TFixtureDispatcher : public TDispatcherBase {
public:
    ~TFixtureDispatcher() override {
        gCallAtUnload = FCallScript;
        if (FCallScript) FCallScript(u"unload", u"");
    }

    void OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) override {
        if (Name == u"echo") {
            Echo(Args);
        } else if (Name == u"keep") {
            kept_ = Args;
        } else if (Name == u"kept") {
            Echo(kept_);
        } else if (Name == u"state") {
            const std::string state = "loads=" + std::to_string(gLoads) + ",logger=" + (gLoggerAtLoad ? "yes" : "no");
            FCallScript(u"state", Wide(state).c_str());
        } else if (Name == u"goto") {
            FControl(u"goto::", Args.empty() ? u"" : Args[0].AsWideString().c_str());
        } else if (Name == u"model") {
            FModel->LogInfo("dispatcher model", nullptr, -1);
        } else if (Name == u"log") {
            LogInfo("dispatcher line");
        } else if (Name == u"fail") {
            throw std::runtime_error("dispatcher failed on purpose");
        }
    }

private:
    void Echo(const TVariantArray& args) {
        FCallScript(u"echo", Wide(fixture::RenderVariants(args)).c_str());
        const TVarRec count[] = {static_cast<int>(args.size())};
        FInvokeScript(u"echo", count, 0);
    }

    TVariantArray kept_;
};

}  // namespace

TDispatcherBase* ScriptPluginLoad() {
    ++gLoads;
    gLoggerAtLoad = GlobalLogger() != nullptr;
#ifdef DISPATCHER_FIXTURE_FAILING_LOAD
    if (const char* log = std::getenv("DISPATCHER_FIXTURE_LOG")) OpenLog(log, false, "");
    throw std::runtime_error("load step failed on purpose");
#endif
    return new TFixtureDispatcher;
}

void ScriptPluginUnloaded() {
    if (gCallAtUnload) gCallAtUnload(u"unloaded", u"");
}
