#pragma once
// The learner's study-record database and the selected unit's records. Follows the content
// manager's selection: every unit selection rebuilds one record per word, passage and
// question and merges the stored results into them; every book selection reloads the
// character state. User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/content/uSQLiteAccess.h"
#include "app/records/uStudyRecordStruct.h"

class TDirectoryStruct;
class TDataManager;

class TStudyRecordManager {
public:
    // Raises TResException when the record folder or its database is missing, or the database
    // is not one or fails its quick check (logged with the file and the reason). Attaches
    // itself to the content manager's unit and book events; neither is owned.
    TStudyRecordManager(TDirectoryStruct& directory, TDataManager& dataManager);
    ~TStudyRecordManager();
    TStudyRecordManager(const TStudyRecordManager&) = delete;
    TStudyRecordManager& operator=(const TStudyRecordManager&) = delete;

    std::string ErrMsg;  // last failed statement's error text
    std::string StudyRecordDBFile;
    std::string StudyRecordPath;
    TDirectoryStruct* Directory = nullptr;
    TDataManager* DataManager = nullptr;
    std::unique_ptr<TWordStudyList> WordStudyList;
    std::unique_ptr<TPassageStudyList> PassageStudyList;
    std::unique_ptr<TQuestionStudyList> QuestionStudyList;
    std::unique_ptr<TVirtualCharactersStudy> VirtualCharactersStudy;
    bool IsFirstStudy = false;  // the last GetStudyProgress found no stored position

    // Sets the content manager's OnUnitChanged and OnBookChanged to this manager.
    void AttachDataManager(TDataManager& dataManager);
    void UnitIndexChange(TUnit& unit);
    void BookIndexChange(TBook& book);

    // Rebuild the current unit's records from its content, then merge the stored rows.
    void GetCurrentUnitWordStudyRecord();
    void GetCurrentUnitPassageStudyRecord();
    void GetCurrentUnitQuestionStudyRecord();

    // Write every record of a list in one transaction: insert when new, else update by key.
    void SaveWordStudyRecord();
    void SavePassageStudyRecord();
    void SaveQuestionRecord();

    // The stored word records of any unit, ordered by row Id; never null.
    std::unique_ptr<TWordStudyList> GetWordStudyRecord(int32_t bookId, int32_t unitId);

    // Course position.
    void GetStudyProgress();
    void SaveStudyProgress();

    // Character state of the current book. Saving it, as every save of this manager, raises
    // the content manager's EListError and writes nothing while no unit is current.
    void GetVirtualCharactersStudyRecord();
    void SaveVirtualCharactersStudyRecord();

    // Completions of study functions.
    int32_t GetFunStudyCompleteTimes(int32_t bookId, int32_t unitId, const std::string& functionName);
    int32_t GetCurrentUnitFunStudyCompleteTimes(const std::string& functionName);
    // The counts of several functions in one unit, in the order given, read by one query.
    std::vector<int32_t> GetFunStudyCompleteTimes(int32_t bookId, int32_t unitId,
                                                  const std::vector<std::string>& functionNames);
    void SaveFuncStudyComplete(const std::string& functionName, const std::string& comment);
    std::unique_ptr<TFunCompleteStudyList> GetFunCompleteStudyList(int32_t bookId, int32_t unitId,
                                                                   const std::string& functionName);
    std::unique_ptr<TFunCompleteStudyList> GetCurrentUnitFunCompleteStudyList(const std::string& functionName);

    // Logs "<tag> SQLiteDB Execute Fail Error[<message>] SQL[<sql>]".
    void OnSqlError(const std::string& tag, const std::string& sql, const std::string& errorMessage);

private:
    struct CurrentIds {
        int32_t bookId;
        std::string bookCode;
        int32_t unitId;
        std::string unitCode;
    };
    CurrentIds Current() const;
    TSqlErrorEvent ErrorEvent();
    // Runs one statement on an open transaction; false (logged) when it fails.
    bool Exec(TSQLiteDatabase& db, const std::string& sql, const std::string& tag);
    // A query on the record database; null (logged) when it fails.
    std::unique_ptr<TSQLiteTable> Query(const std::string& sql, const std::string& tag);
    void ReplaceRows(const std::string& deleteSql, const std::string& insertSql, const std::string& tag);
};
