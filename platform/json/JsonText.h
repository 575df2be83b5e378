#pragma once
// JSON values (objects keep their keys in insertion order) and the one text form the
// program exchanges with modules: compact, "/", "<" and ">" escaped, other bytes
// (UTF-8 of Chinese text included) written unchanged, but for a lone surrogate (which no
// UTF-8 holds), written as its "\u" escape.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

using TJsonValue = nlohmann::ordered_json;

// Raised by JsonParse for text that is not one JSON value; the message names the byte offset.
class EJsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised where a value of one kind is read as another (an array that is no array, an item
// that is no object): the class library's invalid cast.
class EInvalidCast : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text form of a value: no blanks between tokens, integers in decimal, floats in their
// shortest round-trip form with a point or an exponent (100.0, 1e+21) so they read back as
// floats, strings escaped as described above.
std::string JsonToText(const TJsonValue& value);

// Appends the escaped body of a JSON string (without the enclosing quotes).
void AppendJsonEscaped(std::string& out, std::string_view text);

// Parses one JSON value (surrounding white space allowed). Accepts the escapes of the text
// form plus "\'" and "\u" pairs; numbers without fraction or exponent that fit 64 bits are
// integers, numbers beyond the range of a double are refused (those too small for one read as
// zero). Nesting deeper than 512 levels is refused. Raises EJsonParseError.
TJsonValue JsonParse(std::string_view text);
