#pragma once
// What the content, record and shell code share and must not spell twice: the resource
// errors, the database file names, the name tables and the description of a module to load.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

// Raised while the content and study-record stores are opened.
class TResException : public std::runtime_error {
public:
    explicit TResException(const std::string& text) : std::runtime_error("Resource Exception " + text) {}

protected:
    struct WholeMessage {};
    TResException(WholeMessage, const std::string& message) : std::runtime_error(message) {}
};

class TResNoExistsException : public TResException {
public:
    explicit TResNoExistsException(const std::string& text)
        : TResException(WholeMessage{}, "Resource Not Exists " + text) {}
};

class TResGetException : public TResException {
public:
    explicit TResGetException(const std::string& text)
        : TResException(WholeMessage{}, "Get Resource Error " + text) {}
};

inline constexpr char TextBookDBName[] = "textbook.db3";
inline constexpr char BookDBName[] = "book.db3";
inline constexpr char StudyRecordDBName[] = "studyrecord.db3";
inline constexpr char ThemeDBName[] = "theme.db3";

// Passage categories: 0 compulsory content, 1 outside reading (compared exactly).
inline constexpr std::array<const char*, 2> PassageCategoryNames = {"必修内容", "课外阅读"};

// Question types: 0 choice question, 1 fill-in question.
inline constexpr std::array<const char*, 2> QuestionTypeNames = {"选择题", "填空题"};

// Study functions; the index is the study-function number that crosses module boundaries.
inline constexpr std::array<const char*, 10> StudyFunctionNames = {
    "Quizpad",        "WordExplore",        "WordFollowRead", "WordChoose",   "WordTranslate",
    "PassageExplore", "SentenceFollowRead", "PassageRead",    "PassageRecite", "WordListen"};

// The study-function name of an index; empty for an index outside the table.
inline const char* StudyFunctionName(int index) {
    return index >= 0 && index < static_cast<int>(StudyFunctionNames.size()) ? StudyFunctionNames[index] : "";
}

// Kinds of module.
inline constexpr uint8_t ModuleKindSwf = 0;  // Flash movie
inline constexpr uint8_t ModuleKindHtm = 1;  // web page
inline constexpr uint8_t ModuleKindInd = 2;  // form plug-in library
inline constexpr uint8_t ModuleKindOtd = 3;  // form plug-in library

// One module to load.
struct TGxViewLoadInfo {
    std::string Params;       // comma-separated "name=value" pairs, "mt" = the module mode
    std::string ModuleFile;   // movie, page or form library
    std::string LibraryFile;  // script plug-in library
    uint8_t Kind = ModuleKindSwf;
};
