/*
 * Implements the store. It creates the content manager, then the study-record manager built on it,
 * and frees them in the opposite order. The Dictionary table in the study-record database is read
 * and written with OpenQuery and ExecOnFile, with DictionaryCache in front of it. SQL failures are
 * reported through OnSqlError to the error log, together with their tag and statement.
 */
#include "app/records/uGlobalResource.h"

#include "app/content/uDataOperate.h"
#include "app/content/uDataStruct.h"
#include "app/content/uDirectoryStruct.h"
#include "app/content/uSQLiteAccess.h"
#include "app/records/uStudyRecordOperate.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

namespace {

// The key goes through SqlText, so a key containing a quote, such as O'Key, still forms a valid
// statement.
std::string LookupSql(const std::string& key) { return " select * from Dictionary where Key = " + SqlText(key); }

}  // namespace

TGlobalResource::TGlobalResource(TDirectoryStruct& directory) : Directory(&directory) {
    DataManager = std::make_unique<TDataManager>(&directory);
    StudyRecordManager = std::make_unique<TStudyRecordManager>(directory, *DataManager);
}

TGlobalResource::~TGlobalResource() {
    StudyRecordManager.reset();
    DataManager.reset();
}

std::string TGlobalResource::DictionaryDBFile() const {
    return Directory->StudyRecordPath + "/" + StudyRecordDBName;
}

void TGlobalResource::OnSqlError(const std::string& tag, const std::string& sql, const std::string& errorMessage) {
    LogError("%s SQLiteDB Execute Fail Error[%s] SQL[%s]", {tag, errorMessage, sql});
}

std::string TGlobalResource::GetDictionary(const std::string& key) {
    // A cached key never reaches the database, so changes made to the table by other means are not
    // seen while the entry is cached.
    if (auto it = DictionaryCache.find(key); it != DictionaryCache.end()) return it->second;
    std::string errMsg;
    auto table = OpenQuery(
        DictionaryDBFile(), LookupSql(key), "TGlobalResource.GetDictionary",
        [this](const std::string& t, const std::string& s, const std::string& m) { OnSqlError(t, s, m); }, errMsg);
    // A failed query and a missing row both return empty and are not cached, so the next call
    // queries again.
    if (!table || table->RowCount() == 0) {
        LogInfo("TGlobalResource.GetDictionary: Get None Dictionary!");
        return {};
    }
    // Only values read from the database are trimmed; SetDictionary caches exactly what it is
    // given.
    std::string value = TrimControl(FieldByName(*table, "Value"));
    DictionaryCache[key] = value;
    return value;
}

void TGlobalResource::SetDictionary(const std::string& key, const std::string& value) {
    static const std::string tag = "TGlobalResource.SetDictionary";
    // The cache is updated before the write and keeps the value even if the write fails.
    DictionaryCache[key] = value;
    const TSqlErrorEvent onError = [this](const std::string& t, const std::string& s, const std::string& m) {
        OnSqlError(t, s, m);
    };
    std::string errMsg;
    // The key is looked up first to choose between update and insert, which keeps one row per key.
    // If the lookup fails, an insert is attempted.
    auto table = OpenQuery(DictionaryDBFile(), LookupSql(key), tag, onError, errMsg);
    const std::string sql =
        table && table->RowCount() > 0
            ? " update Dictionary set value = " + SqlText(value) + "  where Key = " + SqlText(key)
            : " insert into Dictionary (Key, Value) values (" + SqlText(key) + "," + SqlText(value) + ")";
    ExecOnFile(DictionaryDBFile(), sql, tag, onError, errMsg);
}
