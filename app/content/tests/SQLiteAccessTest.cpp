/*
 * Checks the SQLite helpers used by the content loaders. These are SqlText quoting, SqlFloat
 * formatting, the callback and error text on failure, creation of missing database files,
 * statement failures inside a transaction, and UTF-8 checking on text reads. Each test gets its
 * own folder and database with Dictionary and Passage tables, and every callback is recorded in
 * log_.
 */
#include "app/content/uSQLiteAccess.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Logged {
    std::string tag, sql, message;
};

class SQLiteAccessTest : public ::testing::Test {
protected:
    // The test name in the folder keeps tests from sharing one database file.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("content_access_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = (dir_ / "studyrecord.db3").string();
        TSQLiteDatabase db(file_);
        db.ExecSQL("create table Dictionary (Key text, Value text)");
        db.ExecSQL("create table Passage (Identity text, Score FLOAT, DBFlag INTEGER)");
        onError_ = [this](const std::string& tag, const std::string& sql, const std::string& message) {
            log_.push_back({tag, sql, message});
        };
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string file_;
    std::string errMsg_;
    std::vector<Logged> log_;
    TSqlErrorEvent onError_;
};

// Each text must go in through SqlText and come back byte for byte: quotes, a statement
// terminator, backslashes and the empty string. Looking up "value" also shows that column names
// match regardless of case.
TEST_F(SQLiteAccessTest, HostileTextsAreStoredAndReadBackUnchanged) {
    const char* texts[] = {
        "O'Brien", "'; drop table Dictionary; --", "''", "back\\slash\\", "中文\\释义'一", "\" double \"", "",
    };
    for (const char* text : texts) {
        std::string sql = "insert into Dictionary (Key, Value) values (" + SqlText(text) + ", " + SqlText(text) + ")";
        EXPECT_TRUE(ExecOnFile(file_, sql, "Test.Insert", onError_, errMsg_)) << text;
        auto table = OpenQuery(file_, "select Value from Dictionary where Key = " + SqlText(text), "Test.Select",
                               onError_, errMsg_);
        ASSERT_TRUE(table) << text;
        ASSERT_EQ(table->RowCount(), 1) << text;
        EXPECT_EQ(FieldByName(*table, "value"), text);
    }
    auto all = OpenQuery(file_, "select count(*) as sl from Dictionary", "Test.Count", onError_, errMsg_);
    // Seven rows means the table survived and no text ran as a statement of its own.
    EXPECT_EQ(FieldAsIntegerByName(*all, "sl"), static_cast<std::int64_t>(std::size(texts)));
    EXPECT_TRUE(log_.empty());
}

// SqlFloat must write a point even where the locale's decimal mark is a comma. It prints 15
// significant digits of a float widened to double, and whole numbers get no fraction.
TEST_F(SQLiteAccessTest, FloatsAreWrittenWithAPointInAnyLocale) {
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // Falls back to a locale name without a code set. If neither is installed, the checks run in
    // the current locale.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "de_DE");
    EXPECT_EQ(SqlFloat(72.5), "72.5");
    EXPECT_EQ(SqlFloat(static_cast<double>(72.3f)), "72.3000030517578");
    EXPECT_EQ(SqlFloat(100), "100");
    ASSERT_TRUE(ExecOnFile(file_, "insert into Passage values ('p', " + SqlFloat(72.5) + ", 1)", "T", onError_, errMsg_));
    auto table = OpenQuery(file_, "select * from Passage", "T", onError_, errMsg_);
    EXPECT_DOUBLE_EQ(FieldAsDoubleByName(*table, "SCORE"), 72.5);
    std::setlocale(LC_ALL, saved.c_str());
}

