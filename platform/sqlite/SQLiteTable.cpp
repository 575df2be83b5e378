/*
 * TSQLiteDatabase keeps one connection, runs single statements and tracks one explicit
 * transaction. GetTable steps a query to its end and copies every row into a TSQLiteTable. The
 * table holds fixed-size cells row after row in one vector, with all text and blob bytes appended
 * to one shared string. A column's kind is fixed from its declared type, or from the first row
 * when there is none, and it chooses how every later value in that column is read. Readers find a
 * cell from the current row and a column index, and FieldIndex matches names against upper-case
 * copies made once.
 */
#include "platform/sqlite/SQLiteTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>

namespace {

// Names compare in upper case of the ASCII letters only, whatever the process locale; inline,
// as column lookups run for every cell a loader reads.
constexpr char AsciiUpper(char c) {
    // Only a to z shift, so bytes of multibyte UTF-8 names pass through unchanged.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), AsciiUpper);
    return text;
}

// The whole declared text must match after upper-casing, so "varchar(20)", "int" or "double
// precision" all fall through to Text.
TSQLiteColumnKind KindOfDeclaredType(const char* declared) {
    std::string type = Upper(declared);
    if (type == "INTEGER" || type == "BOOLEAN") return TSQLiteColumnKind::Integer;
    if (type == "NUMERIC" || type == "FLOAT" || type == "DOUBLE" || type == "REAL") return TSQLiteColumnKind::Float;
    if (type == "BLOB") return TSQLiteColumnKind::Blob;
    return TSQLiteColumnKind::Text;
}

// Used only for columns without a declared type; the default covers SQLITE_TEXT.
TSQLiteColumnKind KindOfValue(int sqliteType) {
    switch (sqliteType) {
        case SQLITE_INTEGER: return TSQLiteColumnKind::Integer;
        case SQLITE_FLOAT: return TSQLiteColumnKind::Float;
        case SQLITE_BLOB: return TSQLiteColumnKind::Blob;
        case SQLITE_NULL: return TSQLiteColumnKind::Null;
        default: return TSQLiteColumnKind::Text;
    }
}

bool IsLocked(int code) {
    // Extended result codes keep the primary code in the low 8 bits, so an extended code such as
    // SQLITE_LOCKED_SHAREDCACHE masks to SQLITE_LOCKED.
    int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Lets every exit finalize the statement, including the throws from RaiseStepError; unique_ptr
// skips the deleter when the pointer is null.
struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Every query opens its file afresh, so the cost of a connection's start counts. Settled once,
// before SQLite starts (it refuses them later; they are then left at their defaults): no memory
// statistics, so no global lock around each allocation, and a shared pool for page buffers
// instead of a bulk allocation freed again at every close.
const bool kProcessSettings = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    constexpr int kPageSize = 4096;
    constexpr int kPoolPages = 128;
    constexpr int kMaxHeader = 512;
    int header = 0;
    // Each slot must hold a page plus SQLite's per-page header, known only at run time. A header
    // above kMaxHeader leaves the pool unconfigured, so the static array always has room for
    // kPoolPages slots.
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) == SQLITE_OK && header > 0 && header <= kMaxHeader) {
        alignas(16) static unsigned char pool[kPoolPages * (kPageSize + kMaxHeader)];
        // Rounds each slot up to 16 bytes. A 200-byte header gives (4296 + 15) / 16 * 16 = 4304,
        // so the 589824-byte pool yields 137 slots.
        const int slot = (kPageSize + header + 15) / 16 * 16;
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, pool, slot, static_cast<int>(sizeof pool) / slot);
    }
    // The value exists only so the initializer runs once per process.
    return true;
}();

}  // namespace

TSQLiteDatabase::TSQLiteDatabase(const std::string& fileName) {
    // A connection belongs to the thread that opened it, so SQLite need not lock it per call.
    (void)kProcessSettings;
    int rc = sqlite3_open_v2(fileName.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle that carries the specific message; without one,
        // only the generic text for the code is available.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // The constructor throws, so the destructor will not run; the handle is closed here and
        // then cleared.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw ESQLiteException("Failed to open database \"" + fileName + "\" : " + message);
    }
}

