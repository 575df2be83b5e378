#pragma once
// Shared free functions: UTF-8 text files, character codes, replacing, splitting, random picks.
#include <cstdint>
#include <string>
#include <vector>

// The text of a UTF-8 file as narrow text. Empty when the file is missing, when the mark
// EF BB BF is required and absent, or when the text is not well-formed UTF-8.
// Raises std::runtime_error when the file exists but cannot be read.
std::string ReadUtf8TextFile(const std::string& fileName, bool markRequired);

// The UTF-16 code units of a UTF-8 text in decimal, separated by backslashes ("ab" -> "97\98");
// empty for an empty or malformed text.
std::string Utf8ToCharCodes(const std::string& text);

// Every occurrence of `oldText`, left to right and not overlapping, replaced by `newText`.
std::string ReplaceAll(const std::string& source, const std::string& oldText, const std::string& newText);

// The pieces between delimiters, untrimmed, empty pieces kept; no pieces for a blank text.
std::vector<std::string> SplitString(const std::string& text, char delimiter);

// `count` distinct values of low..high (inclusive) in the order drawn; empty when the
// range holds fewer values (or count is negative).
std::vector<int32_t> RandomDistinct(int32_t low, int32_t high, int32_t count);

// A value of low..high, both inclusive.
int32_t RandomRange(int32_t low, int32_t high);
