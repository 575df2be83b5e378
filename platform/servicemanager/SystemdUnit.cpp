/*
 * Turns a TServiceConfig into unit file text. The service name is checked and given the ".service"
 * suffix, the display name is escaped for Description, and the module tools and driver path are
 * quoted as command words for ExecStart and ExecStop. A config that cannot be written as a unit
 * makes UnitText return nullopt.
 */
#include "platform/servicemanager/SystemdUnit.h"

#include "platform/text/TextCodec.h"

#include <cstdio>

namespace talvic::services::systemd {

namespace {

// systemd's longest unit name, suffix included.
constexpr size_t MaxUnitName = 255;

// "@" is not accepted, so template-style names such as "WINIO@" are refused.
bool IsUnitNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == ':' || c == '_' || c == '.' || c == '-' || c == '\\';
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Free text for a setting that resolves specifiers but no escapes: one line, no trailing
// backslash (it would continue the line).
std::optional<std::string> SettingText(std::string_view text) {
    // Each '%' is doubled so specifier resolution gives back a single one; "WINIO 100%" becomes
    // "WINIO 100%%". Control characters, newline included, are refused, so a display name cannot
    // start a new setting.
    if (text.empty() || text.back() == '\\' || !talvic::text::IsValidUtf8(text)) return std::nullopt;
    std::string out;
    for (const char c : text) {
        if (IsControl(static_cast<unsigned char>(c))) return std::nullopt;
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace

std::optional<std::string> UnitName(std::string_view serviceName) {
    static constexpr std::string_view suffix = ".service";
    // The suffix counts toward the limit: a 247-character name gives 255 and passes, while 248
    // characters are refused.
    if (serviceName.empty() || serviceName.size() + suffix.size() > MaxUnitName) return std::nullopt;
    for (const char c : serviceName) {
        if (!IsUnitNameChar(c)) return std::nullopt;
    }
    return std::string(serviceName) + std::string(suffix);
}

std::string QuoteCommandWord(std::string_view word, TCommandWord kind) {
    std::string out = "\"";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '%': out += "%%"; break;
            // Programs do not expand variables, so there '$' stays single; in arguments "$$" gives
            // back one '$'.
            case '$': out += kind == TCommandWord::Argument ? "$$" : "$"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                // Other control bytes become hex escapes; 0x01 is written as "\x01", four
                // characters plus the terminating zero in hex.
                if (IsControl(byte)) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::optional<std::string> UnitText(const TServiceConfig& config, const TModuleTools& tools) {
    const auto description = SettingText(config.DisplayName);
    const std::string_view driver = config.DriverFile;
    // A zero byte cannot travel through a unit file.
    if (!UnitName(config.Name) || !description || driver.empty() || driver.front() != '/' ||
        driver.find('\0') != std::string_view::npos || !talvic::text::IsValidUtf8(driver)) {
        return std::nullopt;
    }
    const std::string file = QuoteCommandWord(driver);
    return "[Unit]\n"
           "Description=" + *description + "\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "RemainAfterExit=yes\n"
           "ExecStart=" + QuoteCommandWord(tools.Load, TCommandWord::Program) + " " + file + "\n"
           "ExecStop=" + QuoteCommandWord(tools.Unload, TCommandWord::Program) + " " + file + "\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

}  // namespace talvic::services::systemd
