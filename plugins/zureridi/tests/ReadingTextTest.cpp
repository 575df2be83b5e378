// The passage's display text, the map from the engine's word numbers to display positions,
// and the engine's reference text.
#include <gtest/gtest.h>

#include "plugins/zureridi/tests/ZureridiTestSupport.h"
#include "plugins/zureridi/uFrmNull.h"
#include "plugins/zureridi/uZureridiController.h"

using namespace zureriditest;

namespace {

// Each test gets a fresh temporary folder holding a log, a model whose content and script files
// live in that folder, and a controller whose script calls are recorded in calls as "name=value".
// The members are declared in the order they need: folder before log, and handoff before
// controller.
class ReadingText : public ::testing::Test {
protected:
    ReadingText() : folder(talvic::testing::MakeTempFolder("zureridi_text")), log(folder) {
        controller.Model = &model;
        model.ContentFile = folder + "/passage.json";
        model.ScriptFile = folder + "/passage.txt";
        // A usable script is written up front. Without a script file, StartGame logs a missing
        // evaluation script and sends an empty text, as the last row of
        // UnusablePassageFilesSendAnEmptyTextAndSayWhy shows.
        WriteFile(model.ScriptFile, "[content]\r\nA passage.\r\n[keywords]\r\n");
        // The handler returns true for every call and only records it, so tests can compare the
        // exact names and values sent.
        controller.OnCallScript = [this](std::u16string_view name, std::u16string_view value) {
            calls.push_back(fixture::Narrow(name) + "=" + fixture::Narrow(value));
            return true;
        };
    }
    // Removes the folder with the content, script and log files, so no file carries over to
    // another test.
    ~ReadingText() override { std::filesystem::remove_all(folder); }

    // Writes the sentences as the content file, then returns the display text that
    // ParseReadingText builds from it.
    std::string Parse(const std::vector<TSentence>& sentences) {
        WriteFile(model.ContentFile, PassageJson(sentences));
        return controller.ParseReadingText(model.ContentFile);
    }