TSQLiteDatabase::~TSQLiteDatabase() {
    // Discards an uncommitted transaction before closing; the result is ignored because a
    // destructor cannot throw.
    if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

void TSQLiteDatabase::RaiseStepError(const char* what, int code, const std::string& sql) const {
    // Parts are joined by carriage returns, e.g. "Error executing SQL.\rError [1]: SQL logic
    // error.\r\"insert into nowhere values (1)\": no such table: nowhere".
    throw ESQLiteException(std::string(what) + ".\rError [" + std::to_string(code) + "]: " + sqlite3_errstr(code) +
                           ".\r\"" + sql + "\": " + sqlite3_errmsg(db_));
}

void TSQLiteDatabase::ExecSQL(const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // Only the first statement is prepared and the tail is dropped, so "delete from t where Id =
    // 1; delete from t" runs just the first delete.
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) RaiseStepError("Error executing SQL", rc, sql);
    if (!statement) return;  // only blanks or comments
    rc = sqlite3_step(statement.get());
    // A statement that yields a row returns SQLITE_ROW, not SQLITE_DONE, so a plain select raises
    // here.
    if (rc != SQLITE_DONE) RaiseStepError("Error executing SQL statement", rc, sql);
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::GetTable(const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) {
        // Busy or locked errors get the bare text without code or SQL. No busy handler is set
        // here, so a lock fails at once.
        if (IsLocked(rc)) throw ESQLiteException("Could not prepare SQL statement");
        RaiseStepError("Could not prepare SQL statement", rc, sql);
    }
    auto table = std::unique_ptr<TSQLiteTable>(new TSQLiteTable());
    // Empty or comment-only SQL gives a table with no columns and no rows.
    if (!statement) return table;
    const int columns = sqlite3_column_count(statement.get());
    // Marks expression columns such as count(*), whose kind is settled by the first row's value.
    std::vector<bool> undeclared(static_cast<std::size_t>(columns), false);
    table->cells_.reserve(static_cast<std::size_t>(columns) * 64);
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(statement.get(), i);
        table->names_.emplace_back(name ? name : "");
        table->upperNames_.push_back(Upper(table->names_.back()));
        const char* declared = sqlite3_column_decltype(statement.get(), i);
        undeclared[static_cast<std::size_t>(i)] = declared == nullptr;
        // Null is only a placeholder kind until the first row replaces it.
        table->kinds_.push_back(declared ? KindOfDeclaredType(declared) : TSQLiteColumnKind::Null);
    }
    for (;;) {
        rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            if (IsLocked(rc)) throw ESQLiteException("Could not prepare SQL statement");
            RaiseStepError("Could not retrieve data", rc, sql);
        }
        for (int i = 0; i < columns; ++i) {
            auto column = static_cast<std::size_t>(i);
            int type = sqlite3_column_type(statement.get(), i);
            // Only the first row sets the kind. If that value is NULL, the kind stays Null and the
            // column is read as text from then on.
            if (undeclared[column] && table->rowCount_ == 0) table->kinds_[column] = KindOfValue(type);
            TSQLiteTable::Cell cell;
            if (type != SQLITE_NULL) {
                cell.isNull = false;
                const void* bytes = nullptr;
                // The column kind, not the value's own storage type, picks the accessor, and
                // SQLite converts values to that form.
                switch (table->kinds_[column]) {
                    case TSQLiteColumnKind::Integer: cell.integer = sqlite3_column_int64(statement.get(), i); break;
                    case TSQLiteColumnKind::Float: cell.real = sqlite3_column_double(statement.get(), i); break;
                    case TSQLiteColumnKind::Blob: bytes = sqlite3_column_blob(statement.get(), i); break;
                    case TSQLiteColumnKind::Text:
                    case TSQLiteColumnKind::Null: bytes = sqlite3_column_text(statement.get(), i); break;
                }
                // A zero-length blob can return null bytes; the cell then keeps offset 0 and
                // length 0 and reads as empty.
                if (bytes) {
                    // Called after the text or blob accessor so that it measures that form of the
                    // value.
                    int size = sqlite3_column_bytes(statement.get(), i);
                    cell.textOffset = table->texts_.size();
                    cell.textLength = size > 0 ? static_cast<std::uint32_t>(size) : 0;
                    table->texts_.append(static_cast<const char*>(bytes), cell.textLength);
                }
            }
            // Cells go in row-major order, matching the lookup in CurrentCell.
            table->cells_.push_back(cell);
        }
        ++table->rowCount_;
    }
    return table;
}

void TSQLiteDatabase::BeginTransaction() {
    if (inTransaction_) throw ESQLiteException("Transaction already open");
    ExecSQL("BEGIN TRANSACTION");
    // The flag is set only after BEGIN succeeds, because ExecSQL throws on failure.
    inTransaction_ = true;
}

