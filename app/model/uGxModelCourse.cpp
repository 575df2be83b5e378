// The documents around the course: selection, preview, character shop and unit report, and
// the learner's character settings.
#include <cctype>
#include <cmath>

#include "app/model/uGxModel.h"
#include "app/model/uGxModelDocs.h"
#include "app/records/uOrnStudyAnalyzer.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

using namespace gxmodel;

namespace {

// Each item is reduced to its Id and Name, kept in the list's order; an empty list gives an empty
// JSON array.
TJsonValue ItemList(const std::vector<TItemEx>& items) {
    TJsonValue list = TJsonValue::array();
    for (const TItemEx& item : items) list.push_back({{"Id", item.Id}, {"Name", item.Name}});
    return list;
}

// A stored result: mastered when it reads "TRUE" in any case, failed for "FALSE".
bool IsText(const std::string& result, const char* upper) {
    // Only `result` is folded to upper case, so `upper` must already be upper case: "True" and
    // "true" match "TRUE", while "Yes" or "" match nothing.
    size_t i = 0;
    for (; upper[i] != '\0'; ++i)
        if (i >= result.size() || std::toupper(static_cast<unsigned char>(result[i])) != upper[i]) return false;
    // All of `upper` has matched, but the lengths must still be equal, so "TRUEX" is refused.
    return i == result.size();
}

// Tallies one exercise's stored results. Texts other than TRUE or FALSE, such as "" or the "1" a
// numeric result is stored as, count in neither field, so Mastered plus Failed can fall short of
// the records counted.
struct TResultCount {
    int32_t Mastered = 0;
    int32_t Failed = 0;
    void Add(const std::string& result) {
        if (IsText(result, "TRUE")) ++Mastered;
        else if (IsText(result, "FALSE")) ++Failed;
    }
};

}  // namespace

// Builds the course selection document from the content's current grade, publisher, book and unit
// indexes. IsFirstStudy is sent as 1 or 0 and stays set until a course preview clears it.
void TGxModel::GetCourseSelectContent(std::string& Json) {
    ::LogInfo("TGxModel.GetCourseSelectContent");
    TDataManager& content = Content(*GlobalResource);
    TJsonValue doc = NewDocument();
    doc["GradeInfo"] = {{"GradeList", ItemList(content.GradeList)}, {"GradeIndex", content.GradeIndex}};
    doc["PublisherInfo"] = {{"PublisherList", ItemList(content.PublisherList)},
                            {"PublisherIndex", content.PublisherIndex}};
    // A missing book list is sent as an empty array rather than left out.
    doc["BookInfo"] = {{"BookList", content.BookList ? content.BookList->ToJSON() : TJsonValue::array()},
                       {"BookIndex", content.BookIndex}};
    doc["UnitHeadInfo"] = {{"UnitHeadList", content.GetCurrentBook()->UnitHeadList.ToJSON()},
                           {"UnitIndex", content.UnitIndex},
                           {"UnitCompletenessList", TOrnStudyAnalyzer::GetBookCompletenessList(*GlobalResource)}};
    doc["SoundPath"] = SoundPath(*GlobalResource);
    doc["IsFirstStudy"] = Records(*GlobalResource).IsFirstStudy ? 1 : 0;
    Json = JsonToText(doc);
}