// A failed query returns no table, calls the callback once with the tag, the SQL and the message,
// and overwrites the stale errMsg_ with that message. A successful query clears errMsg_, calls
// nothing, and returns a table even with zero rows.
TEST_F(SQLiteAccessTest, FailedStatementsReportThroughTheCallbackAndReadAsNoData) {
    errMsg_ = "stale";
    auto table = OpenQuery(file_, "select * from nowhere", "TDataManager.GetGradeList", onError_, errMsg_);
    EXPECT_FALSE(table);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].tag, "TDataManager.GetGradeList");
    EXPECT_EQ(log_[0].sql, "select * from nowhere");
    EXPECT_EQ(log_[0].message, errMsg_);
    EXPECT_NE(errMsg_.find("no such table: nowhere"), std::string::npos);

    EXPECT_FALSE(ExecOnFile(file_, "update nowhere set x = 1", "T.Exec", onError_, errMsg_));
    EXPECT_EQ(log_.size(), 2u);

    auto empty = OpenQuery(file_, "select * from Dictionary", "T", onError_, errMsg_);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->RowCount(), 0);
    EXPECT_TRUE(errMsg_.empty());
    EXPECT_EQ(log_.size(), 2u);
}

// A missing file in an existing folder is created, and the query then fails as usual. A missing
// folder throws ESQLiteException instead and leaves errMsg_ and the callback untouched.
TEST_F(SQLiteAccessTest, MissingFileIsCreatedButMissingFolderRaises) {
    std::string missingFile = (dir_ / "book.db3").string();
    EXPECT_FALSE(OpenQuery(missingFile, "select * from Unit", "T", onError_, errMsg_));
    EXPECT_TRUE(fs::exists(missingFile));
    EXPECT_EQ(log_.size(), 1u);

    std::string inMissingFolder = (dir_ / "nobook" / "book.db3").string();
    errMsg_.clear();
    EXPECT_THROW(OpenQuery(inMissingFolder, "select * from Unit", "T", onError_, errMsg_), ESQLiteException);
    EXPECT_THROW(ExecOnFile(inMissingFolder, "delete from Unit", "T", onError_, errMsg_), ESQLiteException);
    EXPECT_TRUE(errMsg_.empty());
    EXPECT_EQ(log_.size(), 1u);
}

// The failing middle statement is only reported and does not undo the transaction, so both good
// inserts are committed.
TEST_F(SQLiteAccessTest, OneFailingStatementInATransactionLeavesTheOthersCommitted) {
    {
        TSQLiteDatabase db(file_);
        db.BeginTransaction();
        EXPECT_TRUE(ExecOnDb(db, "insert into Dictionary values ('a', '1')", "T.First", onError_, errMsg_));
        EXPECT_FALSE(ExecOnDb(db, "insert into Nowhere values ('b')", "T.Second", onError_, errMsg_));
        EXPECT_TRUE(ExecOnDb(db, "insert into Dictionary values ('c', '3')", "T.Third", onError_, errMsg_));
        db.Commit();
    }
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].tag, "T.Second");
    auto table = OpenQuery(file_, "select * from Dictionary", "T", onError_, errMsg_);
    EXPECT_EQ(table->RowCount(), 2);
}

// The stored bytes are not valid UTF-8. The checking read turns the bad byte into '?', while the
// raw read returns it as stored. A NULL reads as empty text, and an unknown column throws.
TEST_F(SQLiteAccessTest, TextReadersCheckUtf8UnlessAskedForRawBytes) {
    ASSERT_TRUE(ExecOnFile(file_, "insert into Dictionary values ('k', x'41ff42')", "T", onError_, errMsg_));
    ASSERT_TRUE(ExecOnFile(file_, "insert into Dictionary values ('n', NULL)", "T", onError_, errMsg_));
    auto table = OpenQuery(file_, "select cast(Value as text) as Value from Dictionary order by Key", "T", onError_,
                           errMsg_);
    EXPECT_EQ(FieldByName(*table, "Value", true), "A?B");
    EXPECT_EQ(FieldByName(*table, "Value", false), "A\xff" "B");
    table->Next();
    EXPECT_EQ(FieldByName(*table, "Value"), "");
    EXPECT_THROW(FieldByName(*table, "Missing"), ESQLiteException);
}

}  // namespace
