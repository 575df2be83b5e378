// Texts from modules and content go into statements on every write path; none may change
// what a statement does, and each must come back byte for byte.
#include "app/records/tests/RecordsFixture.h"

namespace records_test {
namespace {

// A named test text; the name goes into SCOPED_TRACE, so a failure shows which text broke.
struct Hostile {
    const char* name;
    std::string text;
};

// Each entry tries a different way a text spliced into SQL could end or change the statement, plus
// non-ASCII and escape-like characters that must come back unchanged.
const Hostile kHostile[] = {
    {"apostrophe", "O'Brien"},
    {"statement end", "'; drop table Word; --"},
    {"closing paren", "x'), ('y"},
    {"backslashes", "C:\\temp\\'\\"},
    {"chinese", "苹果的'意思'"},
    {"double quotes and percent", "\"%s\" 100%d %%"},
    {"line breaks", "a\r\nb\n"},
    {"comment start", "/* x"},
};

class HostileTextTest : public RecordsTest {
protected:
    // Counts the tables other than sqlite_sequence, which SQLite creates on its own; a dropped or
    // added table moves the count away from 7.
    void ExpectSchemaIntact() {
        EXPECT_EQ(Count("sqlite_master", "type = 'table' and name <> 'sqlite_sequence'"), 7);
    }
};

TEST_F(HostileTextTest, UnitRecordsStoreAndReadBackEveryText) {
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.name);
        // Emptying the three tables makes the first save of each text an insert.
        Sql("delete from Word");
        Sql("delete from Passage");
        Sql("delete from Question");
        Select(0, 0);
        // The first value meets new records and is inserted. The second, value plus "2", meets
        // stored records and is written as an update.
        for (const std::string& value : {h.text, h.text + "2"}) {  // insert, then update
            for (int i = 0; i < Records().WordStudyList->Count(); ++i) {
                TWordStudy& w = *Records().WordStudyList->Items(i);
                // Text, labels and codes are written only while a record is new. After both passes
                // they still equal h.text, which the reads below check.
                if (w.DBFlag == DBFLAG_NEW) {
                    w.SetText(value);
                    w.Labels = value;
                    w.SetBookCode(value);
                    w.SetUnitCode(value);
                }
                w.Browse = w.Pronounce = w.Meaning = w.Dictation = value;
                w.Reserve1 = w.Reserve2 = w.Reserve3 = value;
            }
            TPassageStudy& p = *Records().PassageStudyList->Items(0);
            if (p.DBFlag == DBFLAG_NEW) {
                // Identity is set only while the record is new, and the second pass must find the
                // same row by it.
                p.SetIdentity(h.text);  // the key of the update
                p.PassageType = value;
            }
            p.Reserve1 = p.Reserve2 = p.Reserve3 = value;
            TQuestionStudy& q = *Records().QuestionStudyList->Items(0);
            q.Key = q.Answer = q.IsRight = value;
            q.Reserve1 = q.Reserve2 = q.Reserve3 = value;

            Records().SaveWordStudyRecord();
            Records().SavePassageStudyRecord();
            Records().SaveQuestionRecord();
            ExpectSchemaIntact();
            // Row counts equal the list sizes, so no text split an insert into several rows or
            // lost one.
            EXPECT_EQ(Count("Word"), Records().WordStudyList->Count());
            EXPECT_EQ(Count("Passage"), Records().PassageStudyList->Count());
            EXPECT_EQ(Count("Question"), Records().QuestionStudyList->Count());

            // Reads the unit's rows back by book and unit id, separately from the live list.
            auto stored = Records().GetWordStudyRecord(1, 101);
            ASSERT_EQ(stored->Count(), Records().WordStudyList->Count());
            const TWordStudy& w = *stored->Items(0);
            EXPECT_EQ(w.Text(), h.text);
            EXPECT_EQ(w.Labels, h.text);
            EXPECT_EQ(w.BookCode(), h.text);
            EXPECT_EQ(w.UnitCode(), h.text);
            for (const std::string* field : {&w.Browse, &w.Pronounce, &w.Meaning, &w.Dictation, &w.Reserve1,
                                             &w.Reserve2, &w.Reserve3})
                EXPECT_EQ(*field, value);
        }
        // The merge at the next selection finds every row by its key.
        Select(0, 1);
        // Selecting another unit and then this one reloads the lists, so the values below come
        // from stored rows merged into fresh records.
        Select(0, 0);
        const std::string updated = h.text + "2";
        EXPECT_EQ(Records().WordStudyList->Items(0)->Dictation, updated);
        EXPECT_EQ(Records().QuestionStudyList->Items(0)->Answer, updated);
        EXPECT_EQ(Records().QuestionStudyList->Items(0)->Key, updated);
        // Passage rows are checked with direct SQL, with SqlText quoting the text.
        EXPECT_EQ(Scalar("select Reserve3 from Passage where PassageType = " + SqlText(h.text)), updated);
        EXPECT_EQ(Scalar("select count(*) from Passage where Identity = " + SqlText(h.text)), "1");
    }
    // Any statement that failed to run would have left this text in the log.
    EXPECT_EQ(LogCount("SQLiteDB Execute Fail"), 0);
}

TEST_F(HostileTextTest, CharacterCompletionsAndDictionaryStoreEveryText) {
    Select(0, 0);
    int completions = 0;
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.name);
        TVirtualCharactersStudy& state = *Records().VirtualCharactersStudy;
        state.Gender = state.StandardNickName = state.CustomNickName = h.text;
        Records().SaveVirtualCharactersStudyRecord();
        // Switching to the other book and back reloads the character state from storage.
        Select(1, 0);
        Select(0, 0);
        EXPECT_EQ(state.Gender, h.text);
        EXPECT_EQ(state.StandardNickName, h.text);
        EXPECT_EQ(state.CustomNickName, h.text);
        // The table keeps a single row for the character state, however many times it is saved.
        EXPECT_EQ(Count("virtualcharacters"), 1);

        // The text serves as both function name and comment. Each text adds exactly one
        // completion, so StudyProgress grows by one per turn.
        Records().SaveFuncStudyComplete(h.text, h.text);
        ++completions;
        auto list = Records().GetCurrentUnitFunCompleteStudyList(h.text);
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(list->Items(0)->Comment, h.text);
        EXPECT_EQ(list->Items(0)->FunctionName, h.text);
        EXPECT_EQ(Records().GetCurrentUnitFunStudyCompleteTimes(h.text), 1);
        EXPECT_EQ(Count("StudyProgress"), completions);

        Store().SetDictionary(h.text, h.text);
        // The second write to the same key takes the update path, and the query below sees only
        // its value.
        Store().SetDictionary(h.text, h.text + "2");  // the update path
        ExpectSchemaIntact();
        EXPECT_EQ(Scalar("select Value from Dictionary where Key = " + SqlText(h.text)), h.text + "2");
    }
    // There is one row per key, since each key's second write replaced its first.
    EXPECT_EQ(Count("Dictionary"), static_cast<int64_t>(std::size(kHostile)));
    // After the restart, values are read from the database rather than from memory.
    Restart();
    for (const Hostile& h : kHostile) {
        // Read from the database: trimmed of blanks and control characters at the ends only.
        EXPECT_EQ(Store().GetDictionary(h.text), TrimControl(h.text + "2")) << h.name;
    }
    EXPECT_EQ(LogCount("SQLiteDB Execute Fail"), 0);
}

}  // namespace
}  // namespace records_test