// Saves study progress before building the preview, then clears two one-shot flags.
// DisplayHintBubble is sent as it stood and then set false, so only the first preview after it is
// set reports 1. IsFirstStudy is cleared, so later selection documents report 0.
void TGxModel::GetCoursePreviewContent(std::string& Json) {
    TStudyRecordManager& records = Records(*GlobalResource);
    records.SaveStudyProgress();
    const TUnit& unit = Content(*GlobalResource).GetCurrentUnit();
    const TUnitContent& parts = unit.UnitContent;
    TJsonValue doc = NewDocument();
    doc["UnitHead"] = unit.UnitHead->ToJSON();
    doc["PassageList"] = parts.PassageList.ToJSON();
    doc["WordCount"] = parts.WordList.Count();
    doc["KnowledgeCount"] = parts.KnowledgeList.Count();
    doc["QuestionCount"] = ChoiceQuestionCount(parts.QuestionList);
    doc["CompulsoryCurriculumIndex"] = parts.PassageList.IndexOfFirstRequired();
    doc["VirtualCharacter"] = VirtualCharacter(*GlobalResource);
    doc["CompletenessInfo"] = TOrnStudyAnalyzer::GetCurrentUnitCompletenessInfo(*GlobalResource);
    doc["DisplayHintBubble"] = GlobalResource->DisplayHintBubble ? 1 : 0;
    GlobalResource->DisplayHintBubble = false;
    doc["SoundPath"] = SoundPath(*GlobalResource);
    records.IsFirstStudy = false;
    doc["StartMicprobe"] = 1;
    Json = JsonToText(doc);
    ::LogVerbose("TGxModel.GetCoursePreviewContent Content[%s]", {Json});
}

void TGxModel::GetOrnShopContent(std::string& Json) {
    ::LogInfo("TGxModel.GetOrnShopContent");
    const TDataManager& content = Content(*GlobalResource);
    TJsonValue doc = NewDocument();
    doc["VirtualCharactersStudy"] = Records(*GlobalResource).VirtualCharactersStudy->ToJSON();
    doc["VirtualCharactersList"] =
        content.VirtualCharactersList ? content.VirtualCharactersList->ToJSON() : TJsonValue::array();
    doc["SoundPath"] = SoundPath(*GlobalResource);
    Json = JsonToText(doc);
}

// A CustomNickName or Gender value that is not a string leaves that field as it is. A CharacterId
// that is missing, zero, not a number or outside the int32 range reads as 0 and keeps the current
// character, so Id 0 can never be selected. Text that is not a JSON object saves nothing; any
// object saves the record, even when nothing changed.
void TGxModel::SaveCharacterSettings(const std::string& Json) {
    ::LogInfo("%s", {Json});
    const auto doc = ParseObject(Json);
    if (!doc) return;
    TStudyRecordManager& records = Records(*GlobalResource);
    TVirtualCharactersStudy& state = *records.VirtualCharactersStudy;
    auto text = [&](const char* key, std::string& field) {
        auto it = doc->find(key);
        if (it != doc->end() && it->is_string()) field = it->get<std::string>();
    };
    text("CustomNickName", state.CustomNickName);
    text("Gender", state.Gender);
    const int32_t characterId = IntegerOr0(*doc, "CharacterId");
    if (characterId != 0) state.VirtualCharactersId = characterId;
    records.SaveVirtualCharactersStudyRecord();
}

