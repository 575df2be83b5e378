/*
 * These tests check TDataManager against a per-test copy of the demo installation prepared by
 * ContentFixture. The manager loads grades and theme lists when it is built, then fills
 * publishers, books, a unit and the word list as SetGradeIndex, SetPublisherIndex, SetBookIndex
 * and SetUnitIndex are called in that order. Tests edit the copied databases through Exec before
 * building the manager, because the data is read at construction or selection time. Failures are
 * checked either as thrown exceptions or as the error lines returned by Errors(). WordChoiceTest
 * rebuilds the word table to exercise the random translation choice.
 */
#include "app/content/uDataOperate.h"

#include "shared/foundation/uCommonFunction.h"
#include "shared/foundation/uGlobvar.h"
#include "app/content/tests/ContentFixture.h"

#include <gmock/gmock.h>

#include <set>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class DataManagerTest : public ContentFixture {
protected:
    // Selects grade 0, publisher 0, the book and the unit by position.
    void SelectUnit(TDataManager& manager, int book, int unit) {
        // The calls must come in this order, because each selection fills the list the next one
        // indexes.
        manager.SetGradeIndex(0);
        manager.SetPublisherIndex(0);
        manager.SetBookIndex(book);
        manager.SetUnitIndex(unit);
    }
};

// A new manager has every index at -1 and no book list, unit or word list. Only the grades and the
// theme lists of characters and titles are loaded.
TEST_F(DataManagerTest, FreshManagerHoldsGradesAndThemeOnly) {
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    EXPECT_EQ(manager.GradeIndex, -1);
    EXPECT_EQ(manager.PublisherIndex, -1);
    EXPECT_EQ(manager.BookIndex, -1);
    EXPECT_EQ(manager.UnitIndex, -1);
    EXPECT_FALSE(manager.BookList);
    EXPECT_FALSE(manager.CurrentUnit);
    EXPECT_FALSE(manager.AllWordList);
    ASSERT_EQ(manager.GradeList.size(), 2u);
    EXPECT_EQ(manager.GradeList[1].Name, "八年级");
    // TextBookDBFile is derived from the layout: TextBookPath plus "/textbook.db3".
    EXPECT_EQ(manager.TextBookDBFile, layout.TextBookPath + "/textbook.db3");

    std::vector<std::string> characters;
    for (TVirtualCharacters* c : *manager.VirtualCharactersList) characters.push_back(c->Name);
    EXPECT_EQ(characters, (std::vector<std::string>{"Lily", "Panda", "Tom"}));
    EXPECT_EQ(manager.VirtualCharactersList->Items(0)->Path, layout.VirtualCharactersPath + "/Lily");
    std::vector<std::string> titles;
    for (TVirtualTitle* t : *manager.VirtualTitleList) titles.push_back(t->Name);
    EXPECT_EQ(titles, (std::vector<std::string>{"新手", "学霸", "达人"}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DataManagerTest, SelectionChainLoadsTheUnitAndFiresEvents) {
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    std::vector<std::string> events;
    manager.OnBookChanged = [&](TBook& book) { events.push_back("book " + book.BookHead.Code); };
    manager.OnUnitChanged = [&](TUnit& unit) { events.push_back("unit " + unit.UnitHead->Code); };

    manager.SetGradeIndex(0);
    ASSERT_EQ(manager.PublisherList.size(), 1u);
    EXPECT_EQ(manager.PublisherList[0].Name, "晨光出版社");
    manager.SetPublisherIndex(0);
    ASSERT_EQ(manager.BookList->Count(), 2);
    EXPECT_EQ(manager.BookList->Items(1)->BookHead.Code, "G7B_CG");
    EXPECT_EQ(manager.BookList->Items(0)->BookHead.CoverPictureFile, layout.TextBookPath + "/G7A_CG/cover.png");

    manager.SetBookIndex(0);
    TBook* book = manager.GetCurrentBook();
    ASSERT_EQ(book->UnitHeadList.Count(), 3);
    EXPECT_EQ(book->UnitHeadList.Items(0)->Title, "My Family");
    EXPECT_EQ(book->UnitHeadList.Items(2)->Title, "");  // equal to the name but for blanks
    EXPECT_EQ(manager.BookDBFile, layout.TextBookPath + "/G7A_CG/book.db3");
    // Selecting a book creates its study-record folder; selecting a unit later creates one for the
    // unit.
    EXPECT_TRUE(fs::is_directory(layout.StudyRecordPath + "/G7A_CG"));
    EXPECT_FALSE(manager.CurrentUnit);

    manager.SetUnitIndex(0);
    ASSERT_TRUE(manager.CurrentUnit);
    TUnitContent& content = manager.CurrentUnit->UnitContent;
    EXPECT_EQ(manager.UnitPath, layout.TextBookPath + "/G7A_CG/Unit1");
    EXPECT_TRUE(fs::is_directory(layout.StudyRecordPath + "/G7A_CG/Unit1"));
    EXPECT_EQ(content.WordList.Count(), 8);
    EXPECT_EQ(content.QuestionList.Count(), 3);
    EXPECT_EQ(content.KnowledgeList.Count(), 2);

    // The unit's own two passages come first, and the outside reading is appended last with Id 0.
    // Its files resolve under OutsideReadingPath/<identity>/ instead of the unit folder.
    ASSERT_EQ(content.PassageList.Count(), 3);
    TPassage* own = content.PassageList.Items(0);
    EXPECT_EQ(own->PassageType, "必修内容");
    EXPECT_EQ(own->SyncopateFile, manager.UnitPath + "/G7A_CG_U1_P1.json");
    EXPECT_TRUE(fs::exists(own->SyncopateFile));
    EXPECT_TRUE(fs::exists(own->PhoneticFile));
    TPassage* outside = content.PassageList.Items(2);
    EXPECT_EQ(outside->Id, 0);
    EXPECT_EQ(outside->PassageType, "课外阅读");
    EXPECT_EQ(outside->SyncopateFile, layout.OutsideReadingPath + "/OR001/OR001.json");
    EXPECT_TRUE(fs::exists(outside->PhoneticFile));
    EXPECT_EQ(content.PassageList.IndexOfFirstRequired(), 0);

    TWord* mother = content.WordList.Items(1);
    EXPECT_EQ(mother->Text, "mother");
    EXPECT_EQ(mother->BaseTranslate, "妈妈");
    EXPECT_EQ(mother->AudioFile, layout.WordAudioPath + "/mother.mp3");
    ASSERT_EQ(mother->WordExampleList.Count(), 1);
    EXPECT_EQ(mother->WordExampleList.Items(0)->AudioFile, layout.WordExamplePath + "/mother/mother_example_1.mp3");
    EXPECT_EQ(mother->WordExampleList.Items(0)->Translate, "我妈妈是一名老师。");

    // The same unit again: the same unit object and the very words of the list of all words.
    TUnit* unit = manager.CurrentUnit.get();
    manager.SetUnitIndex(0);
    EXPECT_EQ(manager.CurrentUnit.get(), unit);
    // content was taken from the unit object before the reselect. Reading it after the switch to
    // Unit3 below relies on the manager refilling that same object in place.
    EXPECT_EQ(content.WordList.Items(1), mother);
    // Unit word lists hold the very TWord pointers of AllWordList, not copies.
    EXPECT_EQ(manager.AllWordList->Items(manager.AllWordList->IndexOfId(mother->Id)), mother);

    manager.SetUnitIndex(2);
    EXPECT_EQ(manager.CurrentUnit->UnitHead->Code, "Unit3");
    EXPECT_EQ(content.PassageList.Count(), 1);
    // Reselecting index 0 fires OnUnitChanged again even though the unit object is reused, so
    // "unit Unit1" appears twice.
    EXPECT_EQ(events, (std::vector<std::string>{"book G7A_CG", "unit Unit1", "unit Unit1", "unit Unit3"}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DataManagerTest, UnitSummaryCountsLinksAlsoOfMissingWords) {
    // Word 999 does not exist in the textbook. The unit load skips it and still shows 8 words, but
    // the summary counts links and reports 9.
    Exec("textbook/G7A_CG/book.db3", {"insert into word (WordId, UnitId) values (999, 101)"});
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    SelectUnit(manager, 0, 0);
    EXPECT_EQ(manager.CurrentUnit->UnitContent.WordList.Count(), 8);
    std::unique_ptr<TUnitSummaryInfo> summary = manager.GetUnitSummaryInfo(1, 101);
    EXPECT_EQ(JsonToText(summary->ToJSON()),
              "{\"WordCount\":9,\"PassageCount\":2,\"ChoiceQuestionCount\":2,\"FillQuestionCount\":1,"
              "\"KnowledgeCount\":2}");
    EXPECT_THROW(manager.GetUnitSummaryInfo(3, 301), EListError);  // book not in the list
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DataManagerTest, MissingTextbookFolderOrDatabaseRaisesResourceErrors) {
    TDirectoryStruct layout = Layout();
    // With only the database file gone, the error is TResNoExistsException naming TextBookDBFile.
    // With the whole folder gone, it names TextBookPath and is caught as TResException.
    fs::remove(layout.TextBookPath + "/textbook.db3");
    try {
        TDataManager manager(&layout);
        FAIL();
    } catch (const TResNoExistsException& e) {
        EXPECT_EQ(std::string(e.what()), "Resource Not Exists TextBookDBFile[" + layout.TextBookPath + "/textbook.db3]");
    }
    fs::remove_all(layout.TextBookPath);
    try {
        TDataManager manager(&layout);
        FAIL();
    } catch (const TResException& e) {
        EXPECT_EQ(std::string(e.what()), "Resource Not Exists TextBookPath[" + layout.TextBookPath + "]");
    }
}

TEST_F(DataManagerTest, MissingThemeGivesEmptyListsWithoutALogLine) {
    fs::remove(root_ / "theme" / "theme.db3");
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    EXPECT_EQ(manager.VirtualCharactersList->Count(), 0);
    EXPECT_EQ(manager.VirtualTitleList->Count(), 0);
    // The missing theme database is not recreated, so loading the theme does not open it in a way
    // that creates the file.
    EXPECT_FALSE(fs::exists(root_ / "theme" / "theme.db3"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DataManagerTest, BadRowsAreLoggedAndSkipped) {
    // BaseTransIndex is a 1-based position into Translate. '2' picks "b". '4' is out of range for
    // three parts, so it is logged and the whole Translate is kept. A blank or non-numeric index
    // gives the first part. Word 104 has two examples but only one translation, so the whole word
    // is dropped.
    Exec("textbook/textbook.db3",
         {"insert into word (Id, Text, Translate, BaseTransIndex, Classify) values (100, 'idx4', 'a\\b\\c', '4', 'X')",
          "insert into word (Id, Text, Translate, BaseTransIndex) values (101, 'idx2', 'a\\b\\c', '2')",
          "insert into word (Id, Text, Translate, BaseTransIndex) values (102, 'blank', 'a\\b\\c', ' ')",
          "insert into word (Id, Text, Translate, BaseTransIndex) values (103, 'junk', 'a\\b\\c', 'x1')",
          "insert into word (Id, Text, Translate, Example, ExampleTranslate) values (104, 'short', 'a', 'e1\\e2', 't1')",
          "insert into word (Id, Text, Translate, Example, ExampleAudio) values (105, 'noex', 'a', 'e1', 'plain.mp3')"});
    // Rebuilding VirtualTitle without a Name column makes the whole title list load fail into an
    // empty list with one logged error.
    Exec("theme/theme.db3", {"create table t (Id INTEGER, Score INTEGER)", "insert into t select Id, Score from VirtualTitle",
                             "drop table VirtualTitle",
                             "alter table t rename to VirtualTitle"});
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    TWordList* all = manager.GetAllWordList();

    auto word = [&](int32_t id) -> TWord* {
        int index = all->IndexOfId(id);
        return index < 0 ? nullptr : all->Items(index);
    };
    ASSERT_TRUE(word(100));
    EXPECT_EQ(word(100)->BaseTranslate, "a\\b\\c");
    EXPECT_EQ(word(101)->BaseTranslate, "b");
    EXPECT_EQ(word(102)->BaseTranslate, "a");
    EXPECT_EQ(word(103)->BaseTranslate, "a");
    EXPECT_FALSE(word(104));
    ASSERT_TRUE(word(105));
    // When ExampleAudio holds only a file name, the joined path has an empty segment, giving "//"
    // before the name.
    EXPECT_EQ(word(105)->WordExampleList.Items(0)->AudioFile, layout.WordExamplePath + "//plain.mp3");
    // The demo's 63 words plus five of the six inserted rows; word 104 is the one left out.
    EXPECT_EQ(all->Count(), 63 + 5);
    EXPECT_EQ(manager.VirtualTitleList->Count(), 0);

    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], "TDataManager.GetVirtualTitleList Error[Field not found in dataset: Name]");
    EXPECT_EQ(errors[3], "TDataManager.GetAllWordList BaseTranslate Error Word[idx4] Error[List index out of bounds (3)]");
    EXPECT_EQ(errors[4], "TDataManager.GetAllWordList Word[short] Error[List index out of bounds (1)]");
}

TEST_F(DataManagerTest, FailuresWhileSelectingAreLoggedAndTheEventStillFires) {
    // Moving G7B's units to book 99 leaves that book with no units. Dropping Knowledge breaks only
    // that one query for G7A.
    Exec("textbook/G7B_CG/book.db3", {"update Unit set BookId = 99"});
    Exec("textbook/G7A_CG/book.db3", {"drop table Knowledge"});
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    int bookEvents = 0, unitEvents = 0;
    manager.OnBookChanged = [&](TBook&) { ++bookEvents; };
    manager.OnUnitChanged = [&](TUnit&) { ++unitEvents; };
    manager.SetGradeIndex(0);
    manager.SetPublisherIndex(0);

    manager.SetBookIndex(1);  // a book without units
    EXPECT_EQ(manager.GetCurrentBook()->UnitHeadList.Count(), 0);
    EXPECT_EQ(manager.BookPath, layout.TextBookPath + "/G7B_CG");
    // A book with no units gets no study-record folder, yet OnBookChanged still fires once.
    EXPECT_FALSE(fs::exists(layout.StudyRecordPath + "/G7B_CG"));
    EXPECT_EQ(bookEvents, 1);

    manager.SetBookIndex(0);
    manager.SetUnitIndex(5);  // outside the unit list: no unit was current, none is made
    EXPECT_EQ(unitEvents, 0);
    EXPECT_EQ(manager.CurrentUnit, nullptr);
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "TDataManager.SetUnitIndex Error[List index out of bounds (5)]");
    // One out-of-range index produces two log lines, one from the load and one from creating the
    // unit folder with an empty path. No Unit6 folder appears.
    EXPECT_EQ(errors[1], "TDataManager.SetUnitIndex Create UnitPath[] Fail Error[List index out of bounds (5)]");
    EXPECT_FALSE(fs::exists(layout.StudyRecordPath + "/G7A_CG/Unit6"));

    manager.SetUnitIndex(0);  // the knowledge table is gone: a failed query reads as no rows
    EXPECT_EQ(unitEvents, 1);
    EXPECT_EQ(manager.CurrentUnit->UnitContent.KnowledgeList.Count(), 0);
    EXPECT_EQ(manager.CurrentUnit->UnitContent.QuestionList.Count(), 3);
    errors = Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_THAT(errors[2], HasSubstr("TDataManager.GetKnowledgeList SQLiteDB Execute Fail Error[Could not prepare SQL "
                                     "statement."));
    // Unit Id 101 is the first unit of G7A, the one selected at index 0.
    EXPECT_THAT(errors[2], HasSubstr("SQL[ select * from Knowledge where UnitId = 101 ]"));

    EXPECT_THROW(manager.SetBookIndex(7), EListError);
    // The requested index is kept even though the call threw.
    EXPECT_EQ(manager.BookIndex, 7);
}

// The unit's loaders share a connection: it must be gone by the time the unit is announced,
// also when a loader ended the load, so that nothing keeps the book file locked.
TEST_F(DataManagerTest, UnitLoadLeavesTheBookDatabaseFree) {
    const std::string bookFile = (root_ / "textbook/G7A_CG/book.db3").string();
    // A second connection tries to take an exclusive lock. ESQLiteException means another
    // connection still holds the book file open.
    auto canLockExclusively = [&] {
        TSQLiteDatabase other(bookFile);
        try {
            other.ExecSQL("BEGIN EXCLUSIVE");
            other.ExecSQL("COMMIT");
            return true;
        } catch (const ESQLiteException&) {
            return false;
        }
    };
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    std::vector<std::string> seen;
    manager.OnUnitChanged = [&](TUnit& unit) {
        seen.push_back(unit.UnitHead->Code + (canLockExclusively() ? " free" : " locked"));
    };
    SelectUnit(manager, 0, 0);
    Exec("textbook/G7A_CG/book.db3", {"alter table passage rename column WordCount to Words"});
    manager.SetUnitIndex(2);  // its passage now breaks the load
    // Unit3's event fires even though its load failed, and the file is already free at that
    // moment.
    EXPECT_EQ(seen, (std::vector<std::string>{"Unit1 free", "Unit3 free"}));
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "TDataManager.SetUnitIndex Error[Field not found in dataset: WordCount]");
    EXPECT_TRUE(canLockExclusively());
}

TEST_F(DataManagerTest, SelectionsOutsideTheListsLoadNothing) {
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    EXPECT_THROW(manager.SetBookIndex(0), EListError);  // no book list yet
    // Grade -1 empties the publisher list. Publisher 0 of that empty list then yields an empty
    // book list instead of an exception.
    manager.SetGradeIndex(-1);
    EXPECT_TRUE(manager.PublisherList.empty());
    manager.SetPublisherIndex(0);
    EXPECT_EQ(manager.BookList->Count(), 0);
    EXPECT_EQ(manager.GetCurrentGrade().Id, 0);
    // IndexOfGrade maps a grade Id to its list position: Id 2 is at position 1, and an unknown Id
    // gives -1.
    EXPECT_EQ(manager.IndexOfGrade(2), 1);
    EXPECT_EQ(manager.IndexOfGrade(42), -1);
    manager.SetUnitIndex(0);
    // The failing selections above are logged rather than thrown, leaving two error lines.
    EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(DataManagerTest, HostileContentTextsAreReadAndRenderedUnchanged) {
    // The text mixes a single quote, a statement separator, a comment marker, a backslash, double
    // quotes and markup. SqlText quotes it for the update.
    const char* hostile = "O'Brien '; drop table word; -- \\ \"中文\" </script>";
    {
        TSQLiteDatabase db((root_ / "textbook/G7A_CG/book.db3").string());
        db.ExecSQL(std::string("update Unit set Title = ") + SqlText(hostile) + " where Id = 101");
        db.ExecSQL(std::string("update question set text = ") + SqlText(hostile) + " where UnitId = 101");
    }
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    SelectUnit(manager, 0, 0);
    EXPECT_EQ(manager.CurrentUnit->UnitHead->Title, hostile);
    TQuestion* question = manager.CurrentUnit->UnitContent.QuestionList.Items(0);
    EXPECT_EQ(question->Text, hostile);
    EXPECT_EQ(JsonParse(JsonToText(question->ToJSON()))["Text"], hostile);
    // The word table still holds all 63 demo rows after the quoted text was stored and read back.
    EXPECT_EQ(manager.AllWordList->Count(), 63);
}

// The walk covers every grade, publisher, book and unit in the demo, ten units in all. Each unit
// is checked for words, a required first passage, knowledge, two choice questions and one fill
// question. Each passage's reading JSON must have Phrases carrying PT and PY, and each phonetic
// script must have CRLF-framed section headers.
TEST_F(DataManagerTest, EveryDemoUnitCarriesCompleteContent) {
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    int units = 0;
    for (int32_t grade = 0; grade < static_cast<int32_t>(manager.GradeList.size()); ++grade) {
        manager.SetGradeIndex(grade);
        for (int32_t publisher = 0; publisher < static_cast<int32_t>(manager.PublisherList.size()); ++publisher) {
            manager.SetPublisherIndex(publisher);
            for (int32_t book = 0; book < manager.BookList->Count(); ++book) {
                manager.SetBookIndex(book);
                EXPECT_TRUE(fs::exists(manager.GetCurrentBook()->BookHead.CoverPictureFile));
                for (int32_t unit = 0; unit < manager.GetCurrentBook()->UnitHeadList.Count(); ++unit) {
                    manager.SetUnitIndex(unit);
                    ++units;
                    const TUnitContent& content = manager.CurrentUnit->UnitContent;
                    const std::string where = manager.UnitPath;
                    EXPECT_GE(content.WordList.Count(), 6) << where;
                    EXPECT_EQ(content.PassageList.IndexOfFirstRequired(), 0) << where;
                    EXPECT_GE(content.KnowledgeList.Count(), 1) << where;
                    std::unique_ptr<TUnitSummaryInfo> summary =
                        manager.GetUnitSummaryInfo(manager.GetCurrentBook()->Id, manager.CurrentUnit->UnitHead->Id);
                    EXPECT_EQ(summary->ChoiceQuestionCount, 2) << where;
                    EXPECT_EQ(summary->FillQuestionCount, 1) << where;
                    for (TPassage* passage : content.PassageList) {
                        TJsonValue reading = JsonParse(ReadUtf8TextFile(passage->SyncopateFile, false));
                        ASSERT_TRUE(reading.contains("Sentences")) << passage->SyncopateFile;
                        for (const TJsonValue& sentence : reading["Sentences"])
                            for (const TJsonValue& phrase : sentence["Phrases"])
                                EXPECT_TRUE(phrase.contains("PT") && phrase.contains("PY"));
                        std::string script = ReadUtf8TextFile(passage->PhoneticFile, false);
                        EXPECT_NE(script.find("\r\n[content]\r\n"), std::string::npos) << passage->PhoneticFile;
                        EXPECT_NE(script.find("\r\n[keywords]"), std::string::npos) << passage->PhoneticFile;
                    }
                    for (TWord* word : content.WordList) {
                        TJsonValue json = word->ToJSON();
                        // Rendering a word to JSON draws its translation choice, so every demo
                        // word must have enough meanings to draw from.
                        EXPECT_FALSE(json["WordTranslateSelect"]["Selecting"].get<std::string>().empty()) << word->Text;
                    }
                }
            }
        }
    }
    EXPECT_EQ(units, 10);
    EXPECT_TRUE(Errors().empty());
}

// Word translation choice on a textbook of small classification pools.
class WordChoiceTest : public DataManagerTest {
protected:
    void SetUp() override {
        DataManagerTest::SetUp();
        // Classify is read as levels split by a backslash: 'A\B' has level 1 A and level 2 B. The
        // level-2 pool B holds only w1 and w2.
        Exec("textbook/textbook.db3",
             {"delete from word",
              // level-2 pool too small, level-1 pool "A" has three other meanings
              "insert into word (Id, Text, Translate, Classify) values (1, 'w1', '甲', 'A\\B')",
              "insert into word (Id, Text, Translate, Classify) values (2, 'w2', '乙', 'A\\B')",
              "insert into word (Id, Text, Translate, Classify) values (3, 'w3', '丙', 'A\\C')",
              "insert into word (Id, Text, Translate, Classify) values (4, 'w4', '丁', 'A\\D')",
              // the fallback pool of two words
              "insert into word (Id, Text, Translate, Classify) values (5, 'o1', '一', '其它\\')",
              "insert into word (Id, Text, Translate, Classify) values (6, 'o2', '二', '其它\\')",
              // a pool without enough other meanings
              "insert into word (Id, Text, Translate, Classify) values (7, 's1', '同', 'S\\T')",
              "insert into word (Id, Text, Translate, Classify) values (8, 's2', '同', 'S\\T')",
              "insert into word (Id, Text, Translate, Classify) values (9, 's3', '异', 'S\\T')",
              "insert into word (Id, Text, Translate, Classify) values (10, 'blank', ' ', 'Z\\Z')"});
    }
    TWord* Word(TDataManager& manager, int32_t id) {
        TWordList* all = manager.GetAllWordList();
        return all->Items(all->IndexOfId(id));
    }
};

// Each draw gives four backslash-separated options. The key is the 1-based position of the word's
// own meaning, and the others come from pool A.
TEST_F(WordChoiceTest, FullChoiceHoldsTheBaseMeaningAtTheKeyAmongThreeOthers) {
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    TWord* word = Word(manager, 1);
    std::set<std::string> keys;
    for (int round = 0; round < 40; ++round) {
        auto choice = manager.GetWordTranslateSelect(*word);
        std::vector<std::string> options;
        std::stringstream in(choice->Selecting);
        for (std::string piece; std::getline(in, piece, '\\');) options.push_back(piece);
        ASSERT_EQ(options.size(), 4u) << choice->Selecting;
        int key = std::stoi(choice->Selectingkey);
        ASSERT_GE(key, 1);
        ASSERT_LE(key, 4);
        keys.insert(choice->Selectingkey);
        EXPECT_EQ(options[static_cast<std::size_t>(key - 1)], "甲");
        EXPECT_EQ(std::set<std::string>(options.begin(), options.end()),
                  (std::set<std::string>{"甲", "乙", "丙", "丁"}));
    }
    // Over 40 draws the key must land in more than one position, so a key fixed at one position
    // fails.
    EXPECT_GT(keys.size(), 1u);

    // Once a word has a choice, every later rendering gives the same one.
    TJsonValue first = word->ToJSON()["WordTranslateSelect"];
    EXPECT_EQ(word->ToJSON()["WordTranslateSelect"], first);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(WordChoiceTest, SmallPoolsGiveFewerOrNoOptions) {
    TDirectoryStruct layout = Layout();
    TDataManager manager(&layout);
    for (int round = 0; round < 10; ++round) {
        // The fallback pool has only one other meaning, so there are two options. The key is 1 or
        // 2, depending on where the word's own meaning lands.
        auto two = manager.GetWordTranslateSelect(*Word(manager, 5));
        EXPECT_TRUE((two->Selecting == "一\\二" && two->Selectingkey == "1") ||
                    (two->Selecting == "二\\一" && two->Selectingkey == "2"))
            << two->Selecting << " " << two->Selectingkey;
    }
    // Too few other meanings at both levels: the fallback pool of two is taken.
    auto fallback = manager.GetWordTranslateSelect(*Word(manager, 7));
    EXPECT_TRUE(fallback->Selecting == "同\\一" || fallback->Selecting == "同\\二" ||
                fallback->Selecting == "一\\同" || fallback->Selecting == "二\\同")
        << fallback->Selecting;
    // Key "1" when the word's own meaning comes first, "2" otherwise.
    EXPECT_EQ(fallback->Selecting.find("同") == 0 ? "1" : "2", fallback->Selectingkey);

    // A word whose translation is blank gets neither options nor a key.
    auto blank = manager.GetWordTranslateSelect(*Word(manager, 10));
    EXPECT_EQ(blank->Selecting, "");
    EXPECT_EQ(blank->Selectingkey, "");
    // Of the ten words, only word 8 shares word 7's meaning. That leaves 8 words with a different
    // base translation: 1-6, 9 and 10.
    EXPECT_EQ(manager.CountDifferentBaseTranslate(*Word(manager, 7), *manager.AllWordList), 8);

    // A pool of three whose other words share the word's meaning but one: no draw is possible.
    Exec("textbook/textbook.db3", {"insert into word (Id, Text, Translate, Classify) values (11, 'o3', '一', '其它\\')"});
    // A new manager is built because the first one already holds its loaded word list and would
    // not see the inserted row.
    TDataManager reloaded(&layout);
    auto none = reloaded.GetWordTranslateSelect(*Word(reloaded, 5));
    EXPECT_EQ(none->Selecting, "");
    // Unlike the blank word, the key still reads "1" here, even though no options were drawn.
    EXPECT_EQ(none->Selectingkey, "1");
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
