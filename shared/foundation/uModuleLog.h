#pragma once
// What module content (libraries, pages, movies) makes the program write, bounded: the logger's
// rules stay those of the program's own lines, but a line made for a module is cut at
// kModuleLineLimit bytes, and a shown module writes at most kModuleLogBudget bytes; past that,
// one line says so and its further lines are dropped until the next module shows. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/variant/Variant.h"

inline constexpr size_t kModuleLineLimit = 4096;
inline constexpr size_t kModuleLogBudget = 1 << 20;

// A module shows (`name`, for the line that says its budget is spent): its budget is whole again.
void ModuleLogNextModule(std::string_view name);
// One line of the module through the global logger at one level bit; raises EConvertError
// (writing nothing) on a format mismatch, as the logger does.
void ModuleLogWrite(int32_t level, std::string_view format, std::span<const TVarRec> args);
inline void ModuleLogWrite(int32_t level, std::string_view format, std::initializer_list<TVarRec> args) {
    ModuleLogWrite(level, format, std::span<const TVarRec>(args.begin(), args.size()));
}