    std::string folder;
    TLogFile log;
    TReadingModel model;
    TFrmNull handoff;
    TZureridiController controller{handoff};
    std::vector<std::string> calls;
};

// One sentence of n words "w1".."wn", each counted.
TSentence Words(int n) {
    TSentence sentence;
    for (int i = 1; i <= n; ++i) sentence.push_back({"w" + std::to_string(i), "w" + std::to_string(i)});
    return sentence;
}

// For a count of zero or less the loop never runs, and the result is empty.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

// The table pins the copy count to word-count bands: under 40 words gives 3 copies, 40 to 59 gives
// 2, and 60 or more gives 1. For example, 39 words gives 117 display items numbered 0 to 116.
TEST_F(ReadingText, ShortPassagesAreTakenSeveralTimes) {
    struct Row {
        int words, copies;
    };
    for (Row row : {Row{1, 3}, Row{39, 3}, Row{40, 2}, Row{59, 2}, Row{60, 1}, Row{75, 1}}) {
        std::string once;
        for (int i = 1; i <= row.words; ++i) once += "w" + std::to_string(i) + " ";
        // Each word is followed by a space, the last one included, so the expected display text
        // ends in a space.
        EXPECT_EQ(Parse({Words(row.words)}), Repeated(once, row.copies)) << row.words;
        EXPECT_EQ(controller.RepeatCount, row.copies) << row.words;
        ASSERT_EQ(controller.WordIndexList.size(), size_t(row.words * row.copies)) << row.words;
        // The copies' numbers run on as the engine counts the repeated words.
        for (int i = 0; i < row.words * row.copies; ++i) EXPECT_EQ(controller.WordIndexList[i], i) << row.words;
    }
}

TEST_F(ReadingText, PhrasesShownAndCounted) {
    // "mor ning" is shown without its space; "|" "|" "。" is a break that is neither shown nor
    // counted; a "</font>" phrase is not shown but counts when its PY does; punctuation is shown
    // and not counted; a "|" followed by one phrase only is shown.
    const std::string text = Parse({
        {{"Good", "good"}, {"mor ning", "morning"}, {"|", ""}, {"|", ""}, {"。", ""},
         {"<font color=red>Mr</FONT>", " mr "}, {",", " "}, {"Li", "li"}, {"", "ok"}},
        {{"|", ""}, {"Bye", "bye"}},
    });
    EXPECT_EQ(text, Repeated("Good morning , Li | Bye ", 3));
    // Good 0, morning 1, Mr 2 (hidden), "," and Li 3, the empty phrase 4 (counted, not shown),
    // "|" and Bye 5; six words per copy.
    const std::vector<int32_t> once = {0, 1, 3, 3, 5, 5};
    // Each copy shifts the per-copy numbers by six. The second copy's Good is 6 and its Bye is 11;
    // the third copy runs 12 to 17.
    std::vector<int32_t> expected;
    for (int copy = 0; copy < 3; ++copy)
        for (int32_t n : once) expected.push_back(n + copy * 6);
    EXPECT_EQ(controller.WordIndexList, expected);
}

// {0, 1, 1, 2} means word 1 is carried by display items 1 and 2.
TEST_F(ReadingText, DisplayPositionOfAWordNumber) {
    controller.WordIndexList = {0, 1, 1, 2};
    EXPECT_EQ(controller.FindDisplayIndex(1), 2);  // the word itself ends the run
    EXPECT_EQ(controller.FindDisplayIndex(0), 0);
    EXPECT_EQ(controller.FindDisplayIndex(2), 3);
    // An unknown word gives 0, the same answer as word 0.
    EXPECT_EQ(controller.FindDisplayIndex(7), 0);  // carried by no display item
}

TEST_F(ReadingText, RepeatedNumbersFollowTheWordsOfEachCopy) {
    // Ending on a word: each copy runs on from the last entry plus one.
    controller.WordIndexList = {0, 1, 1, 2};
    // Each later copy is the first shifted by three more: {3, 4, 4, 5}, then {6, 7, 7, 8}.
    controller.RepeatWordIndexes(3, 3);
    EXPECT_EQ(controller.WordIndexList, (std::vector<int32_t>{0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8}));
    // A count of one adds nothing, so the list keeps its twelve entries.
    controller.RepeatWordIndexes(1, 3);
    EXPECT_EQ(controller.WordIndexList.size(), 12u);

    // Ending on a full stop, whose entry is already the next word's number: the second copy's
    // first word is its "Hi", not the first copy's full stop.
    EXPECT_EQ(Parse({{{"Hi", "hi"}, {",", ""}, {"there", "there"}, {".", ""}}}), Repeated("Hi , there . ", 3));
    // One copy is {0, 1, 1, 2}: Hi is 0, "," and there are 1, and "." is 2. The second copy's Hi
    // is also 2, so each copy shifts by two, not three.
    EXPECT_EQ(controller.WordIndexList, (std::vector<int32_t>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6}));
    // Word 2 is carried by item 3 (the first full stop) and item 4 (the second Hi); the later one
    // is returned.
    EXPECT_EQ(controller.FindDisplayIndex(2), 4);
    EXPECT_EQ(controller.FindDisplayIndex(3), 6);
    // Word 5 sits on items 9 and 10; 10 is returned.
    EXPECT_EQ(controller.FindDisplayIndex(5), 10);
}

// The file starts with a UTF-8 byte order mark, and one phrase holds an escaped newline. The
// expected call shows the mark skipped, the newline shown as a space, and the display text's
// trailing space dropped. Four words is under 40, so there are three copies.
TEST_F(ReadingText, ReceiveTextIsTrimmedAndFlat) {
    WriteFile(model.ContentFile, "\xEF\xBB\xBF" + PassageJson({{{"Hello", "hello"}, {",", ""}, {"world", "world"}},
                                                                {{"Line\\nbreak", "x"}}}));
    controller.StartGame();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "ReceiveText=Hello , world Line break Hello , world Line break Hello , world Line break");
}

// Sentences without phrases are not an error: the text is empty and the list is empty. Zero words
// falls in the under-40 band, so RepeatCount is 3.
TEST_F(ReadingText, PassageWithoutPhrasesSendsAnEmptyText) {
    WriteFile(model.ContentFile, PassageJson({{}, {}}));
    controller.StartGame();
    EXPECT_EQ(calls, std::vector<std::string>{"ReceiveText="});
    EXPECT_TRUE(controller.WordIndexList.empty());
    EXPECT_EQ(controller.RepeatCount, 3);
}

