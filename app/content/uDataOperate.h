#pragma once
// The content manager: reads the shipped content databases into the content objects and holds
// the learner's selection as grade -> publisher -> book -> unit. One instance, user-interface
// thread only. Every operation opens its database afresh (uSQLiteAccess.h); the loaders of one
// unit share one connection.
#include "app/content/uDataStruct.h"
#include "app/content/uDirectoryStruct.h"
#include "app/content/uSQLiteAccess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class TDataManager {
public:
    // Raises TResNoExistsException when the textbook folder or its textbook.db3 is missing, and
    // TResGetException when reading the grades or the theme fails. `directory` is not owned.
    explicit TDataManager(TDirectoryStruct* directory);
    ~TDataManager();
    TDataManager(const TDataManager&) = delete;
    TDataManager& operator=(const TDataManager&) = delete;

    void GetGradeList();
    void GetPublisherList(int32_t gradeId);
    void GetBookList(int32_t gradeId, int32_t publisherId);

    // Selection. An index outside the grade or publisher list selects nothing: the lists below
    // it are emptied without a query.
    void SetGradeIndex(int32_t index);
    void SetPublisherIndex(int32_t index);
    // Reloads the book's unit headers, makes its record folder when it has units and fires
    // OnBookChanged. A book without units leaves no current unit (UnitIndex -1). An index
    // outside the book list raises EListError (after storing the index).
    void SetBookIndex(int32_t index);
    // Loads the unit's content (failures are logged), makes its record folder, fires
    // OnUnitChanged. An index outside the book's units while no unit is current makes none:
    // UnitIndex becomes -1 and no event fires.
    void SetUnitIndex(int32_t index);

    // Copies of the selected entries; an empty TItemEx when the index is outside the list.
    TItemEx GetCurrentGrade() const;
    TItemEx GetCurrentPublisher() const;
    // The selected book (owned by BookList); EListError when there is none.
    TBook* GetCurrentBook() const;
    // The loaded current unit; EListError at UnitIndex while no unit has been selected.
    TUnit& GetCurrentUnit() const;
    int32_t IndexOfGrade(int32_t id) const;
    int32_t IndexOfPublisher(int32_t id) const;

    void LoadCurrentUnit();
    void GetPassageList(int32_t unitId);
    void GetWordList(int32_t unitId);
    void GetQuestionList(int32_t unitId);
    void GetKnowledgeList(int32_t unitId);
    // Every word of textbook.db3, read on the first call only; owns the words.
    TWordList* GetAllWordList();
    void GetVirtualCharactersList();
    void GetVirtualTitleList();
    // Five counts of one unit of a book in BookList; the caller owns the result.
    std::unique_ptr<TUnitSummaryInfo> GetUnitSummaryInfo(int32_t bookId, int32_t unitId);

    // The multiple choice of meanings of a word (handler of every word); never raises.
    std::unique_ptr<TWordTranslateSelect> GetWordTranslateSelect(TWord& word);
    // Words of the list whose base meaning differs from the word's.
    int32_t CountDifferentBaseTranslate(const TWord& word, const TWordList& list) const;

    // Logs "<tag> SQLiteDB Execute Fail Error[<message>] SQL[<sql>]".
    void OnSqlError(const std::string& tag, const std::string& sql, const std::string& errorMessage);

    std::string TextBookPath;
    std::string ErrMsg;
    std::string BookDBFile;
    std::string TextBookDBFile;
    std::string BookPath;
    std::string UnitPath;
    std::string StudyRecordPath;
    TDirectoryStruct* Directory;
    TGradeList GradeList;
    int32_t GradeIndex = -1;
    TPublisherList PublisherList;
    int32_t PublisherIndex = -1;
    std::unique_ptr<TBookList> BookList;
    int32_t BookIndex = -1;
    int32_t UnitIndex = -1;
    std::unique_ptr<TUnit> CurrentUnit;
    std::unique_ptr<TWordList> AllWordList;
    std::function<void(TUnit& unit)> OnUnitChanged;
    std::unique_ptr<TVirtualCharactersList> VirtualCharactersList;
    std::unique_ptr<TVirtualTitleList> VirtualTitleList;
    std::function<void(TBook& book)> OnBookChanged;

    // Options of a full choice and the wrong ones among them.
    static constexpr int32_t OptionCount = 4;
    static constexpr int32_t WrongOptionCount = 3;

private:
    std::unique_ptr<TSQLiteTable> Query(const std::string& dbFile, const std::string& sql, const std::string& tag);
    std::string ThemeDBFile() const;
    // Fills a list of theme entries (characters or titles), each row inside its own guard.
    template <class TList>
    void LoadThemeList(std::unique_ptr<TList>& list, const char* sql, const char* tag, const std::string& folder);

    // The book database's one connection while a unit loads (its loaders share it); closed
    // before the load returns, so no file stays open while the learner works.
    TSQLiteDatabase* unitLoadDb_ = nullptr;
    // Position in AllWordList of the first word of each id (the list never changes once loaded).
    std::unordered_map<int32_t, int> allWordIndex_;
};
