// The reading text: the passage's display text with its map from the engine's word numbers
// to display positions, and the engine's reference text.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/json/JsonText.h"
#include "platform/text/TextCodec.h"
#include "plugins/zureridi/uZureridiController.h"
#include "shared/foundation/uCommonFunction.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/model/uGxModelBase.h"

namespace {

// Passages shorter than this are read three times, shorter than kOnceWords twice.
constexpr int kTwiceWords = 40;
// With these limits, a passage of 39 words is read three times, one of 59 words twice, and one of
// 60 or more once.
constexpr int kOnceWords = 60;

// The unsigned cast keeps UTF-8 bytes from 0x80 up out of the set, so only ASCII space and control
// bytes count.
bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& text) {
    auto first = std::find_if_not(text.begin(), text.end(), IsSpaceOrControl);
    // Scanning backwards only as far as first keeps the range valid. An all-blank text gives first
    // equal to end and an empty result.
    auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), IsSpaceOrControl).base();
    return std::string(first, last);
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Line breaks become spaces: every LF a space, every CR removed.
std::string FlattenLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += ' ';
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Pieces between runs of spaces and control characters; a piece that begins with a double
// quote runs to the next double quote (or the end) and is one word.
int CountWords(const std::string& text) {
    int words = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (IsSpaceOrControl(text[i])) {
            ++i;
            continue;
        }
        ++words;
        // For say "hi there" now the count is 3. An unclosed quote makes the rest of the text one
        // word.
        if (text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            i = close == std::string::npos ? text.size() : close + 1;
        } else {
            while (i < text.size() && !IsSpaceOrControl(text[i])) ++i;
        }
    }
    return words;
}

class EPassageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A phrase's "PT" or "PY" as text: a string as it is, a number in its JSON form.
std::string PhraseText(const TJsonValue& phrase, const char* key) {
    auto it = phrase.find(key);
    if (it == phrase.end()) throw EPassageError(std::string("a phrase lacks \"") + key + "\"");
    if (it->is_string()) return it->get<std::string>();
    // Numbers are accepted so that a numeric value still yields text. Booleans, null, arrays and
    // objects are errors.
    if (it->is_number()) return JsonToText(*it);
    throw EPassageError(std::string("a phrase's \"") + key + "\" is not text");
}

const TJsonValue& ArrayOf(const TJsonValue& object, const char* key, const char* owner) {
    if (!object.is_object()) throw EPassageError(std::string(owner) + " is not an object");
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        throw EPassageError(std::string(owner) + " lacks the array \"" + key + "\"");
    return *it;
}

TJsonValue ReadPassage(const std::string& file) {
    // Each failure throws EPassageError, which ParseReadingText catches, logs and turns into an
    // empty display.
    if (file.empty() || !std::filesystem::is_regular_file(file)) throw EPassageError("the file is missing");
    const std::string text = ReadUtf8TextFile(file, false);
    if (text.empty()) throw EPassageError("the file holds no UTF-8 text");
    try {
        return JsonParse(text);
    } catch (const EJsonParseError& e) {
        // Parse errors are rewrapped so that the caller's single handler logs them together with
        // the file.
        throw EPassageError(std::string("the file is not JSON: ") + e.what());
    }
}

// The lines of a text file as a list of lines reads them: CR LF, LF or CR ends a line.
bool ReadLines(const std::string& file, std::vector<std::string>& lines) {
    if (file.empty() || !std::filesystem::is_regular_file(file)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // On any failure the caller's lines are left untouched, because they are cleared only after
    // the read succeeded.
    if (in.bad()) return false;
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF counts as one break, and a lone CR or LF as one each. A final break adds no empty
        // line, so a, CR LF, CR LF, b, LF gives a, an empty line and b.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return true;
}

// The comparison ignores case for ASCII letters only and is otherwise exact, so spaces around the
// marker make it fail to match.
bool IsLine(const std::string& line, const char* marker) { return LowerAscii(line) == marker; }

}  // namespace

void TZureridiController::StartGame() {
    std::string contentFile, scriptFile;
    Model->GetPassageContentFile(contentFile);
    Model->GetPassageScriptFile(scriptFile);
    // The trailing space is trimmed off again below, and on failure the whole text is cleared
    // anyway.
    std::string text = ParseReadingText(contentFile) + " ";
    std::vector<std::string> script;
    // The passage counts as ready only if the content parsed and the script can also be read.
    // BuildEvalText later reads the script again on its own.
    passageReady_ = parsed_;
    if (passageReady_ && !ReadLines(scriptFile, script)) {
        LogError("TZureridiController.StartGame Error[the evaluation script is missing or unreadable] File[%s]",
                 {scriptFile});
        passageReady_ = false;
    }
    // On failure the map and repeat count are reset, so nothing of an earlier passage stays
    // behind.
    if (!passageReady_) {
        WordIndexList.clear();
        RepeatCount = 1;
        text.clear();
    }
    text = FlattenLines(Trim(text));
    // A text that fails UTF-16 conversion is sent as empty.
    if (OnCallScript) OnCallScript(u"ReceiveText", talvic::text::Utf8ToUtf16(text).value_or(u""));
}

