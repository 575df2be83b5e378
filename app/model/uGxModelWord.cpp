// The word operations: the unit's words, a word's evaluation script, completions and stored
// results, and the results of the word exercises.
#include <memory>

#include "app/model/uGxModel.h"
#include "app/model/uGxModelDocs.h"
#include "app/records/uOrnStudyAnalyzer.h"
#include "shared/foundation/uCommonFunction.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

using namespace gxmodel;

namespace {

// Indexes into StudyFunctionNames. kWordListen is the module that ResultField maps to Dictation,
// and kWordExplore maps to no field.
constexpr uint8_t kWordExplore = 1;
constexpr uint8_t kWordListen = 9;

// The words of a phonetic text "word/phonetic/word/phonetic/...": a word counts when a "/"
// follows it; the scan ends at an empty word or a phonetic field that is not closed.
std::vector<std::string> PaperWords(const std::string& phonetic) {
    // Example: "cat/c1/dog/d1/" gives cat and dog. "cat/c1" gives cat alone, because the word is
    // pushed before its phonetic field turns out to be unclosed. "/c1/" gives no words.
    std::vector<std::string> words;
    size_t pos = 0;
    for (;;) {
        const size_t slash = phonetic.find('/', pos);
        if (slash == std::string::npos || slash == pos) break;
        words.push_back(phonetic.substr(pos, slash - pos));
        const size_t close = phonetic.find('/', slash + 1);
        if (close == std::string::npos) break;
        pos = close + 1;
    }
    return words;
}

// The word record field that a study function's result goes to; nullptr for other functions.
std::string* ResultField(TWordStudy& record, uint8_t module) {
    // Other modules return nullptr, so their detail items change no word record.
    switch (module) {
        case 2: return &record.Pronounce;
        case 3: return &record.Meaning;
        case 4: return &record.Browse;
        case 9: return &record.Dictation;
        default: return nullptr;
    }
}

// Stores each item's "Mastered" in the field `module` selects of the word record the item's
// "Id" names; items without either, or naming no word of the unit, are skipped.
void StoreWordResults(TWordStudyList& records, const TJsonValue& detail, uint8_t module) {
    for (const TJsonValue& item : detail) {
        const auto id = IntegerMember(item, "Id");
        const auto mastered = MasteredText(item);
        if (!id || !mastered) continue;
        const int at = records.IndexOfWordId(*id);
        if (at < 0) continue;
        // Ids are matched against the unit's word records through IndexOfWordId, and the stored
        // text replaces the field's earlier result.
        if (std::string* field = ResultField(*records.Items(at), module)) *field = *mastered;
    }
}

// The current book's and unit's Ids.
struct TCurrentIds {
    int32_t BookId;
    int32_t UnitId;
};
TCurrentIds CurrentIds(TDataManager& content) {
    return {content.GetCurrentBook()->Id, content.GetCurrentUnit().UnitHead->Id};
}

// Shared by the word document and the word-listen document; the word-listen document adds
// GroupStates to it.
TJsonValue WordDocument(TGlobalResource& store) {
    TDataManager& content = Content(store);
    TJsonValue doc = NewDocument();
    AddHeadings(doc, content);
    doc["words"] = content.GetCurrentUnit().UnitContent.WordList.ToJSON();
    doc["VirtualCharacter"] = VirtualCharacter(store);
    doc["SoundPath"] = SoundPath(store);
    return doc;
}

}  // namespace

void TGxModel::GetWordContent(std::string& Json) { Json = JsonToText(WordDocument(*GlobalResource)); }

void TGxModel::GetWordListenContent(std::string& Json) {
    TJsonValue doc = WordDocument(*GlobalResource);
    const TCurrentIds ids = CurrentIds(Content(*GlobalResource));
    doc["GroupStates"] = TOrnStudyAnalyzer::GetWordListenGroupStates(*GlobalResource, ids.BookId, ids.UnitId);
    Json = JsonToText(doc);
}

void TGxModel::GenerateWordPaper(int32_t WordId, std::string& Paper) {
    ::LogInfo("TGxModel.GenerateWordPaper WordId[%d]", {WordId});
    Paper.clear();
    const TWordList& words = Content(*GlobalResource).GetCurrentUnit().UnitContent.WordList;
    // An Id that is not a word of the current unit leaves Paper empty.
    const int at = words.IndexOfId(WordId);
    if (at < 0) return;
    const std::string& phonetic = words.Items(at)->Phonetic;
    std::string wordLines;
    for (const std::string& word : PaperWords(phonetic)) wordLines += word + " ";
    wordLines = ReplaceAll(ReplaceAll(wordLines, "\\", " "), " ", "\r\n");
    // Backslashes and spaces both become line breaks. So "cat/c1/dog/d1/" gives
    // "[word]\r\ncat\r\ndog\r\n\r\n[keywords]\r\n[vocabulary]\r\n", followed by the phonetic text
    // with each backslash turned into CR LF. The space after the last word yields the blank line
    // before [keywords].
    Paper = "[word]\r\n" + wordLines + "\r\n[keywords]\r\n[vocabulary]\r\n" + ReplaceAll(phonetic, "\\", "\r\n");
}

