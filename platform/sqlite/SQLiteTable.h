#pragma once
// A connection to one database file and result tables that hold every row in memory,
// so a table stays usable after its connection is closed. Errors raise ESQLiteException.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

class ESQLiteException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a result column is read, from its declared type (see TSQLiteTable).
enum class TSQLiteColumnKind { Integer, Float, Text, Blob, Null };

class TSQLiteTable;

// A connection is used only by the thread that opened it.
class TSQLiteDatabase {
public:
    // Opens (and, as SQLite does by default, creates) the file; raises
    // "Failed to open database "<file>" : <message>".
    explicit TSQLiteDatabase(const std::string& fileName);
    // Rolls back an open transaction, then closes.
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    // Runs the first statement of the text; it must finish without yielding a row.
    void ExecSQL(const std::string& sql);
    // Runs a query and reads all its rows; the table is positioned on the first row.
    // A locked database fails at once (no busy wait).
    std::unique_ptr<TSQLiteTable> GetTable(const std::string& sql);

    // Raises "Transaction already open" when one is open.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool IsTransactionOpen() const { return inTransaction_; }

    sqlite3* Handle() const { return db_; }

private:
    [[noreturn]] void RaiseStepError(const char* what, int code, const std::string& sql) const;

    sqlite3* db_ = nullptr;
    bool inTransaction_ = false;
};

// All rows of one query. Columns are found by name without regard to case. A column's kind
// comes from its declared type: INTEGER/BOOLEAN integer; NUMERIC/FLOAT/DOUBLE/REAL float;
// BLOB bytes; other declared types text; no declared type: the kind of the first row's value.
// NULL reads as 0 or empty text.
class TSQLiteTable {
public:
    int RowCount() const { return static_cast<int>(rowCount_); }
    int ColumnCount() const { return static_cast<int>(names_.size()); }
    bool Eof() const { return row_ >= rowCount_; }
    void Next() {
        if (row_ < rowCount_) ++row_;
    }
    void MoveFirst() { row_ = 0; }

    const std::string& ColumnName(int index) const { return names_.at(static_cast<std::size_t>(index)); }
    TSQLiteColumnKind ColumnKind(int index) const { return kinds_.at(static_cast<std::size_t>(index)); }

    // Raises "Field not found in dataset: <name>", or "Field <name> Not found. Empty dataset"
    // when the table has no rows.
    int FieldIndex(const std::string& name) const;

    // Value of the current row; raises "Table is at End of File" past the last row.
    // Integer and float columns read as text give their decimal form.
    std::string FieldAsString(int index) const;
    // Text and blob columns cannot be read as numbers.
    std::int64_t FieldAsInteger(int index) const;
    double FieldAsDouble(int index) const;
    bool FieldIsNull(int index) const;

private:
    friend class TSQLiteDatabase;
    // One value in 16 bytes (large results are held whole); text and bytes live in the
    // table's shared text store.
    struct Cell {
        union {
            std::int64_t integer = 0;
            double real;
            std::size_t textOffset;
        };
        std::uint32_t textLength = 0;
        bool isNull = true;
    };
    const Cell& CurrentCell(int index) const;

    std::vector<std::string> names_;
    std::vector<std::string> upperNames_;
    std::vector<TSQLiteColumnKind> kinds_;
    std::vector<Cell> cells_;  // row after row
    std::string texts_;
    std::size_t rowCount_ = 0;
    std::size_t row_ = 0;
};
