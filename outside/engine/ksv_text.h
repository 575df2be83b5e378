#pragma once
// The reference text of a reading: the words of an evaluation script, in reading order.
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// The lines of the script's reading section: after "[content]" (or "[word]" for word
// reading) up to "[keywords]"; the whole script when it has no such section line.
std::string ReadingSection(std::string_view script, bool word_reading);

// The lines after a line "[compare]" up to the next line that opens a section ("[...]"):
// other words a word said alone may be mistaken for. Empty when there is no such line.
std::string CompareSection(std::string_view script);

// Lower-case words of a text. A word is a run of ASCII letters and digits, with apostrophes
// and hyphens kept only between two of them; everything else separates words.
std::vector<std::string> SplitWords(std::string_view text);

}  // namespace ksv
