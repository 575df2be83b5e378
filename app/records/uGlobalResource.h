#pragma once
// The one object through which the shell reaches the learner's data: owns the content
// manager and the study-record manager, and keeps the "Dictionary" of named settings in the
// study-record database with a cache in front of it. User-interface thread only.
#include <memory>
#include <string>
#include <unordered_map>

class TDirectoryStruct;
class TDataManager;
class TStudyRecordManager;

class TGlobalResource {
public:
    // Creates the content manager, then the study-record manager; their resource errors
    // pass through. The folder layout is not owned and must outlive the store.
    explicit TGlobalResource(TDirectoryStruct& directory);
    // Frees the study-record manager before the content manager it follows.
    ~TGlobalResource();
    TGlobalResource(const TGlobalResource&) = delete;
    TGlobalResource& operator=(const TGlobalResource&) = delete;

    TDirectoryStruct* Directory = nullptr;
    std::unique_ptr<TDataManager> DataManager;
    std::unique_ptr<TStudyRecordManager> StudyRecordManager;
    bool DisplayHintBubble = true;  // the course preview reports it once and clears it
    std::unordered_map<std::string, std::string> DictionaryCache;

    // The cached value, else the stored one (trimmed, then cached); empty when there is none.
    std::string GetDictionary(const std::string& key);
    // Caches the value as given, then updates the key's row or inserts one.
    void SetDictionary(const std::string& key, const std::string& value);

    void OnSqlError(const std::string& tag, const std::string& sql, const std::string& errorMessage);

private:
    std::string DictionaryDBFile() const;
};
