/*
 * Tests the record types and lists without a database. It covers the recording paths built from a
 * root folder and each record's book, unit and key, the passage score triples, the character score
 * and the records' JSON form. It also covers the index lookups of the lists.
 */
#include <gtest/gtest.h>

#include "app/records/uStudyRecordStruct.h"

namespace {

const std::string kRoot = "/course/studyrecord";

// A word uses its text as the file name, a question uses question_ followed by its id, and a
// passage uses its identity.
TEST(StudyRecordPaths, FollowBookUnitAndKeyOfEachKind) {
    TWordStudy word(kRoot);
    word.SetBookCode("B07");
    word.SetUnitCode("U03");
    word.SetText("apple");
    EXPECT_EQ(word.BookRecordPath(), "/course/studyrecord/B07");
    EXPECT_EQ(word.UnitRecordPath(), "/course/studyrecord/B07/U03");
    EXPECT_EQ(word.RecordFile(), "/course/studyrecord/B07/U03/apple.wav");

    TQuestionStudy question(kRoot);
    question.SetBookCode("B07");
    question.SetUnitCode("U03");
    question.SetQuestionId(12);
    EXPECT_EQ(question.RecordFile(), "/course/studyrecord/B07/U03/question_12.wav");

    TPassageStudy passage(kRoot);
    passage.SetIdentity("P2");
    passage.SetBookCode("B07");
    passage.SetUnitCode("U03");
    EXPECT_EQ(passage.RecordFile(), "/course/studyrecord/B07/U03/P2.wav");
}

// Paths are built only by the setters, so all three are empty until one is called. After
// SetBookCode alone, the unit path ends in a slash because the unit code is still empty.
TEST(StudyRecordPaths, StayEmptyUntilFirstSetterAndTakeTextsUnchanged) {
    TWordStudy word(kRoot);
    EXPECT_EQ(word.StudyRecordPath(), kRoot);
    EXPECT_EQ(word.DBFlag, DBFLAG_NEW);
    EXPECT_TRUE(word.BookRecordPath().empty());
    EXPECT_TRUE(word.UnitRecordPath().empty());
    EXPECT_TRUE(word.RecordFile().empty());

    word.SetBookCode("B07");
    EXPECT_EQ(word.UnitRecordPath(), "/course/studyrecord/B07/");

    word.SetUnitCode("U03");
    // The text goes into the file name unchanged: quotes, backslashes, spaces and non-ASCII
    // characters included.
    word.SetText("O'Brien \\ 苹果");
    EXPECT_EQ(word.RecordFile(), "/course/studyrecord/B07/U03/O'Brien \\ 苹果.wav");
}

// Last takes every score. Max and Min start at 0 and move only when a score passes them, so Min
// stays 0 while all scores are positive; for example 80 then 70 leaves Max 80 and Min 0.
TEST(PassageScores, LastAlwaysMaxAndMinOnlyWidenFromZero) {
    struct Row { const char* name; std::vector<float> scores; float last, max, min; };
    const Row rows[] = {
        {"falling", {80, 70}, 70, 80, 0},
        {"rising", {70, 85.5f}, 85.5f, 85.5f, 0},
        {"negative", {-3, 10}, 10, 10, -3},
    };
    for (const Row& row : rows) {
        TPassageStudy passage(kRoot);
        for (float s : row.scores) passage.SetReadaloudScore(s);
        EXPECT_EQ(passage.Readaloud.Last, row.last) << row.name;
        EXPECT_EQ(passage.Readaloud.Max, row.max) << row.name;
        EXPECT_EQ(passage.Readaloud.Min, row.min) << row.name;
        // The other two triples are untouched.
        EXPECT_EQ(passage.Readafter.Max, 0) << row.name;
        EXPECT_EQ(passage.Memorize.Last, 0) << row.name;
    }
}

// AddScore adds to both LastScore and TotalScore (100 + 5 + 3 = 108) and keeps only the latest
// amount in AddedScore, which the JSON leaves out.
TEST(VirtualCharactersStudy, AddScoreAccumulatesAndJsonLeavesAddedScoreOut) {
    TVirtualCharactersStudy state;
    state.TotalScore = 100;
    state.AddScore(5);
    state.AddScore(3);
    EXPECT_EQ(state.LastScore, 8);
    EXPECT_EQ(state.TotalScore, 108);
    EXPECT_EQ(state.AddedScore, 3);

    state.CustomNickName = "O'Brien";
    EXPECT_EQ(JsonToText(state.ToJSON()),
              R"({"Id":0,"VirtualCharactersId":0,"LastScore":8,"TotalScore":108,)"
              R"("Gender":"","StandardNickName":"","CustomNickName":"O'Brien"})");
}

// An empty list gives [], and a word's keys come in a fixed order with no path fields.
TEST(WordStudyJson, KeysInOrderWithoutPaths) {
    TWordStudyList list;
    EXPECT_EQ(JsonToText(list.ToJSON()), "[]");

    auto word = std::make_unique<TWordStudy>(kRoot);
    word->SetText("apple");
    word->Labels = "n.";
    word->BookId = 7;
    word->SetBookCode("B07");
    word->UnitId = 3;
    word->SetUnitCode("U03");
    word->WordId = 42;
    word->Pronounce = "true";
    word->DBFlag = DBFLAG_STORED;
    word->Reserve3 = "r3";
    list.Add(word.release());
    EXPECT_EQ(JsonToText(list.ToJSON()),
              R"([{"Text":"apple","Labels":"n.","BookId":7,"BookCode":"B07","UnitId":3,"UnitCode":"U03",)"
              R"("WordId":42,"Browse":"","Pronounce":"true","Meaning":"","Dictation":"","DBFlag":1,)"
              R"("Reserve1":"","Reserve2":"","Reserve3":"r3"}])");
}

// Lookups return the first matching index or -1. Items checks its index and throws out_of_range on
// either side.
TEST(StudyRecordLists, LookupsFindTheFirstExactMatch) {
    TWordStudyList words;
    EXPECT_EQ(words.IndexOfWordId(1), -1);
    for (int32_t id : {5, 9, 5}) {
        auto w = std::make_unique<TWordStudy>(kRoot);
        w->WordId = id;
        words.Add(w.release());
    }
    EXPECT_EQ(words.IndexOfWordId(5), 0);
    EXPECT_EQ(words.IndexOfWordId(9), 1);
    EXPECT_THROW(words.Items(3), std::out_of_range);
    EXPECT_THROW(words.Items(-1), std::out_of_range);

    TQuestionStudyList questions;
    auto q = std::make_unique<TQuestionStudy>(kRoot);
    q->SetQuestionId(12);
    questions.Add(q.release());
    EXPECT_EQ(questions.IndexOfQuestionId(12), 0);
    EXPECT_EQ(questions.IndexOfQuestionId(13), -1);

    TPassageStudyList passages;
    EXPECT_EQ(passages.CurrentPassageIndex, -1);
    struct P { const char* identity; const char* type; };
    for (P p : {P{"P1", "课外阅读"}, P{"P2", "必修内容 "}, P{"P3", "必修内容"}}) {
        auto r = std::make_unique<TPassageStudy>(kRoot);
        r->SetIdentity(p.identity);
        r->PassageType = p.type;
        passages.Add(r.release());
    }
    EXPECT_EQ(passages.IndexOfIdentity("P2"), 1);
    // Identity lookup is case-sensitive.
    EXPECT_EQ(passages.IndexOfIdentity("p2"), -1);
    // Only an exact type match counts: the type with a trailing space at index 1 does not, so the
    // first required passage is at index 2.
    EXPECT_EQ(passages.IndexOfFirstRequired(), 2);

    passages.CurrentPassageIndex = 2;
    // Clear empties the list but leaves CurrentPassageIndex as it was.
    passages.Clear();
    EXPECT_EQ(passages.Count(), 0);
    EXPECT_EQ(passages.CurrentPassageIndex, 2);
    EXPECT_EQ(passages.IndexOfFirstRequired(), -1);
}

}  // namespace