TEST_F(ReadingText, UnusablePassageFilesSendAnEmptyTextAndSayWhy) {
    struct Row {
        const char* name;
        const char* content;  // nullptr: no content file
        bool script;
        const char* why;
    };
    const Row rows[] = {
        {"no content file", nullptr, true, "the file is missing"},
        {"not UTF-8", "{\"Sentences\":[{\"Phrases\":[{\"PT\":\"\xC3\",\"PY\":\"a\"}]}]}", true, "no UTF-8 text"},
        {"not JSON", "Sentences: none", true, "not JSON"},
        {"no sentences", "{\"Sentence\":[]}", true, "lacks the array \"Sentences\""},
        {"sentences not a list", "{\"Sentences\":{}}", true, "lacks the array \"Sentences\""},
        {"no phrases", "{\"Sentences\":[{\"Words\":[]}]}", true, "lacks the array \"Phrases\""},
        {"phrase without PT", "{\"Sentences\":[{\"Phrases\":[{\"PY\":\"a\"}]}]}", true, "lacks \"PT\""},
        {"phrase without PY", "{\"Sentences\":[{\"Phrases\":[{\"PT\":\"a\"}]}]}", true, "lacks \"PY\""},
        {"PT not text", "{\"Sentences\":[{\"Phrases\":[{\"PT\":[1],\"PY\":\"a\"}]}]}", true, "not text"},
        {"no script", "{\"Sentences\":[{\"Phrases\":[{\"PT\":\"a\",\"PY\":\"a\"}]}]}", false, "evaluation script"},
    };
    for (const Row& row : rows) {
        // Both files are removed first so that no row sees a file written for an earlier row.
        std::filesystem::remove(model.ContentFile);
        std::filesystem::remove(model.ScriptFile);
        if (row.content) WriteFile(model.ContentFile, row.content);
        if (row.script) WriteFile(model.ScriptFile, "[content]\r\na\r\n");
        calls.clear();
        // Reading the log here discards earlier lines, so only this row's StartGame output is
        // checked.
        log.NewMessages();
        controller.StartGame();
        EXPECT_EQ(calls, std::vector<std::string>{"ReceiveText="}) << row.name;
        EXPECT_TRUE(controller.WordIndexList.empty()) << row.name;
        // A failure leaves RepeatCount at 1, unlike the 3 of an empty but valid passage.
        EXPECT_EQ(controller.RepeatCount, 1) << row.name;
        const std::vector<std::string> lines = log.NewMessages();
        ASSERT_EQ(lines.size(), 1u) << row.name;
        EXPECT_NE(lines[0].find(row.why), std::string::npos) << row.name << ": " << lines[0];
    }
}

// Worked example from the first row: the content lines A and B with a count of 3 give two extra
// lines "AB" inserted after "[content]", ahead of the original lines. The rows also show that
// lines end in CRLF afterwards, whatever ending they had.
TEST_F(ReadingText, ReferenceTextRepeatsTheContent) {
    struct Row {
        const char* name;
        std::string script;
        int repeat;
        std::string expected;
    };
    const Row rows[] = {
        {"three readings", "[content]\r\nA\r\nB\r\n[keywords]\r\nK\r\n", 3,
         "[content]\r\nAB\r\nAB\r\nA\r\nB\r\n[keywords]\r\nK\r\n"},
        {"markers in any case, LF lines", "T\n[Content]\nA\n[KEYWORDS]\n", 2, "T\r\n[Content]\r\nA\r\nA\r\n[KEYWORDS]\r\n"},
        {"no keywords", "[content]\r\nA\r\nB", 3, "[content]\r\n\r\n\r\nA\r\nB\r\n"},
        {"no content line", "A\r\n[keywords]\r\n", 2, "A\r\nA\r\n[keywords]\r\n"},
        {"read once", "[content]\rA\r[keywords]\r", 1, "[content]\r\nA\r\n[keywords]\r\n"},
        {"marker must be the whole line", "[content] \r\nA\r\n[keywords]\r\n", 2,
         "[content] A\r\n[content] \r\nA\r\n[keywords]\r\n"},
    };
    for (const Row& row : rows) {
        WriteFile(model.ScriptFile, row.script);
        // RepeatCount is set directly, so no passage has to be parsed.
        controller.RepeatCount = row.repeat;
        // Starting from "before" shows the text is replaced on success and left alone on failure.
        std::string text = "before";
        ASSERT_TRUE(controller.BuildEvalText(text)) << row.name;
        EXPECT_EQ(text, row.expected) << row.name;
    }
    // With the script file gone, BuildEvalText returns false and does not touch the text.
    std::filesystem::remove(model.ScriptFile);
    std::string text = "before";
    EXPECT_FALSE(controller.BuildEvalText(text));
    EXPECT_EQ(text, "before");
}
