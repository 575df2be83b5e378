/*
 * Each test gets its own folder with a table t of seven declared columns. The table holds one full
 * row and one row of NULLs. The tests check kinds, NULL reads, the exact error texts,
 * one-statement execution, transactions and the fail-fast behavior on a lock.
 */
#include "platform/sqlite/SQLiteTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class SQLiteTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests from sharing a
        // file.
        dir_ = fs::temp_directory_path() / ("sqlite_table_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = (dir_ / "t.db3").string();
        // This connection closes when SetUp ends, so each test opens its own.
        TSQLiteDatabase db(file_);
        db.ExecSQL("create table t (Id INTEGER, Flag BOOLEAN, Score FLOAT, Ratio REAL, Name TEXT, Note varchar(20), "
                   "Data BLOB)");
        // The UTF-8 text checks that bytes pass through unchanged; the blob starts with a zero
        // byte.
        db.ExecSQL("insert into t values (1, 1, 72.5, 0.1, '中文', 'n1', x'0001')");
        db.ExecSQL("insert into t values (NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string file_;
};

TEST_F(SQLiteTableTest, ReadsEveryKindByDeclaredTypeAndNullsAsZeroOrEmpty) {
    std::unique_ptr<TSQLiteTable> table;
    {
        TSQLiteDatabase db(file_);
        // SQLite sorts NULL lowest, so descending order puts the row with Id 1 first.
        table = db.GetTable("select * from t order by Id desc");
    }  // the rows outlive the connection
    ASSERT_EQ(table->RowCount(), 2);
    // Mixed-case lookups exercise the case-insensitive match.
    EXPECT_EQ(table->ColumnKind(table->FieldIndex("id")), TSQLiteColumnKind::Integer);
    EXPECT_EQ(table->ColumnKind(table->FieldIndex("FLAG")), TSQLiteColumnKind::Integer);
    EXPECT_EQ(table->ColumnKind(table->FieldIndex("score")), TSQLiteColumnKind::Float);
    EXPECT_EQ(table->ColumnKind(table->FieldIndex("Ratio")), TSQLiteColumnKind::Float);
    EXPECT_EQ(table->ColumnKind(table->FieldIndex("note")), TSQLiteColumnKind::Text);
    EXPECT_EQ(table->ColumnKind(table->FieldIndex("data")), TSQLiteColumnKind::Blob);

    EXPECT_EQ(table->FieldAsInteger(table->FieldIndex("ID")), 1);
    EXPECT_DOUBLE_EQ(table->FieldAsDouble(table->FieldIndex("Score")), 72.5);
    EXPECT_EQ(table->FieldAsString(table->FieldIndex("Score")), "72.5");
    EXPECT_EQ(table->FieldAsString(table->FieldIndex("Id")), "1");
    EXPECT_EQ(table->FieldAsString(table->FieldIndex("Name")), "中文");
    // The length is given explicitly so the leading zero byte is part of the expected value.
    EXPECT_EQ(table->FieldAsString(table->FieldIndex("Data")), std::string("\0\1", 2));
    // A Text column refuses integer reads even when its text looks numeric.
    EXPECT_THROW(table->FieldAsInteger(table->FieldIndex("Name")), ESQLiteException);

    table->Next();
    // The all-NULL row: numeric reads give 0, text gives empty, and FieldIsNull reports true.
    EXPECT_EQ(table->FieldAsInteger(table->FieldIndex("Id")), 0);
    EXPECT_DOUBLE_EQ(table->FieldAsDouble(table->FieldIndex("Score")), 0.0);
    EXPECT_EQ(table->FieldAsString(table->FieldIndex("Name")), "");
    EXPECT_TRUE(table->FieldIsNull(table->FieldIndex("Name")));

    table->Next();
    EXPECT_TRUE(table->Eof());
    try {
        table->FieldAsString(0);
        FAIL() << "reading past the end";
    } catch (const ESQLiteException& e) {
        EXPECT_STREQ(e.what(), "Table is at End of File");
    }
}

TEST_F(SQLiteTableTest, ComputedColumnsTakeTheKindOfTheFirstValue) {
    TSQLiteDatabase db(file_);
    // Expression columns have no declared type, so count(*) becomes Integer, 'x' becomes Text and
    // 1.5 becomes Float from their first values.
    auto table = db.GetTable("select count(*) as sl, 'x' as k, 1.5 as f from t");
    EXPECT_EQ(table->FieldAsInteger(table->FieldIndex("SL")), 2);
    EXPECT_THROW(table->FieldAsInteger(table->FieldIndex("k")), ESQLiteException);
    EXPECT_DOUBLE_EQ(table->FieldAsDouble(table->FieldIndex("f")), 1.5);
}

TEST_F(SQLiteTableTest, MissingColumnsRaiseTheirTexts) {
    TSQLiteDatabase db(file_);
    auto rows = db.GetTable("select * from t");
    // This table has columns but no rows, which selects the empty-dataset message.
    auto none = db.GetTable("select * from t where Id = 99");
    EXPECT_EQ(none->RowCount(), 0);
    EXPECT_TRUE(none->Eof());
    struct Case {
        const char* name;
        TSQLiteTable* table;
        const char* message;
    } cases[] = {
        {"absent column", rows.get(), "Field not found in dataset: Missing"},
        {"empty dataset", none.get(), "Field Missing Not found. Empty dataset"},
    };
    for (const auto& c : cases) {
        try {
            c.table->FieldIndex("Missing");
            ADD_FAILURE() << c.name;
        } catch (const ESQLiteException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST_F(SQLiteTableTest, ExecRunsOneStatementAndRefusesRowsAndBadSql) {
    TSQLiteDatabase db(file_);
    // Only the first delete runs, leaving the all-NULL row.
    db.ExecSQL("delete from t where Id = 1; delete from t");
    EXPECT_EQ(db.GetTable("select * from t")->RowCount(), 1);
    // A select yields a row, which ExecSQL treats as an error.
    EXPECT_THROW(db.ExecSQL("select * from t"), ESQLiteException);
    try {
        db.ExecSQL("insert into nowhere values (1)");
        FAIL();
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error executing SQL.\rError [1]: SQL logic error.\r\"insert into nowhere values (1)\": "
                  "no such table: nowhere");
    }
    try {
        db.GetTable("select * from nowhere");
        FAIL();
    } catch (const ESQLiteException& e) {
        // rfind at position 0 checks only the prefix; the rest carries SQLite's own text.
        EXPECT_EQ(std::string(e.what()).rfind("Could not prepare SQL statement.\rError [1]: ", 0), 0u) << e.what();
    }
}

TEST_F(SQLiteTableTest, OpeningInAMissingFolderFailsWithTheFileName) {
    std::string missing = (dir_ / "no_such_folder" / "x.db3").string();
    try {
        TSQLiteDatabase db(missing);
        FAIL();
    } catch (const ESQLiteException& e) {
        // The missing folder makes the open fail with a handle, so the message comes from that
        // handle.
        EXPECT_EQ(std::string(e.what()), "Failed to open database \"" + missing + "\" : unable to open database file");
    }
}

TEST_F(SQLiteTableTest, TransactionsCommitRollBackAndRefuseNesting) {
    {
        TSQLiteDatabase db(file_);
        db.BeginTransaction();
        try {
            db.BeginTransaction();
            FAIL();
        } catch (const ESQLiteException& e) {
            EXPECT_STREQ(e.what(), "Transaction already open");
        }
        // Runs inside the open transaction, so the destructor's rollback undoes it.
        db.ExecSQL("delete from t");
    }  // closing with an open transaction rolls it back
    TSQLiteDatabase db(file_);
    EXPECT_EQ(db.GetTable("select * from t")->RowCount(), 2);
    db.BeginTransaction();
    db.ExecSQL("delete from t where Id = 1");
    db.Commit();
    EXPECT_EQ(db.GetTable("select * from t")->RowCount(), 1);
}

TEST_F(SQLiteTableTest, AQueryOnALockedDatabaseFailsAtOnce) {
    TSQLiteDatabase writer(file_);
    // BEGIN EXCLUSIVE goes through ExecSQL, not BeginTransaction, so the writer's flag stays false
    // and its destructor would not roll back.
    writer.ExecSQL("BEGIN EXCLUSIVE");
    writer.ExecSQL("delete from t");
    TSQLiteDatabase reader(file_);
    try {
        // The exclusive lock makes the reader fail at once with the bare message.
        reader.GetTable("select * from t");
        FAIL();
    } catch (const ESQLiteException& e) {
        EXPECT_STREQ(e.what(), "Could not prepare SQL statement");
    }
    // Needed explicitly because the transaction flag was never set.
    writer.ExecSQL("ROLLBACK");
}

}  // namespace
