#pragma once
// The learner's study records of the selected unit, in memory: one record per word,
// passage and question, the character state of the selected book and the stored
// completions of study functions. Data only: nothing here touches a database or a file.
#include <cstdint>
#include <string>
#include <utility>

#include "app/content/uDataStruct.h"
#include "platform/json/JsonText.h"

// 0 = no stored row yet (the next save inserts one); 1 = stored (the next save updates it).
enum : int32_t { DBFLAG_NEW = 0, DBFLAG_STORED = 1 };

// What every record of a unit carries: its book and unit, whether it is stored, the reserved
// texts, and its folders StudyRecordPath/BookCode/UnitCode with the recording inside them.
// The derived texts stay empty until the first path setter runs; every setter rebuilds all three.
class TUnitStudyRecord {
public:
    explicit TUnitStudyRecord(std::string studyRecordPath) : FStudyRecordPath(std::move(studyRecordPath)) {}

    int32_t BookId = 0;
    int32_t UnitId = 0;
    int32_t DBFlag = DBFLAG_NEW;
    std::string Reserve1;  // reserved texts: loaded and saved with the record, set by nothing else
    std::string Reserve2;
    std::string Reserve3;

    const std::string& StudyRecordPath() const { return FStudyRecordPath; }
    const std::string& BookCode() const { return FBookCode; }
    const std::string& UnitCode() const { return FUnitCode; }
    const std::string& BookRecordPath() const { return FBookRecordPath; }
    const std::string& UnitRecordPath() const { return FUnitRecordPath; }
    const std::string& RecordFile() const { return FRecordFile; }

    void SetBookCode(std::string value) { FBookCode = std::move(value); Recompute(); }
    void SetUnitCode(std::string value) { FUnitCode = std::move(value); Recompute(); }

protected:
    ~TUnitStudyRecord() = default;
    void Recompute();
    // The recording's file name inside UnitRecordPath, without the folder.
    virtual std::string RecordFileName() const = 0;

private:
    std::string FStudyRecordPath;
    std::string FBookCode;
    std::string FUnitCode;
    std::string FBookRecordPath;
    std::string FUnitRecordPath;
    std::string FRecordFile;
};

// The learner's record of one word of the unit; keyed by WordId within its unit.
class TWordStudy final : public TUnitStudyRecord {
public:
    explicit TWordStudy(std::string studyRecordPath) : TUnitStudyRecord(std::move(studyRecordPath)) {}

    const std::string& Text() const { return FText; }
    void SetText(std::string value) { FText = std::move(value); Recompute(); }

    std::string Labels;
    int32_t WordId = 0;
    std::string Browse;
    std::string Pronounce;
    std::string Meaning;
    std::string Dictation;

    // New object: "Text" ... "Reserve3"; the caller owns it.
    TJsonValue ToJSON() const;

private:
    std::string RecordFileName() const override { return FText + ".wav"; }
    std::string FText;
};

// The three scores of one kind of reading: last, highest and lowest.
struct TScoreTriple {
    float Last = 0;
    float Max = 0;
    float Min = 0;
    // Last := score; Max and Min only widen (they start at 0, not at the first score).
    void Set(float score);
};

// The learner's record of one passage of the unit; keyed by Identity within its unit.
class TPassageStudy final : public TUnitStudyRecord {
public:
    explicit TPassageStudy(std::string studyRecordPath) : TUnitStudyRecord(std::move(studyRecordPath)) {}

    const std::string& Identity() const { return FIdentity; }
    void SetIdentity(std::string value) { FIdentity = std::move(value); Recompute(); }

    int32_t PassageId = 0;
    std::string PassageType;
    TScoreTriple Readafter;
    TScoreTriple Readaloud;
    TScoreTriple Memorize;

    void SetReadafterScore(float score) { Readafter.Set(score); }
    void SetReadaloudScore(float score) { Readaloud.Set(score); }
    void SetMemorizeScore(float score) { Memorize.Set(score); }

private:
    std::string RecordFileName() const override { return FIdentity + ".wav"; }
    std::string FIdentity;
};

// The learner's record of one question of the unit; keyed by QuestionId within its unit.
class TQuestionStudy final : public TUnitStudyRecord {
public:
    explicit TQuestionStudy(std::string studyRecordPath) : TUnitStudyRecord(std::move(studyRecordPath)) {}

    int32_t QuestionId() const { return FQuestionId; }
    void SetQuestionId(int32_t value) { FQuestionId = value; Recompute(); }

    std::string Key;
    std::string Answer;
    std::string IsRight;

private:
    std::string RecordFileName() const override { return "question_" + std::to_string(FQuestionId) + ".wav"; }
    int32_t FQuestionId = 0;
};

// The learner's state of the virtual character in the selected book.
struct TVirtualCharactersStudy {
    int32_t Id = 0;  // -1 when the book has no stored state
    int32_t VirtualCharactersId = 0;
    int32_t LastScore = 0;  // points gained since the state was last loaded
    int32_t TotalScore = 0;
    int32_t AddedScore = 0;  // points of the last AddScore; not part of the JSON
    std::string Gender;
    std::string StandardNickName;
    std::string CustomNickName;

    // No sign check: the points are the module's. A sum past the type's range is held at its
    // bound, with a warning.
    void AddScore(int32_t points);
    // New object with seven keys, "Id" ... "CustomNickName".
    TJsonValue ToJSON() const;
};

// One stored completion of a study function in a unit.
struct TFunCompleteStudy {
    int32_t Id = 0;
    std::string FunctionName;
    int32_t PassTimes = 0;
    std::string Comment;
    std::string DateTime;
};

// Record lists keep their records in the order added and own them (TContentList).
class TWordStudyList final : public TContentList<TWordStudy> {
public:
    int IndexOfWordId(int32_t wordId) const;
};

class TPassageStudyList final : public TContentList<TPassageStudy> {
public:
    // Exact, case-sensitive comparison.
    int IndexOfIdentity(const std::string& identity) const;
    // First record whose type is exactly the compulsory category.
    int IndexOfFirstRequired() const;
    // The passage the learner works on; set by the model, kept across Clear and reloads.
    int CurrentPassageIndex = -1;
};

class TQuestionStudyList final : public TContentList<TQuestionStudy> {
public:
    int IndexOfQuestionId(int32_t questionId) const;
};

class TFunCompleteStudyList final : public TContentList<TFunCompleteStudy> {};
