#pragma once
// The one access layer of the content and study-record databases. A query reads all rows
// before returning, on a connection opened for it or for the caller's one operation, so no
// file stays open between operations.
#include "platform/sqlite/SQLiteTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Error callback of the database users: (Tag, Sql, ErrorMessage).
using TSqlErrorEvent = std::function<void(const std::string& tag, const std::string& sql,
                                          const std::string& errorMessage)>;

// Runs a query on a new connection to dbFile. On a failed statement: errMsg := the message,
// onError is called, and the result is null. A query without rows gives an empty table.
// A file that cannot be opened raises ESQLiteException to the caller (errMsg stays empty).
std::unique_ptr<TSQLiteTable> OpenQuery(const std::string& dbFile, const std::string& sql, const std::string& tag,
                                        const TSqlErrorEvent& onError, std::string& errMsg);

// As OpenQuery, on the caller's connection, which it neither opens nor closes.
std::unique_ptr<TSQLiteTable> QueryOnDb(TSQLiteDatabase& db, const std::string& sql, const std::string& tag,
                                        const TSqlErrorEvent& onError, std::string& errMsg);

// Executes one statement on a new connection; false (after errMsg and onError) when it fails.
bool ExecOnFile(const std::string& dbFile, const std::string& sql, const std::string& tag,
                const TSqlErrorEvent& onError, std::string& errMsg);

// Executes one statement on the caller's connection (usually inside its transaction).
bool ExecOnDb(TSQLiteDatabase& db, const std::string& sql, const std::string& tag, const TSqlErrorEvent& onError,
              std::string& errMsg);

// Column readers on the table's current row; a missing column raises ESQLiteException.
// With convertFromUtf8 the text is checked as UTF-8 (bad bytes read as '?'), else raw bytes.
void FieldByName(const TSQLiteTable& table, const std::string& name, bool convertFromUtf8, std::string& value);
std::string FieldByName(const TSQLiteTable& table, const std::string& name, bool convertFromUtf8 = true);
double FieldAsDoubleByName(const TSQLiteTable& table, const std::string& name);
std::int64_t FieldAsIntegerByName(const TSQLiteTable& table, const std::string& name);

// Statement building: a quoted literal with every inner single quote doubled.
std::string SqlText(std::string_view text);
// A float in general form, at most 15 significant digits, always with a point.
std::string SqlFloat(double value);

// Text of the system code page from UTF-8 and back (here: both UTF-8; malformed bytes become '?').
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);
