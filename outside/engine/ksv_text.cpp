/*
 * Cuts the reading text out of an evaluation script and splits it into words. Lines breaks the
 * script at newlines, while TrimLine and SameLetters let a section line match whatever its case
 * and surrounding blanks; ReadingSection and CompareSection copy the lines between section lines,
 * and SplitWords turns text into lower-case words.
 */
#include "outside/engine/ksv_text.h"

#include <cctype>

namespace ksv {
namespace {

std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::vector<std::string_view> Lines(std::string_view script) {
    std::vector<std::string_view> lines;
    // Going up to size() rather than below it keeps a last empty line: "a\n" gives "a" and "", and
    // an empty script gives one empty line.
    for (size_t start = 0; start <= script.size();) {
        size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        lines.push_back(script.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string ReadingSection(std::string_view script, bool word_reading) {
    const std::vector<std::string_view> lines = Lines(script);
    const std::string_view opening = word_reading ? "[word]" : "[content]";
    size_t first = 0, last = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (SameLetters(TrimLine(lines[i]), opening)) {
            first = i + 1;
            break;
        }
    }
    // Searching from first ignores a "[keywords]" line that comes before the opening line.
    for (size_t i = first; i < lines.size(); ++i) {
        if (SameLetters(TrimLine(lines[i]), "[keywords]")) {
            last = i;
            break;
        }
    }
    std::string section;
    for (size_t i = first; i < last; ++i) {
        section.append(lines[i]);
        section.push_back('\n');
    }
    return section;
}

std::string CompareSection(std::string_view script) {
    std::string section;
    bool inside = false;
    for (std::string_view line : Lines(script)) {
        line = TrimLine(line);
        // Every bracketed line ends the compare section, and each "[compare]" line opens it again,
        // so several such sections are joined.
        const bool opens = !line.empty() && line.front() == '[' && line.back() == ']';
        if (opens) {
            inside = SameLetters(line, "[compare]");
            continue;
        }
        if (!inside) continue;
        section.append(line);
        section.push_back('\n');
    }
    return section;
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        // One step past the end reads as a separator, so the last word is pushed too.
        const char c = i < text.size() ? text[i] : ' ';
        if (IsWordChar(c)) {
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else if ((c == '\'' || c == '-') && !word.empty() && i + 1 < text.size() && IsWordChar(text[i + 1])) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // The clear leaves word empty after the move, whatever the moved-from string holds.
            word.clear();
        }
    }
    return words;
}

}  // namespace ksv
