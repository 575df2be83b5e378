/*
 * Applies a line cut and a per-module byte budget to module log lines before they reach the global
 * logger. A single process-wide TModuleBudget, guarded by its own mutex, holds the current module
 * name and the bytes written for it. ModuleLogNextModule resets it, and ModuleLogWrite charges
 * each line against it.
 */
#include "shared/foundation/uModuleLog.h"

#include "platform/text/Utf8.h"
#include "shared/foundation/zuntLogger.h"

#include <mutex>
#include <string>

namespace {

struct TModuleBudget {
    std::mutex lock;
    std::string module;
    size_t written = 0;
    bool spent = false;
};

TModuleBudget& Budget() {
    static TModuleBudget budget;
    return budget;
}

// `line` cut to the limit at a character's start, saying how long it was.
void Cut(std::string& line) {
    if (line.size() <= kModuleLineLimit) return;
    const size_t length = line.size();
    // The cut falls on a UTF-8 character boundary; a 5000-byte line keeps at most 4096 bytes plus
    // a note giving 5000.
    line.resize(talvic::text::Utf8CutLength(line, kModuleLineLimit));
    line += "... [cut, " + std::to_string(length) + " bytes]";
}

}  // namespace

void ModuleLogNextModule(std::string_view name) {
    TModuleBudget& budget = Budget();
    std::lock_guard hold(budget.lock);
    budget.module = name;
    budget.written = 0;
    budget.spent = false;
}

void ModuleLogWrite(int32_t level, std::string_view format, std::span<const TVarRec> args) {
    TzuntLogger* logger = GlobalLogger();
    // Lines the logger would filter out are dropped before formatting and cost no budget.
    if (!logger || logger->Cfg.Output == 0 || (logger->Cfg.Level & level) == 0) return;
    std::string line = SysFormat(format, args);
    Cut(line);
    TModuleBudget& budget = Budget();
    bool spentNow = false;
    std::string module;
    {
        std::lock_guard hold(budget.lock);
        if (budget.spent) return;
        // The line that would go past the budget is not written; the warning takes its place once
        // and is written outside the lock.
        spentNow = budget.written + line.size() > kModuleLogBudget;
        if (spentNow) {
            budget.spent = true;
            module = budget.module;
        } else {
            budget.written += line.size();
        }
    }
    if (spentNow)
        logger->Write(LogLevelWarning, "Module [%s] has written %d bytes of log lines: its further lines are dropped",
                      {module, static_cast<int32_t>(kModuleLogBudget)});
    else
        logger->Write(level, "%s", {line});
}
