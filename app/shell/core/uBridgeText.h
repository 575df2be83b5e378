#pragma once
// The texts of the web-page bridge, apart from the browser: the comma text of "trig://" calls
// and the typed arguments read from it, the page's text of an address as the web engine
// reports it, and the script lines the host runs in a page.
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/format/SysFormat.h"
#include "platform/variant/Variant.h"

// The message of an argument item whose type letter is not "n", "s" or "b".
inline constexpr char BridgeArgumentTypeError[] = "类型不能被解析！";

class EBridgeArgumentError : public std::runtime_error {
public:
    EBridgeArgumentError() : std::runtime_error(BridgeArgumentTypeError) {}
};

// Items of a comma text: separated by commas, and by blanks (characters up to 32) outside
// quotes; an item that starts with a double quote runs to its closing quote, a doubled quote
// inside standing for one, or to the end when the quote is never closed. A comma at the very
// end adds an empty item.
std::vector<std::string> SplitCommaText(std::string_view text);

// One call from a page: the function name and its values.
struct TBridgeCall {
    std::string Name;
    TVariantArray Args;
};

// Reads the text of a "trig://" call (what follows the prefix); nullopt when it holds no item.
// Only a name, or an empty second item, gives one empty text. Items are letter "=" value:
// "n" a number (a float when it holds "."), "s" a text, "b" a Boolean. Raises
// EBridgeArgumentError for any other letter and EConvertError for a value it cannot read;
// nothing is returned then.
std::optional<TBridgeCall> ParseTriggerText(std::string_view text);

// The text a page assigned after "trig://" or "putd://", from the address the engine reports:
// undoes the escapes the engine adds (control bytes, 127 and up, < > ` and, after the first
// "#", blanks and double quotes; always "%" and two upper-case hex digits). Tabs and line
// breaks are dropped by the engine before anyone sees the address, and a page's own upper-case
// escape of such a byte reads as the byte itself.
std::string PageTextOfAddress(std::string_view reported);

// A text as a script string literal, double quotes included; the page receives it unchanged.
std::u16string ScriptStringLiteral(std::u16string_view text);

// The text an argument of InvokeScript reaches the page as.
std::string InvokeArgumentText(const TVarRec& arg);

// Script lines that evaluate to true when the call ran without a script error, else false.
// Name is placed unchanged: it is code chosen by the caller.
std::u16string CallScriptLine(std::u16string_view name, std::u16string_view value);
std::u16string InvokeScriptLine(std::string_view name, std::span<const TVarRec> args);
// A name starting with "#" calls through the hidden field: the value is stored in it and
// ex.setvalue hands it to the function named after the "#"; false when the page has no field.
bool IsFieldCall(std::u16string_view name);
std::u16string FieldCallLine(std::u16string_view name, std::u16string_view value);
