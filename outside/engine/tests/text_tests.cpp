/*
 * Checks the text side of the engine through table-driven cases: which part of an evaluation
 * script is read aloud, which part holds the words to compare, how text splits into words, and how
 * the lexicon pronounces words. Each row runs under SCOPED_TRACE, so a failure names the row it
 * came from. The lexicon tests write a small dictionary to a temporary file, load it, and compare
 * the pronunciations they get back, as lists of phone strings.
 */
#include "outside/engine/ksv_lexicon.h"
#include "outside/engine/ksv_text.h"

#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using Words = std::vector<std::string>;

TEST(ReferenceText, TakesTheReadingSectionOfTheScript) {
    // Lines of the chosen section come back ending in a newline, even when the script's last line
    // had none. A "\r\n" line end is kept. Headers match in any case and with spaces around them.
    // With no header at all, the whole script is the section. A bracketed word inside a line is
    // text, not a header.
    struct Row { const char* name; std::string script; bool word_reading; std::string section; } rows[] = {
        {"content to keywords", "[title]\r\nT\r\n[content]\r\nA b.\r\nC\r\n[keywords]\r\nK\r\n", false, "A b.\r\nC\r\n"},
        {"any case, padded", "[CONTENT] \r\nA\r\n [Keywords]\r\nK", false, "A\r\n"},
        {"no keywords line", "[content]\nA\nB", false, "A\nB\n"},
        {"no section line", "A\nB", false, "A\nB\n"},
        {"repeated content lines kept", "[content]\nAB\nA\nB\n[keywords]\n", false, "AB\nA\nB\n"},
        {"word paper", "[word]\nbook\npen\n\n[keywords]\n[vocabulary]\nbook/x/", true, "book\npen\n\n"},
        {"a bracket word inside is text", "[content]\nsay [content] now\n[keywords]", false, "say [content] now\n"},
        {"word paper with words to compare", "[word]\nbook\n\n[keywords]\n[vocabulary]\nbook/x/\n[compare]\npen", true,
         "book\n\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ksv::ReadingSection(row.script, row.word_reading), row.section);
    }
}

TEST(ReferenceText, TakesTheWordsToCompareUpToTheNextSection) {
    // Unlike the reading section, "\r\n" comes back as "\n". Without a [compare] header the
    // section is empty.
    struct Row { const char* name; std::string script; std::string section; } rows[] = {
        {"after the word paper", "[word]\r\nbook\r\n[keywords]\r\n[vocabulary]\r\nbook/x/\r\n[compare]\r\npen\r\nruler", "pen\nruler\n"},
        {"any case, up to the next section", "[Compare] \npen\n[keywords]\nK", "pen\n"},
        {"none", "[word]\nbook\n[keywords]\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ksv::CompareSection(row.script), row.section);
    }
}

TEST(ReferenceText, SplitsWordsAtPunctuationKeepingInnerApostrophesAndHyphens) {
    // Words are lowercased and cut at punctuation. Apostrophes and hyphens survive only between
    // letters, so quotes and a trailing "-" drop away. Digits count as words. The multibyte
    // characters in the fourth row give no words.
    struct Row { const char* text; Words words; } rows[] = {
        {"Tom is a student.He likes it!", {"tom", "is", "a", "student", "he", "likes", "it"}},
        {"Don't stop-and-go 'now' -- ok-", {"don't", "stop-and-go", "now", "ok"}},
        {"\"Hello,\" said Ann; 3 cats", {"hello", "said", "ann", "3", "cats"}},
        {"\xE4\xBD\xA0\xE5\xA5\xBD, Li Ming\xE3\x80\x82", {"li", "ming"}},
        {"... , !", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ksv::SplitWords(row.text), row.words);
    }
}

TEST(Lexicon, PronouncesKnownWordsWithAlternatesAndPutsTogetherUnknownOnes) {
    // The process id keeps the file name apart from other test processes running at the same time.
    const std::string path = ::testing::TempDir() + "ksv_lexicon_test_" + std::to_string(getpid()) + ".dict";
    std::ofstream(path) << "the DH AH\nthe(2) DH IY\nwell W EH L\nknown N OW N\none W AH N\nzero Z IH R OW\n";
    ksv::Lexicon lexicon;
    ASSERT_TRUE(lexicon.Load(path));
    // The file is removed before any lookup, so the loaded lexicon answers from memory.
    std::remove(path.c_str());
    // The rows cover the two entries for "the" in file order, a hyphenated word joined from its
    // parts, a number spelled out through the dictionary's words for its digits, and unknown words
    // put together from their spelling.
    struct Row { const char* word; Words prons; } rows[] = {
        {"the", {"DH AH", "DH IY"}},
        {"well-known", {"W EH L N OW N"}},
        {"10", {"W AH N Z IH R OW"}},
        {"zoo", {"Z AA"}},
        {"xbox", {"K S B AA K S"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(lexicon.Pronounce(row.word), row.prons);
    }
    EXPECT_FALSE(ksv::Lexicon().Load("/nonexistent/dictionary"));
}

TEST(Lexicon, GivesEachAHTheFullVowelInAVariantOfItsOwn) {
    // Each AH in turn becomes AA in one new variant, placed after the pronunciation it came from.
    // A pronunciation without AH adds nothing.
    struct Row { Words prons, expected; } rows[] = {
        {{"L AH V"}, {"L AH V", "L AA V"}},
        {{"AH B AH V"}, {"AH B AH V", "AA B AH V", "AH B AA V"}},
        // A variant the dictionary already has comes once, in the dictionary's place.
        {{"W AA Z", "W AH Z"}, {"W AA Z", "W AH Z"}},
        {{"B UH K", "HH AW S"}, {"B UH K", "HH AW S"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prons.front());
        EXPECT_EQ(ksv::Lexicon::WithFullVowels(row.prons), row.expected);
    }
}

TEST(Lexicon, KeepsTheDictionaryOrderOfAlternatesThatComeAfterLaterWords) {
    const std::string path = ::testing::TempDir() + "ksv_lexicon_order_" + std::to_string(getpid()) + ".dict";
    // "a(2)" and "a(3)" follow words that sort after "a"; "aa" and "'em" come after them all.
    std::ofstream(path) << "a AH\na's EY Z\na(2) EY\nab AE B\na(3) AE\nb B IY\naa AA\nb(2) B AH\n'em EH M\n";
    ksv::Lexicon lexicon;
    ASSERT_TRUE(lexicon.Load(path));
    struct Row { const char* word; Words prons; } rows[] = {
        {"a", {"AH", "EY", "AE"}},
        {"a's", {"EY Z"}},
        {"ab", {"AE B"}},
        {"aa", {"AA"}},
        {"b", {"B IY", "B AH"}},
        {"'em", {"EH M"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(lexicon.Pronounce(row.word), row.prons);
    }
    // Phones gives each distinct phone of the dictionary once, sorted.
    EXPECT_EQ(lexicon.Phones(), (Words{"AA", "AE", "AH", "B", "EH", "EY", "IY", "M", "Z"}));
    // An empty dictionary file must fail to load.
    std::ofstream(path, std::ios::trunc).flush();
    EXPECT_FALSE(ksv::Lexicon().Load(path));
    std::remove(path.c_str());
}

}  // namespace
