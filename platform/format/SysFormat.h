#pragma once
// Format texts of the system: "%s", "%d", "%u", "%x" (upper-case digits), "%f", "%e", "%g",
// "%n", "%%", each with an optional "<index>:", "-" (left-justify), width and ".precision"
// ("*" takes either from the arguments). Precision on %d/%u/%x is the minimum digit count.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/model/uGxPluginContract.h"

// The formatting error: a directive that does not match its argument, a missing argument
// or an unknown directive.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The typed argument list is a run of TVarRec (shared/model/uGxPluginContract.h): runs cross
// library boundaries (the model's log operations, the host's invoke-script callback), and a
// receiver renders or skips a value by its type code alone.

// Formats `format` with `args`; raises EConvertError on a mismatch.
std::string SysFormat(std::string_view format, std::span<const TVarRec> args);
std::string SysFormat(std::string_view format, std::initializer_list<TVarRec> args);

// Appends the formatted text to `out` (the same rules; on error `out` may hold a partial text).
void SysFormatAppend(std::string& out, std::string_view format, std::span<const TVarRec> args);