void TGxModel::SaveWordStudyResult(const std::string& Json, uint8_t Module) {
    // Module must index StudyFunctionNames; a larger value is logged and nothing is saved.
    if (Module >= StudyFunctionNames.size()) {
        ::LogError("TGxModel.SaveWordStudyResult Module[%d] is no study function", {static_cast<int>(Module)});
        return;
    }
    const std::string function = StudyFunctionNames[Module];
    ::LogInfo("TGxModel.SaveWordStudyResult Module[%s]", {function});
    const auto doc = ParseObject(Json);
    const int32_t score = doc ? IntegerOr0(*doc, "Score") : 0;
    // ResultDetail runs before AddScore, so a malformed detail throws before any score, completion
    // or record is saved. Without a parsed object the score is 0 and nothing else happens.
    const TJsonValue* detail = doc ? ResultDetail(*doc, "TGxModel.SaveWordStudyResult") : nullptr;
    if (score > 0) AddScore(score);
    ::LogInfo("TGxModel.SaveWordStudyResult Score[%d]", {score});
    if (!detail) return;
    TStudyRecordManager& records = Records(*GlobalResource);
    // One completion per unit and function; later results add no rows.
    if (records.GetCurrentUnitFunStudyCompleteTimes(function) == 0 && TOrnStudyAnalyzer::IsMostlyMastered(*detail))
        records.SaveFuncStudyComplete(function, "");
    // Results are stored even when the completion test fails, and then the word records are saved.
    StoreWordResults(*records.WordStudyList, *detail, Module);
    records.SaveWordStudyRecord();
}

void TGxModel::SaveWordExploreResult(const std::string& Json) {
    ::LogInfo("TWordExploreController.SaveExerciseResult");
    const char* function = StudyFunctionNames[kWordExplore];
    int32_t score = 0;
    if (const auto doc = ParseObject(Json)) {
        score = IntegerOr0(*doc, "Score");
        const auto count = IntegerMember(*doc, "Count");
        TStudyRecordManager& records = Records(*GlobalResource);
        // Completion needs Count to reach the unit's word count. With 12 words, a Count of 12 or
        // more completes and 11 does not; with no words, any Count of 0 or more completes. A
        // missing Count never completes.
        if (count && *count >= Content(*GlobalResource).GetCurrentUnit().UnitContent.WordList.Count() &&
            records.GetCurrentUnitFunStudyCompleteTimes(function) == 0)
            records.SaveFuncStudyComplete(function, "");
        // The score is added only when the text parsed as an object and the score is positive.
        if (score > 0) AddScore(score);
    }
    ::LogInfo("TWordExploreController.SaveExerciseResult Score[%d]", {score});
}

void TGxModel::SaveWordListenResult(const std::string& Json) {
    ::LogInfo("TWordListenController.SaveExerciseResult");
    const auto doc = ParseObject(Json);
    if (!doc) return;
    const char* function = StudyFunctionNames[kWordListen];
    TStudyRecordManager& records = Records(*GlobalResource);
    const int32_t score = IntegerOr0(*doc, "Score");
    // "-1" stands for all groups; a missing or negative group records no completion.
    const int32_t group = IntegerMember(*doc, "GroupIndex").value_or(-1);
    // Evaluated before the completion rows, so a malformed detail throws before any row is saved.
    const TJsonValue* detail = ResultDetail(*doc, "TWordListenController.SaveExerciseResult");
    if (group >= 0 && IntegerOr0(*doc, "Completeness") > 0) {
        const std::string groupText = std::to_string(group);
        bool groupDone = false, allDone = false;
        // A row's Comment holds the group number as text, or "-1" for all groups. With GroupIndex
        // 2, Completeness 1, AllCompleteness 1 and rows "0" and "2", only the "-1" row is added.
        const auto rows = records.GetCurrentUnitFunCompleteStudyList(function);
        for (const TFunCompleteStudy* row : *rows) {
            if (row->Comment == groupText) groupDone = true;
            else if (row->Comment == "-1") allDone = true;
        }
        if (!groupDone) records.SaveFuncStudyComplete(function, groupText);
        if (!allDone && IntegerOr0(*doc, "AllCompleteness") > 0) records.SaveFuncStudyComplete(function, "-1");
    }
    ::LogInfo("TWordListenController.SaveExerciseResult Score[%d]", {score});
    AddScore(score);
    if (!detail) return;
    StoreWordResults(*records.WordStudyList, *detail, kWordListen);
    records.SaveWordStudyRecord();
}

void TGxModel::GetWordCompleteness(std::string& Json) {
    TJsonValue doc = NewDocument();
    doc["CompletenessInfo"] = FunctionCompletions(*GlobalResource, TOrnStudyAnalyzer::WordFunctionIndexes);
    doc["SoundPath"] = SoundPath(*GlobalResource);
    Json = JsonToText(doc);
}

void TGxModel::GetWordStudyRecords(std::string& Json) {
    TDataManager& content = Content(*GlobalResource);
    TStudyRecordManager& records = Records(*GlobalResource);
    const TBook& book = *content.GetCurrentBook();
    TJsonValue doc = NewDocument();
    // Headings stop at the book, since the document covers every unit of it; CurrentUnitId marks
    // the current unit.
    AddHeadings(doc, content, true);
    doc["CurrentUnitId"] = content.GetCurrentUnit().UnitHead->Id;
    TJsonValue units = TJsonValue::array();
    // What the save operations have stored, not the unit's records in memory.
    for (const TUnitHead* head : book.UnitHeadList)
        units.push_back({{"UnitHead", head->ToJSON()},
                         {"WordStudyRecord", records.GetWordStudyRecord(book.Id, head->Id)->ToJSON()}});
    doc["Units"] = units;
    Json = JsonToText(doc);
}