void TSQLiteDatabase::Commit() {
    ExecSQL("COMMIT");
    // If COMMIT throws, the flag stays set and the destructor still rolls back.
    inTransaction_ = false;
}

void TSQLiteDatabase::Rollback() {
    ExecSQL("ROLLBACK");
    inTransaction_ = false;
}

int TSQLiteTable::FieldIndex(const std::string& name) const {
    // This tests rows, not columns: a query with columns but no rows still fails the lookup.
    if (rowCount_ == 0) throw ESQLiteException("Field " + name + " Not found. Empty dataset");
    // Compared in upper case without building a new text: loaders call this for every cell.
    auto sameName = [&name](const std::string& upper) {
        if (upper.size() != name.size()) return false;
        for (std::size_t k = 0; k < upper.size(); ++k)
            if (AsciiUpper(name[k]) != upper[k]) return false;
        return true;
    };
    for (std::size_t i = 0; i < upperNames_.size(); ++i)
        if (sameName(upperNames_[i])) return static_cast<int>(i);
    throw ESQLiteException("Field not found in dataset: " + name);
}

const TSQLiteTable::Cell& TSQLiteTable::CurrentCell(int index) const {
    // Eof also covers a table with no rows at all.
    if (Eof()) throw ESQLiteException("Table is at End of File");
    if (index < 0 || static_cast<std::size_t>(index) >= names_.size())
        throw ESQLiteException("Field index out of range: " + std::to_string(index));
    // For example, row 1 of a 7-column table at index 2 is cell 1 * 7 + 2 = 9.
    return cells_[row_ * names_.size() + static_cast<std::size_t>(index)];
}

bool TSQLiteTable::FieldIsNull(int index) const {
    return CurrentCell(index).isNull;
}

std::string TSQLiteTable::FieldAsString(int index) const {
    const Cell& cell = CurrentCell(index);
    if (cell.isNull) return {};
    switch (kinds_[static_cast<std::size_t>(index)]) {
        case TSQLiteColumnKind::Integer: return std::to_string(cell.integer);
        case TSQLiteColumnKind::Float: {
            char buffer[64];
            // General format with 15 significant digits prints 72.5 as "72.5" and 0.1 as "0.1",
            // not its full binary expansion.
            auto result = std::to_chars(buffer, buffer + sizeof buffer, cell.real, std::chars_format::general, 15);
            return std::string(buffer, result.ptr);
        }
        // Text, Blob and Null kinds slice the shared store; blob bytes come back as they are, zero
        // bytes included.
        default: return texts_.substr(cell.textOffset, cell.textLength);
    }
}

std::int64_t TSQLiteTable::FieldAsInteger(int index) const {
    const Cell& cell = CurrentCell(index);
    const TSQLiteColumnKind kind = kinds_[static_cast<std::size_t>(index)];
    // A NULL in a Text or Blob column gets past this check and throws in the switch below.
    if (cell.isNull && (kind == TSQLiteColumnKind::Integer || kind == TSQLiteColumnKind::Float)) return 0;
    switch (kinds_[static_cast<std::size_t>(index)]) {
        case TSQLiteColumnKind::Integer: return cell.integer;
        case TSQLiteColumnKind::Float:
            // Out-of-range floats have no integer form; read them as 0 rather than overflow.
            if (!(cell.real > -9.2e18 && cell.real < 9.2e18)) return 0;
            // Truncates toward zero: 72.5 gives 72 and -1.9 gives -1.
            return static_cast<std::int64_t>(cell.real);
        case TSQLiteColumnKind::Null: return 0;
        default: throw ESQLiteException("Not an integer or numeric field: " + names_[static_cast<std::size_t>(index)]);
    }
}

double TSQLiteTable::FieldAsDouble(int index) const {
    const Cell& cell = CurrentCell(index);
    const TSQLiteColumnKind kind = kinds_[static_cast<std::size_t>(index)];
    if (cell.isNull && (kind == TSQLiteColumnKind::Integer || kind == TSQLiteColumnKind::Float)) return 0;
    switch (kinds_[static_cast<std::size_t>(index)]) {
        // Integers above 2^53 may lose precision in the double.
        case TSQLiteColumnKind::Integer: return static_cast<double>(cell.integer);
        case TSQLiteColumnKind::Float: return cell.real;
        case TSQLiteColumnKind::Null: return 0;
        default: throw ESQLiteException("Not a numeric field: " + names_[static_cast<std::size_t>(index)]);
    }
}
