#pragma once
// How the systemd back end writes a driver service as a unit file: a oneshot service that
// loads the driver (a kernel module) when started and removes it when stopped, wanted by
// multi-user.target so that the system starts it at boot.
#include "platform/servicemanager/ServiceManager.h"

#include <optional>
#include <string>
#include <string_view>

namespace talvic::services::systemd {

// Where unit files of the administrator live; created and deleted services go here only.
inline constexpr std::string_view UnitFolder = "/etc/systemd/system";

// The programs that load and remove a kernel module given its file.
struct TModuleTools {
    std::string Load = "/sbin/insmod";
    std::string Unload = "/sbin/rmmod";
};

// "<name>.service"; nullopt when `name` cannot name a unit (empty, too long, or a character
// other than letters, digits, ":", "_", ".", "-" and "\").
std::optional<std::string> UnitName(std::string_view serviceName);

// Where a word stands on a unit's command line: the program is looked up as written, while
// arguments also expand variables ("$NAME").
enum class TCommandWord { Program, Argument };

// One word of a unit's command line, quoted, so that the command receives exactly `word`:
// blanks, quotes, backslashes, "%" (specifiers), "$" in arguments and control characters lose
// their meaning.
std::string QuoteCommandWord(std::string_view word, TCommandWord kind = TCommandWord::Argument);

// The unit file text; nullopt when the config cannot be written as a unit (a bad name, a
// driver file that is not an absolute UTF-8 path).
std::optional<std::string> UnitText(const TServiceConfig& config, const TModuleTools& tools = {});

}  // namespace talvic::services::systemd
