/*
 * Builds JSON summaries of study progress for a unit or a whole book. They combine the
 * study-record manager's completion counts with the content manager's unit summary.
 * GetUnitCompletenessInfo joins the word and passage function counts, the listen group list, the
 * count for StudyFunctionNames[0] and the unit summary. The current-unit and book versions call it
 * with ids taken from the current selection. GetMasteredPercent turns a result array into a
 * rounded percentage.
 */
#include "app/records/uOrnStudyAnalyzer.h"

#include <charconv>
#include <memory>

#include "app/content/uDataOperate.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "shared/foundation/uGlobvar.h"

// Rounds mastered * 100 / total to the nearest integer, with ties going to the even value. For
// example 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, and 2 of 3 gives 67. A total
// of 0 or less gives 0.
int32_t TOrnStudyAnalyzer::RoundedPercent(int64_t mastered, int64_t total) {
    if (total <= 0) return 0;
    const int64_t scaled = mastered * 100;
    int64_t quotient = scaled / total;
    const int64_t twiceRest = (scaled % total) * 2;
    if (twiceRest > total || (twiceRest == total && quotient % 2 != 0)) ++quotient;
    return static_cast<int32_t>(quotient);
}

int32_t TOrnStudyAnalyzer::GetMasteredPercent(const TJsonValue& resultList) {
    // Non-arrays and empty arrays give 0. Every element counts toward the total, including
    // elements that are not objects or have no Mastered member.
    if (!resultList.is_array() || resultList.empty()) return 0;
    int64_t mastered = 0;
    for (const TJsonValue& item : resultList) {
        if (!item.is_object()) continue;
        auto it = item.find("Mastered");
        if (it == item.end()) continue;
        // Mastered counts only as boolean true or the exact string "true"; "TRUE" or the number 1
        // do not.
        if ((it->is_boolean() && it->get<bool>()) || (it->is_string() && it->get_ref<const std::string&>() == "true"))
            ++mastered;
    }
    return RoundedPercent(mastered, static_cast<int64_t>(resultList.size()));
}

namespace {

// One member per study function of `indexes`: its completion count in the unit.
TJsonValue FunctionCounts(TGlobalResource& store, int32_t bookId, int32_t unitId, const uint8_t (&indexes)[4]) {
    TJsonValue counts = TJsonValue::object();
    for (uint8_t index : indexes) {
        // Each entry of the index table picks a name from StudyFunctionNames, and that name
        // becomes the JSON key.
        const char* name = StudyFunctionNames[index];
        counts[name] = store.StudyRecordManager->GetFunStudyCompleteTimes(bookId, unitId, name);
    }
    return counts;
}

// The integer a stored comment holds, as the conversion of the system reads it; false for any other text.
bool CommentAsInteger(const std::string& text, int32_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // A single leading plus sign is skipped, since from_chars does not accept one.
    if (first != last && *first == '+') ++first;
    auto res = std::from_chars(first, last, value);
    // The text must be non-empty and fully consumed: "12" gives 12, while "12a", "" and an
    // out-of-range number give false.
    return res.ec == std::errc() && res.ptr == last && first != last;
}

}  // namespace

TJsonValue TOrnStudyAnalyzer::GetWordCompletenessInfo(TGlobalResource& store, int32_t bookId, int32_t unitId) {
    return FunctionCounts(store, bookId, unitId, WordFunctionIndexes);
}

TJsonValue TOrnStudyAnalyzer::GetPassageCompletenessInfo(TGlobalResource& store, int32_t bookId, int32_t unitId) {
    return FunctionCounts(store, bookId, unitId, PassageFunctionIndexes);
}

TJsonValue TOrnStudyAnalyzer::GetWordListenGroupStates(TGlobalResource& store, int32_t bookId, int32_t unitId) {
    TJsonValue groups = TJsonValue::array();
    TStudyRecordManager& records = *store.StudyRecordManager;
    const char* wordListen = StudyFunctionNames[9];
    // With no completions, the empty array is returned without reading the list.
    if (records.GetFunStudyCompleteTimes(bookId, unitId, wordListen) <= 0) return groups;
    auto completions = records.GetFunCompleteStudyList(bookId, unitId, wordListen);
    for (int i = 0; i < completions->Count(); ++i) {
        // Only the system writes these comments, always as integers; anything else is left out.
        int32_t group = 0;
        // The group numbers keep the order of the completion list.
        if (CommentAsInteger(completions->Items(i)->Comment, group)) groups.push_back(group);
    }
    return groups;
}

TJsonValue TOrnStudyAnalyzer::GetUnitCompletenessInfo(TGlobalResource& store, int32_t bookId, int32_t unitId) {
    TJsonValue info = TJsonValue::object();
    info["WordCompletenessInfo"] = GetWordCompletenessInfo(store, bookId, unitId);
    info["PassageCompletenessInfo"] = GetPassageCompletenessInfo(store, bookId, unitId);
    info["WordListenGroupStates"] = GetWordListenGroupStates(store, bookId, unitId);
    info["QuizpadCompleted"] = store.StudyRecordManager->GetFunStudyCompleteTimes(bookId, unitId, StudyFunctionNames[0]);
    // The summary pointer is used without a null check, so GetUnitSummaryInfo must return one for
    // these ids.
    std::unique_ptr<TUnitSummaryInfo> summary = store.DataManager->GetUnitSummaryInfo(bookId, unitId);
    info["UnitSummaryInfo"] = summary->ToJSON();
    return info;
}

TJsonValue TOrnStudyAnalyzer::GetCurrentUnitCompletenessInfo(TGlobalResource& store) {
    TDataManager& dm = *store.DataManager;
    // Requires a current book and a current unit, whose ids select the rows.
    return GetUnitCompletenessInfo(store, dm.GetCurrentBook()->Id, dm.GetCurrentUnit().UnitHead->Id);
}

TJsonValue TOrnStudyAnalyzer::GetBookCompletenessList(TGlobalResource& store) {
    TJsonValue list = TJsonValue::array();
    const TBook& book = *store.DataManager->GetCurrentBook();
    const auto& heads = book.UnitHeadList;
    // One entry per unit head of the current book, in the order of the head list.
    for (int i = 0; i < heads.Count(); ++i) list.push_back(GetUnitCompletenessInfo(store, book.Id, heads.Items(i)->Id));
    return list;
}