void TGxModel::GetUnitReportContent(std::string& Json) {
    TDataManager& content = Content(*GlobalResource);
    TStudyRecordManager& records = Records(*GlobalResource);
    const TUnit& unit = content.GetCurrentUnit();
    const TUnitContent& parts = unit.UnitContent;

    // Each word record carries one stored result per exercise, counted here over all word records
    // of the unit.
    TResultCount followRead, translateRead, meaningSelect, wordListen;
    for (const TWordStudy* word : *records.WordStudyList) {
        followRead.Add(word->Pronounce);
        translateRead.Add(word->Browse);
        meaningSelect.Add(word->Meaning);
        wordListen.Add(word->Dictation);
    }
    // The record at position i belongs to the question at position i.
    int32_t questionTotal = 0;
    TResultCount questions;
    // Bounded by the shorter of the two lists. Only questions whose type equals the first
    // QuestionTypeNames entry are counted, so QuestionTotal can be less than QuestionCount below
    // when there are fewer records than questions.
    for (int i = 0; i < records.QuestionStudyList->Count() && i < parts.QuestionList.Count(); ++i) {
        if (parts.QuestionList.Items(i)->Types != QuestionTypeNames[0]) continue;
        ++questionTotal;
        questions.Add(records.QuestionStudyList->Items(i)->IsRight);
    }
    // The compulsory passage is looked up in the passage records, not in the content's passage
    // list. When there is none, passage is null and every passage score below is sent as JSON
    // null.
    const int compulsory = records.PassageStudyList->IndexOfFirstRequired();
    const TPassageStudy* passage = compulsory >= 0 ? records.PassageStudyList->Items(compulsory) : nullptr;
    const int32_t wordTotal = records.WordStudyList->Count();

    // The weighted total, summed in single precision. The read-after score weighs in but is
    // not added.
    float sum = 0;
    int32_t weight = 0;
    if (wordTotal > 0) {
        weight += 4;
        const int32_t mastered =
            followRead.Mastered + translateRead.Mastered + meaningSelect.Mastered + wordListen.Mastered;
        // Each exercise of each word can be mastered once, so this term runs up to 400, matching
        // the weight of 4: with 10 words and 28 mastered results it adds 28 / 10 * 100 = 280.
        sum = static_cast<float>(sum + static_cast<long double>(mastered) / wordTotal * 100);
    }
    if (questionTotal > 0) {
        weight += 1;
        sum = static_cast<float>(sum + static_cast<long double>(questions.Mastered) / questionTotal * 100);
    }
    if (passage) {
        weight += 3;
        sum = static_cast<float>(sum + static_cast<long double>(passage->Readaloud.Last));
        sum = static_cast<float>(sum + static_cast<long double>(passage->Memorize.Last));
    }
    int32_t totalScore = 0;
    // Worked example: 280 from words, 3 of 4 questions (75) and passage scores 80 and 70 give 505
    // over a weight of 8, which is 63.125 and rounds to 63. In the default mode nearbyint rounds a
    // half to even, so 62.5 gives 62. With no words, no questions and no passage the score stays
    // 0.
    if (weight > 0) totalScore = static_cast<int32_t>(std::nearbyint(static_cast<long double>(sum) / weight));

    TJsonValue doc = NewDocument();
    AddHeadings(doc, content);
    doc["WordTotal"] = wordTotal;
    doc["FollowReadMastered"] = followRead.Mastered;
    doc["FollowReadFailed"] = followRead.Failed;
    doc["TranslateReadMastered"] = translateRead.Mastered;
    doc["TranslateReadFailed"] = translateRead.Failed;
    doc["MeaningSelectMastered"] = meaningSelect.Mastered;
    doc["MeaningSelectFailed"] = meaningSelect.Failed;
    doc["WordListenMastered"] = wordListen.Mastered;
    doc["WordListenFailed"] = wordListen.Failed;
    doc["QuestionTotal"] = questionTotal;
    doc["QuestionMastered"] = questions.Mastered;
    doc["QuestionFailed"] = questions.Failed;
    // Reads passage->kind.field through member pointers, so each call below picks one score of one
    // exercise; SingleNumber keeps the float's shortest decimal form.
    auto score = [&](const char* key, float TScoreTriple::*field, const TScoreTriple TPassageStudy::*kind) {
        doc[key] = passage ? SingleNumber(passage->*kind.*field) : TJsonValue(nullptr);
    };
    score("ReadafterMaxScore", &TScoreTriple::Max, &TPassageStudy::Readafter);
    score("ReadaloudMaxScore", &TScoreTriple::Max, &TPassageStudy::Readaloud);
    score("MemorizeMaxScore", &TScoreTriple::Max, &TPassageStudy::Memorize);
    score("ReadafterLastScore", &TScoreTriple::Last, &TPassageStudy::Readafter);
    score("ReadaloudLastScore", &TScoreTriple::Last, &TPassageStudy::Readaloud);
    score("MemorizeLastScore", &TScoreTriple::Last, &TPassageStudy::Memorize);
    doc["TotalScore"] = totalScore;
    doc["UnitHead"] = unit.UnitHead->ToJSON();
    doc["PassageCount"] = parts.PassageList.Count();
    doc["WordCount"] = parts.WordList.Count();
    doc["KnowledgeCount"] = parts.KnowledgeList.Count();
    // Counts every choice question of the unit, whether or not it has a record.
    doc["QuestionCount"] = ChoiceQuestionCount(parts.QuestionList);
    doc["VirtualCharacter"] = VirtualCharacter(*GlobalResource);
    doc["SoundPath"] = SoundPath(*GlobalResource);
    Json = JsonToText(doc);
}
