/*
 * Wraps the SQLite classes so that each statement runs as UTF-8 and each failure becomes a message
 * and a callback instead of an exception, and adds readers of named columns and builders of SQL
 * literals. Text passes through CheckedUtf8 on the way in, and on the way out when asked.
 * Well-formed input comes back unchanged; each malformed byte turns into '?'. The file-based calls
 * open a connection and hand over to the connection-based ones, which clear errMsg before trying.
 */
#include "app/content/uSQLiteAccess.h"

#include "platform/text/Utf8.h"

#include <charconv>
#include <cmath>

namespace {

// Length of the well-formed UTF-8 sequence at text[i], 0 when malformed.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    // Only the sequence length is used; the decoded code point is discarded.
    char32_t codePoint = 0;
    return talvic::text::DecodeUtf8(text.substr(i), codePoint);
}

// ASCII bytes skip the decoder. One malformed sequence anywhere makes the whole text fail. Empty
// text is well-formed.
bool IsWellFormed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Well-formed text takes the fast path unchanged. Otherwise each malformed byte becomes one '?'
// and decoding resumes at the next byte, so "a\xFFb" gives "a?b". The output never outgrows the
// input, so the reserve suffices.
std::string CheckedUtf8(std::string_view text) {
    if (IsWellFormed(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            out += '?';
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// errMsg takes the exception text before onError runs, so the callback and the caller see the same
// message. An empty onError is skipped.
void Report(const std::exception& e, const std::string& sql, const std::string& tag, const TSqlErrorEvent& onError,
            std::string& errMsg) {
    errMsg = e.what();
    if (onError) onError(tag, sql, errMsg);
}

}  // namespace

// Both directions run the same check, so a valid string is never altered.
std::string Utf8ToAnsi(std::string_view text) {
    return CheckedUtf8(text);
}

std::string AnsiToUtf8(std::string_view text) {
    return CheckedUtf8(text);
}

// The connection is built here, outside QueryOnDb's try, so an open failure propagates to the
// caller. The connection closes when this call returns.
std::unique_ptr<TSQLiteTable> OpenQuery(const std::string& dbFile, const std::string& sql, const std::string& tag,
                                        const TSqlErrorEvent& onError, std::string& errMsg) {
    errMsg.clear();
    TSQLiteDatabase db(AnsiToUtf8(dbFile));
    return QueryOnDb(db, sql, tag, onError, errMsg);
}

std::unique_ptr<TSQLiteTable> QueryOnDb(TSQLiteDatabase& db, const std::string& sql, const std::string& tag,
                                        const TSqlErrorEvent& onError, std::string& errMsg) {
    // Cleared before the try so that a success leaves a reused errMsg empty.
    errMsg.clear();
    try {
        return db.GetTable(AnsiToUtf8(sql));
    } catch (const std::exception& e) {
        // Only std::exception descendants are caught. The callback gets sql as the caller passed
        // it, before conversion.
        Report(e, sql, tag, onError, errMsg);
        return nullptr;
    }
}

bool ExecOnFile(const std::string& dbFile, const std::string& sql, const std::string& tag,
                const TSqlErrorEvent& onError, std::string& errMsg) {
    errMsg.clear();
    TSQLiteDatabase db(AnsiToUtf8(dbFile));
    return ExecOnDb(db, sql, tag, onError, errMsg);
}

bool ExecOnDb(TSQLiteDatabase& db, const std::string& sql, const std::string& tag, const TSqlErrorEvent& onError,
              std::string& errMsg) {
    errMsg.clear();
    try {
        db.ExecSQL(AnsiToUtf8(sql));
        return true;
    } catch (const std::exception& e) {
        Report(e, sql, tag, onError, errMsg);
        return false;
    }
}

// The well-formedness test comes first so that valid values are not copied a second time. Without
// convertFromUtf8 the stored bytes come back raw.
void FieldByName(const TSQLiteTable& table, const std::string& name, bool convertFromUtf8, std::string& value) {
    value = table.FieldAsString(table.FieldIndex(name));
    if (convertFromUtf8 && !IsWellFormed(value)) value = CheckedUtf8(value);
}

std::string FieldByName(const TSQLiteTable& table, const std::string& name, bool convertFromUtf8) {
    std::string value;
    FieldByName(table, name, convertFromUtf8, value);
    return value;
}

double FieldAsDoubleByName(const TSQLiteTable& table, const std::string& name) {
    return table.FieldAsDouble(table.FieldIndex(name));
}

std::int64_t FieldAsIntegerByName(const TSQLiteTable& table, const std::string& name) {
    return table.FieldAsInteger(table.FieldIndex(name));
}

// "O'Neil" becomes 'O''Neil' and empty text becomes ''. The reserve covers the two outer quotes
// only; doubled quotes grow the string further.
std::string SqlText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// Infinity and NaN become "0". to_chars ignores the locale, so the point is always '.'. With
// general form and precision 15, 1.0/3 gives "0.333333333333333", 100.0 gives "100" and 1e21 gives
// "1e+21". 64 bytes hold any such result.
std::string SqlFloat(double value) {
    if (!std::isfinite(value)) return "0";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}
