/*
 * Implements the study records' derived folder and recording paths, the kept reading scores, the
 * character's score sums held inside 32 bits, the lookup of a record's position by its key, and
 * the JSON forms of word and character records. The four lookups share one linear scan, and every
 * setter of a code, text, identity or question id calls the path rebuild.
 */
#include "app/records/uStudyRecordStruct.h"

#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

#include <cstdint>

// All three paths are rebuilt each time, so the setters may run in any order. With StudyRecordPath
// "/r", book "B", unit "U" and word text "apple", RecordFile becomes "/r/B/U/apple.wav"; while the
// unit code is still empty the separator stays, as in "/r/B/".
void TUnitStudyRecord::Recompute() {
    // Codes and texts go into the paths as they are: the record folders mirror the content.
    FBookRecordPath = FStudyRecordPath + "/" + FBookCode;
    FUnitRecordPath = FBookRecordPath + "/" + FUnitCode;
    FRecordFile = FUnitRecordPath + "/" + RecordFileName();
}

// For scores 60 then 40 this gives Last 40, Max 60 and Min still 0.
void TScoreTriple::Set(float score) {
    Last = score;
    if (score > Max) Max = score;
    if (score < Min) Min = score;
}

namespace {

// `total` + `points`, held at the bound of the type it would pass: a module's points must never
// turn a learner's high total into a negative one.
int32_t HeldSum(const char* name, int32_t total, int32_t points) {
    // The sum is taken in 64 bits so the addition itself cannot overflow. For total INT32_MAX - 5
    // and points 10, the sum passes the range by 5 and INT32_MAX is returned.
    const int64_t sum = int64_t(total) + points;
    if (sum >= INT32_MIN && sum <= INT32_MAX) return int32_t(sum);
    const int32_t held = sum > INT32_MAX ? INT32_MAX : INT32_MIN;
    LogWarning("TVirtualCharactersStudy.AddScore %s[%d] + Points[%d] out of range: held at [%d]",
               {name, total, points, held});
    return held;
}

}  // namespace

void TVirtualCharactersStudy::AddScore(int32_t points) {
    // AddedScore keeps the raw points even when a sum below is held at its bound.
    AddedScore = points;
    LastScore = HeldSum("LastScore", LastScore, points);
    TotalScore = HeldSum("TotalScore", TotalScore, points);
}

namespace {

// Position of the first record that matches, scanning from 0; -1 when none does.
template <class List, class Pred>
int IndexWhere(const List& list, Pred pred) {
    // The list's elements are pointers. The position counts every element passed, so it is the int
    // index the lists hand out.
    int index = 0;
    for (const auto* record : list) {
        if (pred(*record)) return index;
        ++index;
    }
    return -1;
}

}  // namespace

int TWordStudyList::IndexOfWordId(int32_t wordId) const {
    return IndexWhere(*this, [&](const TWordStudy& r) { return r.WordId == wordId; });
}

int TPassageStudyList::IndexOfIdentity(const std::string& identity) const {
    return IndexWhere(*this, [&](const TPassageStudy& r) { return r.Identity() == identity; });
}

int TPassageStudyList::IndexOfFirstRequired() const {
    return IndexWhere(*this, [](const TPassageStudy& r) { return r.PassageType == PassageCategoryNames[0]; });
}

int TQuestionStudyList::IndexOfQuestionId(int32_t questionId) const {
    return IndexWhere(*this, [&](const TQuestionStudy& r) { return r.QuestionId() == questionId; });
}

TJsonValue TWordStudy::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["Text"] = FText;
    o["Labels"] = Labels;
    o["BookId"] = BookId;
    o["BookCode"] = BookCode();
    o["UnitId"] = UnitId;
    o["UnitCode"] = UnitCode();
    o["WordId"] = WordId;
    o["Browse"] = Browse;
    o["Pronounce"] = Pronounce;
    o["Meaning"] = Meaning;
    o["Dictation"] = Dictation;
    o["DBFlag"] = DBFlag;
    o["Reserve1"] = Reserve1;
    o["Reserve2"] = Reserve2;
    o["Reserve3"] = Reserve3;
    return o;
}

TJsonValue TVirtualCharactersStudy::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["Id"] = Id;
    o["VirtualCharactersId"] = VirtualCharactersId;
    o["LastScore"] = LastScore;
    o["TotalScore"] = TotalScore;
    o["Gender"] = Gender;
    o["StandardNickName"] = StandardNickName;
    o["CustomNickName"] = CustomNickName;
    return o;
}
