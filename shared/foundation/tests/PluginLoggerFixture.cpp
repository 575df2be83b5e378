// A library with its own copy of the foundation, as a plug-in has: its own module logger.
#include "shared/foundation/zuntLogger.h"

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

FIXTURE_EXPORT bool fixture_open_log(const char* ini, const char* section) { return OpenLog(ini, true, section); }

FIXTURE_EXPORT void fixture_log_lines(int thread, int count) {
    for (int i = 0; i < count; ++i) LogInfo("thread %d line %d", {thread, i});
}

FIXTURE_EXPORT void fixture_close_log() { CloseLog(); }

FIXTURE_EXPORT void fixture_set_file_work_hook(void (*hook)(bool)) { TzuntLogger::SetFileWorkHook(hook); }

FIXTURE_EXPORT const char* fixture_mutex_name() {
    TzuntLogger* logger = GlobalLogger();
    return logger && logger->Mutex ? logger->Mutex->Name().c_str() : "";
}
