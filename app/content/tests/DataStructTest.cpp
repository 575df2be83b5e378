/*
 * Exercises the content containers and records from uDataStruct.h. The list tests check lookup by
 * id, bounds errors, and how owning and non-owning word lists share heap words. The classify tests
 * pin how a word list groups its words, either by a whole classification or by the part before its
 * first backslash, and caches each group under that key text. The record tests pin passage text
 * cleanup, the exact key order and value kinds of each ToJSON output, the caching rule for a
 * word's translation choice, and unit header cloning.
 */
#include "app/content/uDataStruct.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns a new heap word. Every caller hands it at once to an owning TWordList, which is what
// frees it.
TWord* MakeWord(int32_t id, const std::string& classify, const std::string& base = "") {
    auto* word = new TWord();
    word->Id = id;
    word->Classify = classify;
    word->BaseTranslate = base;
    return word;
}

// With id 5 added twice, IndexOfId returns the first position, 0, not 2. An empty list and an
// absent id both give -1. Items must throw EListError both below zero and at Count (3 here), with
// the index in the message.
TEST(ContentLists, IndexOfIdFindsTheFirstAndItemsRefusesOutsideIndexes) {
    TVirtualCharactersList list;
    EXPECT_EQ(list.IndexOfId(1), -1);
    for (int32_t id : {5, 7, 5}) {
        auto* item = new TVirtualCharacters();
        item->Id = id;
        list.Add(item);
    }
    EXPECT_EQ(list.IndexOfId(5), 0);
    EXPECT_EQ(list.IndexOfId(7), 1);
    EXPECT_EQ(list.IndexOfId(9), -1);
    for (int index : {-1, 3}) {
        try {
            list.Items(index);
            // Reached only when Items returned instead of throwing, so the test fails and names
            // the index.
            ADD_FAILURE() << index;
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

// Only the owning list frees words. If the unit list or the cached group freed one, reading its Id
// or clearing the owning list would touch freed memory.
TEST(ContentLists, WordsAreFreedOnceByTheOwningListOnly) {
    auto all = std::make_unique<TWordList>(true);
    // Odd ids get the first classification and even ids the second, so ids 1 and 3 form the group
    // looked up below, with a Count of 2.
    for (int32_t id = 1; id <= 4; ++id) all->Add(MakeWord(id, id % 2 ? "名词\\家庭" : "名词\\学校"));
    {
        TWordList unitWords(false);
        unitWords.Add(all->Items(0));
        unitWords.Add(all->Items(1));
        unitWords.Clear();  // drops references only
    }
    TWordList& group = all->GetWordListByClassify("名词\\家庭", "Level2");
    EXPECT_EQ(group.Count(), 2);
    EXPECT_FALSE(group.OwnsItems());
    EXPECT_EQ(all->Items(0)->Id, 1);  // still alive; ASan reports any double free below
    // Clearing the owning list frees its words, so the cached groups that point at them must go
    // too.
    all->Clear();
    EXPECT_TRUE(all->ClassifyCache.empty());
    EXPECT_EQ(all->Count(), 0);
    all->Add(MakeWord(9, "x"));
    all.reset();
}

// Level2 matches the whole classification and Level1 the text before the first backslash: "A\\X"
// at Level1 uses key "A" and so matches words 1, 2 and 3. A text with no backslash has an empty
// Level1 key, which matches every word without one, here 4 and 5.
TEST(ContentLists, ClassifyGroupsByLevelAndCachesByKeyText) {
    TWordList all(true);
    all.Add(MakeWord(1, "A\\B"));
    all.Add(MakeWord(2, "A\\C"));
    all.Add(MakeWord(3, "A\\B"));
    all.Add(MakeWord(4, "D"));
    all.Add(MakeWord(5, "E"));
    struct Case {
        const char* classify;
        const char* level;
        std::vector<int32_t> ids;
    } cases[] = {
        {"A\\B", "Level2", {1, 3}},
        {"A\\X", "Level1", {1, 2, 3}},
        {"Q", "Level1", {4, 5}},  // no backslash: the empty key
        {"D", "Level2", {4}},
    };
    for (const auto& c : cases) {
        TWordList& group = all.GetWordListByClassify(c.classify, c.level);
        std::vector<int32_t> ids;
        for (TWord* word : group) ids.push_back(word->Id);
        EXPECT_EQ(ids, c.ids) << c.classify << " " << c.level;
        // A repeated call must return the very same list object, so the group is served from the
        // cache and not rebuilt.
        EXPECT_EQ(&all.GetWordListByClassify(c.classify, c.level), &group);
    }
    // "A" at level 1 and a level-2 classification "A" share one cache entry: the first call decides.
    EXPECT_EQ(all.GetWordListByClassify("A", "Level2").Count(), 3);
}

// The cases fix the exact cleanup. Carriage returns vanish anywhere. Blanks and tabs after a line
// feed go when text follows them. Trailing blank lines go. Leading spaces of the text go, but its
// first tab stays, and a lone tab after the last feed survives.
TEST(ContentRecords, NormalizePassageText) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"indented_second_line", "Line one\r\n  \tLine two", "Line one\nLine two"},
        {"trailing_feed_and_blanks", "Text\n  \n ", "Text"},
        {"carriage_returns_everywhere", "a\rb\r\nc\r", "ab\nc"},
        {"leading_blanks_not_tab", "   \tFirst", "\tFirst"},
        {"last_tab_kept", "a\n\t", "a\n\t"},
        {"only_blanks_and_breaks", " \r\n \n", ""},
        {"empty", "", ""},
        {"run_before_feed", "a\n  \n  b", "a\n\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizePassageText(c.text), c.expected) << c.name;
}

TEST(ContentJson, ExampleQuestionMarkRuleChangesTheObject) {
    struct Case {
        const char* name;
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {
        {"point_question", "Is it?.?", "Is it?.", "Is it?."},
        {"bang_question", "Wow!?", "Wow!", "Wow!"},
        {"two_questions", "Why??", "Why?", "Why?"},
        {"three_questions", "Why???", "Why??", "Why?"},
        {"letter_question", "Why?", "Why?", "Why?"},
        {"two_chars", ".?", ".?", ".?"},
        {"three_chars", "a.?", "a.", "a."},
        {"trimmed", "  \tHi.\n", "Hi.", "Hi."},
    };
    for (const auto& c : cases) {
        TWordExample example;
        example.Text = c.text;
        example.Translate = " 译文\t";
        example.AudioFile = " /a/b.mp3";
        TJsonValue first = example.ToJSON();
        EXPECT_EQ(first["Text"], c.first) << c.name;
        EXPECT_EQ(example.ToJSON()["Text"], c.second) << c.name;
        EXPECT_EQ(first["Translate"], "译文") << c.name;
        EXPECT_EQ(first["AudioFile"], " /a/b.mp3") << c.name;
    }
}

// Whole JSON texts are compared, so key order and number-versus-string kinds are pinned. Spell is
// written as the decimal byte codes of its text joined by backslashes ("cat" becomes 99\97\116).
// Choice and option lists swap each backslash for ###, Translate keeps its backslashes, and the
// writer escapes the slash in Path.
TEST(ContentJson, KeysOrderAndKindsAreExact) {
    TWord word;
    word.Id = 3;
    word.Text = "cat";
    word.Spell = "cat";
    word.Translate = "猫\\猫咪";
    word.BaseTranslate = "猫";
    word.OnGetWordTranslateSelect = [](TWord&) {
        auto choice = std::make_unique<TWordTranslateSelect>();
        choice->Selecting = "狗\\猫";
        choice->Selectingkey = "2";
        return choice;
    };
    auto* example = new TWordExample();
    example->Text = "A cat.";
    word.WordExampleList.Add(example);
    EXPECT_EQ(JsonToText(word.ToJSON()),
              "{\"Id\":3,\"Identity\":\"\",\"Text\":\"cat\",\"Label\":\"\",\"Flag\":0,\"Spell\":\"99\\\\97\\\\116\","
              "\"Property\":\"\",\"Translate\":\"猫\\\\猫咪\",\"AudioFile\":\"\",\"Phonetic\":\"\",\"Period\":\"\","
              "\"WordTranslateSelect\":{\"Selecting\":\"狗###猫\",\"Selectingkey\":\"2\"},"
              "\"WordExampleList\":[{\"Text\":\"A cat.\",\"Translate\":\"\",\"AudioFile\":\"\"}],"
              "\"Level\":\"\",\"Classify\":\"\",\"BaseTranslate\":\"猫\",\"ExampleTranslateBaseIndex\":0}");

    TBook book;
    book.Id = 1;
    book.BookHead.Code = "B1";
    auto* head = new TUnitHead();
    head->Id = 101;
    head->Name = "Unit 1";
    book.UnitHeadList.Add(head);
    EXPECT_EQ(JsonToText(book.ToJSON()),
              "{\"Id\":1,\"BookHead\":{\"Code\":\"B1\",\"Title\":\"\",\"Volume\":\"\",\"Grade\":0,\"Publisher\":0,"
              "\"CoverPictureFile\":\"\",\"SerialNumber\":0},\"UnitHeadList\":[{\"Id\":101,\"Code\":\"\","
              "\"Name\":\"Unit 1\",\"Title\":\"\",\"UnitIndex\":0,\"TitleTranslate\":\"\"}]}");

    // Passage JSON carries the normalized text "One\ntwo", while the object itself keeps its
    // carriage return and indentation.
    TPassage passage;
    passage.Text = "One\r\n  two\n";
    passage.PassageType = "必修内容";
    EXPECT_EQ(JsonToText(passage.ToJSON()),
              "{\"Id\":0,\"Identity\":\"\",\"Title\":\"\",\"Text\":\"One\\ntwo\",\"Translate\":\"\","
              "\"AudioFile\":\"\",\"PhoneticFile\":\"\",\"SyncopateFile\":\"\",\"WordCount\":0,"
              "\"PassageType\":\"必修内容\",\"TextTranselate\":\"\",\"Classify\":\"\"}");
    EXPECT_EQ(passage.Text, "One\r\n  two\n");

    TQuestion question;
    question.Option = "A\\B\\C";
    EXPECT_EQ(JsonToText(question.ToJSON()),
              "{\"Id\":0,\"Types\":\"\",\"Text\":\"\",\"Option\":\"A###B###C\",\"Key\":\"\"}");
    EXPECT_EQ(JsonToText(TKnowledge{7, "t", "x"}.ToJSON()), "{\"Id\":7,\"Title\":\"t\",\"Text\":\"x\"}");
    EXPECT_EQ(JsonToText(TVirtualTitle{1, 50, "n", "/p"}.ToJSON()), "{\"Id\":1,\"Score\":50,\"Name\":\"n\",\"Path\":\"\\/p\"}");
    EXPECT_EQ(JsonToText(TUnitSummaryInfo{1, 2, 3, 4, 5}.ToJSON()),
              "{\"WordCount\":1,\"PassageCount\":2,\"ChoiceQuestionCount\":3,\"FillQuestionCount\":4,"
              "\"KnowledgeCount\":5}");
    EXPECT_EQ(JsonToText(TWordList(false).ToJSON()), "[]");
}

// The callback is asked again while the stored choice is blank, and the first complete one is kept
// for good. Two blank answers cost two calls; then "甲\\乙" is stored, and the later "other" answer
// is never fetched, so the count ends at three.
TEST(ContentRecords, WordChoiceIsCachedOnceCompleteAndAskedAgainWhileBlank) {
    TWord word;
    int calls = 0;
    std::string next;
    word.OnGetWordTranslateSelect = [&](TWord&) {
        ++calls;
        auto choice = std::make_unique<TWordTranslateSelect>();
        choice->Selecting = next;
        choice->Selectingkey = next.empty() ? "" : "1";
        return choice;
    };
    word.GetWordTranslateSelect();
    word.GetWordTranslateSelect();
    EXPECT_EQ(calls, 2);
    next = "甲\\乙";
    EXPECT_EQ(word.GetWordTranslateSelect().Selecting, "甲\\乙");
    next = "other";
    EXPECT_EQ(word.GetWordTranslateSelect().Selecting, "甲\\乙");
    EXPECT_EQ(calls, 3);

    TWord failing;
    // A word starts with a choice object already in place. A callback that throws leaves that
    // object as it was, so the value written here is what the call returns.
    failing.WordTranslateSelect->Selectingkey = "kept";
    failing.OnGetWordTranslateSelect = [](TWord&) -> std::unique_ptr<TWordTranslateSelect> {
        throw std::runtime_error("boom");
    };
    EXPECT_EQ(failing.GetWordTranslateSelect().Selectingkey, "kept");
}

// IndexOfFirstRequired gives the position of the first passage typed 必修内容, here 2 rather than the
// duplicate at 3, and -1 for an empty list.
TEST(ContentRecords, CompulsoryPassageAndUnitHeadClone) {
    TPassageList passages;
    EXPECT_EQ(passages.IndexOfFirstRequired(), -1);
    for (const char* type : {"课外阅读", "拓展内容", "必修内容", "必修内容"}) {
        auto* passage = new TPassage();
        passage->PassageType = type;
        passages.Add(passage);
    }
    EXPECT_EQ(passages.IndexOfFirstRequired(), 2);

    TUnitHead head{7, "Unit1", "Unit 1", "Title", 1, "标题"};
    std::unique_ptr<TUnitHead> copy = head.Clone();
    EXPECT_EQ(JsonToText(copy->ToJSON()), JsonToText(head.ToJSON()));
    TUnit unit;
    // A second SetUnitHead replaces the header set before it.
    unit.SetUnitHead(std::move(copy));
    unit.SetUnitHead(head.Clone());
    EXPECT_EQ(unit.UnitHead->Code, "Unit1");
}

}  // namespace