std::string TZureridiController::ParseReadingText(const std::string& File) {
    // State is reset first, so a failed parse leaves an empty map, RepeatCount 1 and parsed_
    // false.
    RepeatCount = 1;
    WordIndexList.clear();
    parsed_ = false;
    int32_t counter = 0;
    std::vector<std::string> items;
    try {
        const TJsonValue passage = ReadPassage(File);
        for (const TJsonValue& sentence : ArrayOf(passage, "Sentences", "the passage")) {
            const TJsonValue& phrases = ArrayOf(sentence, "Phrases", "a sentence");
            for (size_t i = 0; i < phrases.size(); ++i) {
                if (!phrases[i].is_object()) throw EPassageError("a phrase is not an object");
                std::string pt = PhraseText(phrases[i], "PT");
                // Spaces inside a shown phrase are removed. PY is only tested for being blank.
                std::erase(pt, ' ');
                const std::string py = PhraseText(phrases[i], "PY");
                if (!pt.empty()) {
                    // "|" followed by "|" and "。" marks a break that is neither shown nor read.
                    if (pt == "|" && i + 2 < phrases.size() && phrases[i + 1].is_object() &&
                        phrases[i + 2].is_object() &&
                        PhraseText(phrases[i + 1], "PT") + PhraseText(phrases[i + 2], "PT") == "|。") {
                        i += 2;
                        continue;
                    }
                    // A phrase whose PT contains </font>, in any ASCII case, is neither shown nor
                    // mapped, though a non-blank PY still advances the counter.
                    if (LowerAscii(pt).find("</font>") == std::string::npos) {
                        AddWordIndex(counter);
                        items.push_back(pt);
                    }
                }
                // counter is the engine's word number. It advances only on phrases with a
                // non-blank PY, so shown phrases before such a phrase share its number. For
                // example, (A, blank PY) followed by (B, b) both map to 0, and FindDisplayIndex(0)
                // then picks B at position 1.
                if (!Trim(py).empty()) ++counter;
            }
        }
    } catch (const std::exception& e) {
        LogError("TZureridiController.ParseReadingText Error[%s] File[%s]", {e.what(), File});
        WordIndexList.clear();
        return {};
    }
    std::string display;
    // Each item gets a line break that FlattenLines turns into a space. Items are therefore joined
    // by single spaces, and the display ends in a space that keeps repeated copies apart.
    for (const std::string& item : items) display += item + "\r\n";
    display = FlattenLines(display);
    const int words = CountWords(display);
    if (words < kTwiceWords) {
        display = display + display + display;
        // The word numbers of each copy run on by counter, the number of words the engine counts
        // in one copy.
        RepeatWordIndexes(3, counter);
        RepeatCount = 3;
    } else if (words < kOnceWords) {
        display = display + display;
        RepeatWordIndexes(2, counter);
        RepeatCount = 2;
    }
    parsed_ = true;
    return display;
}

void TZureridiController::AddWordIndex(int32_t N) { WordIndexList.push_back(N); }

void TZureridiController::RepeatWordIndexes(int32_t Times, int32_t WordsPerCopy) {
    // An empty map, or Times below 2, leaves the list as it is.
    if (WordIndexList.empty() || Times < 2) return;
    const std::vector<int32_t> copy = WordIndexList;
    // Copy t adds t times WordsPerCopy, so [0,0,1] with Times 3 and WordsPerCopy 2 becomes
    // [0,0,1,2,2,3,4,4,5].
    for (int32_t t = 1; t < Times; ++t)
        for (int32_t entry : copy) WordIndexList.push_back(entry + t * WordsPerCopy);
}

int32_t TZureridiController::FindDisplayIndex(int32_t WordNumber) const {
    auto it = std::find(WordIndexList.begin(), WordIndexList.end(), WordNumber);
    // A missing number gives 0, the same as the first position. Otherwise the walk returns the
    // last entry of the run, so 0 in [0,0,1] gives 1.
    if (it == WordIndexList.end()) return 0;
    while (std::next(it) != WordIndexList.end() && *std::next(it) == WordNumber) ++it;
    return static_cast<int32_t>(it - WordIndexList.begin());
}

bool TZureridiController::BuildEvalText(std::string& Text) {
    std::string file;
    Model->GetPassageScriptFile(file);
    std::vector<std::string> lines;
    if (!ReadLines(file, lines)) {
        LogError("TZureridiController.BuildEvalText Error[the evaluation script is missing or unreadable] File[%s]",
                 {file});
        return false;
    }
    auto contentLine = std::find_if(lines.begin(), lines.end(), [](auto& l) { return IsLine(l, "[content]"); });
    auto keywordsLine = std::find_if(lines.begin(), lines.end(), [](auto& l) { return IsLine(l, "[keywords]"); });
    const long s = contentLine == lines.end() ? 0 : (contentLine - lines.begin()) + 1;
    const long e = keywordsLine == lines.end() ? -1 : keywordsLine - lines.begin();
    std::string content;
    // The block's lines are joined with no separator into one line.
    for (long i = s; i < e; ++i) content += lines[i];
    // RepeatCount minus 1 copies of that joined line go in right after [content]. With lines
    // [Content], a, b, [Keywords] and RepeatCount 3, the result is [Content], ab, ab, a, b,
    // [Keywords].
    lines.insert(lines.begin() + s, RepeatCount > 1 ? RepeatCount - 1 : 0, content);
    Text.clear();
    // Every line ends in CR LF, the last one included.
    for (const std::string& line : lines) Text += line + "\r\n";
    return true;
}
