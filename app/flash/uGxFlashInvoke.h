#pragma once
// The invoke requests movies and the host exchange (the Flash control's external-interface XML):
//   <invoke name="f" returntype="xml"><arguments><string>a</string><number>2</number></arguments></invoke>
// Narrow text is UTF-8 here, so every character reaches the movie.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/format/SysFormat.h"
#include "platform/variant/Variant.h"

// The content of a string element: "&", "<" and ">" as their entities, a carriage return and
// the other control characters but tab and line feed as character references ("&#13;"), so
// that they arrive as they were; a NUL, which no XML can carry, is left out. Nothing else changes.
std::string FlashEscapeText(std::string_view text);
// A function name (an attribute value): as a text, with the double quote as its entity and tab
// and line feed as references too.
std::string FlashEscapeName(std::string_view name);

// The request that calls `name` with one text argument. A NUL left out of a text or the name is
// logged as a warning naming the call.
std::string FlashTextRequest(std::string_view name, std::string_view text);

// The request that calls `name` with typed values, each rendered by its type code (0 and 16
// integers, 1 Boolean, 3 float, 4 and 11 narrow text, 15 wide text); values of any other code
// (pointers, objects) are left out.
std::string FlashTypedRequest(std::string_view name, std::span<const TVarRec> args);

// A call from a movie: its name and the values of its first eight arguments; a call without
// arguments has one, an empty text.
struct TFlashCall {
    std::string Name;
    TVariantArray Args;
};

// Reads a request from a movie ("number" elements with a "." as doubles, else as 32-bit integers;
// "string" as narrow text; "true"/"false" as Booleans). An unreadable request gives an empty name
// and one empty text. Raises EConvertError for a number that is none and std::runtime_error
// "类型不能被解析！" for an argument element of another name.
TFlashCall ParseFlashCall(const std::string& request);
