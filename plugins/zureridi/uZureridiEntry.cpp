// The library's load and unload steps: its own logger on the host program's "LogCfg.ini",
// the hidden window, the dispatcher.
#include "platform/process/Process.h"
#include "plugins/zureridi/uFrmNull.h"
#include "plugins/zureridi/uZureridiDispatcher.h"
#include "shared/foundation/zuntLogger.h"

namespace {

TFrmNull* gFrmNull = nullptr;

}  // namespace

TDispatcherBase* ScriptPluginLoad() {
    // The program's folder, not the library's: the log mutex and log folder are the host's.
    OpenLog(talvic::process::FolderOf(talvic::process::ProgramPath()) + "/LogCfg.ini", true, "logger_zureridi",
            nullptr);
    LogInfo("Dll Enter.");
    gFrmNull = new TFrmNull;
    return new TZureridiDispatcher(*gFrmNull);
}

void ScriptPluginUnloaded() {
    delete gFrmNull;
    gFrmNull = nullptr;
    LogInfo("Dll Leave.");
    CloseLog();
}
