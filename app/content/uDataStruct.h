#pragma once
// In-memory form of the course content: grades and publishers, books with their unit headers,
// the current unit with its words, passages, questions and knowledge points, the theme's
// characters and titles. Each class renders itself as a JSON value (ToJSON; the caller owns it).
//
// Ownership: every list owns its items, except TWordList made non-owning: the current unit's word
// list and the per-classification lists refer to words owned by the content manager's list of
// all words, and never free them.
#include "platform/json/JsonText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

// Raised by Items() for an index outside the list: "List index out of bounds (<index>)".
class EListError : public std::out_of_range {
public:
    explicit EListError(int index);
};

// An ordered list of items; an owning list frees the items it removes or holds at its end.
template <class T>
class TContentList {
public:
    explicit TContentList(bool ownsItems = true) : owns_(ownsItems) {}
    virtual ~TContentList() { FreeItems(); }
    TContentList(const TContentList&) = delete;
    TContentList& operator=(const TContentList&) = delete;

    // Appends and returns the index; an owning list takes the item over (also when this throws).
    int Add(T* item) {
        try {
            items_.push_back(item);
        } catch (...) {
            if (owns_) delete item;
            throw;
        }
        return static_cast<int>(items_.size()) - 1;
    }
    virtual void Clear() {
        FreeItems();
        items_.clear();
    }
    int Count() const { return static_cast<int>(items_.size()); }
    T* Items(int index) const {
        if (index < 0 || index >= Count()) throw EListError(index);
        return items_[static_cast<std::size_t>(index)];
    }
    bool OwnsItems() const { return owns_; }

    // The items' JSON values in list order.
    TJsonValue ToJSON() const {
        TJsonValue array = TJsonValue::array();
        for (T* item : items_) array.push_back(item->ToJSON());
        return array;
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    void FreeItems() {
        if (!owns_) return;
        for (T* item : items_) delete item;
    }

    std::vector<T*> items_;
    bool owns_;
};

// A list whose items carry an Id.
template <class T>
class TIdList : public TContentList<T> {
public:
    using TContentList<T>::TContentList;
    // Index of the first item with this Id, -1 when none.
    int IndexOfId(int32_t id) const {
        int index = 0;
        for (T* item : *this) {
            if (item->Id == id) return index;
            ++index;
        }
        return -1;
    }
};

struct TItemEx {
    int32_t Id = 0;
    std::string Name;
};
using TGradeList = std::vector<TItemEx>;
using TPublisherList = std::vector<TItemEx>;

struct TBookHead {
    std::string Code;  // also the book's folder name under the textbook folder
    std::string Title;
    std::string Volume;
    int32_t Grade = 0;
    int32_t Publisher = 0;
    std::string CoverPictureFile;  // full path
    int32_t SerialNumber = 0;
    TJsonValue ToJSON() const;
};

struct TUnitHead {
    int32_t Id = 0;
    std::string Code;  // the unit's folder name inside the book folder
    std::string Name;
    std::string Title;
    int32_t UnitIndex = 0;
    std::string TitleTranslate;
    std::unique_ptr<TUnitHead> Clone() const;
    TJsonValue ToJSON() const;
};
using TUnitHeadList = TIdList<TUnitHead>;

struct TBook {
    int32_t Id = 0;
    TBookHead BookHead;
    TUnitHeadList UnitHeadList;
    TJsonValue ToJSON() const;
};
using TBookList = TIdList<TBook>;

struct TWordExample {
    std::string Text;
    std::string Translate;
    std::string AudioFile;  // full path
    // Drops a "?" that follows "!", "." or "?" from Text itself (kept in the object), then trims.
    TJsonValue ToJSON();
};
using TWordExampleList = TContentList<TWordExample>;

struct TWordTranslateSelect {
    std::string Selecting;     // the options' meanings joined by "\"
    std::string Selectingkey;  // 1-based number of the right option, in decimal
    TJsonValue ToJSON() const;
};

struct TWord;
// Builds a new choice of meanings for the word (the content manager's word choice).
using TWordTranslateSelectEvent = std::function<std::unique_ptr<TWordTranslateSelect>(TWord& word)>;

struct TWord {
    int32_t Id = 0;
    std::string Identity;  // never filled
    std::string Text;
    std::string Label;
    int32_t Flag = 0;
    std::string Spell;  // stored UTF-8 bytes, unconverted
    std::string Property;
    std::string Translate;  // meanings separated by "\"
    std::string AudioFile;  // full path
    std::string Phonetic;
    std::string Period;
    std::string Level;
    std::string Classify;  // levels separated by "\"
    std::string BaseTranslate;
    int32_t ExampleTranslateBaseIndex = 0;
    std::unique_ptr<TWordTranslateSelect> WordTranslateSelect = std::make_unique<TWordTranslateSelect>();
    TWordExampleList WordExampleList;
    TWordTranslateSelectEvent OnGetWordTranslateSelect;

    // The cached choice; asks the handler while the cached one is blank. Stays owned by the word.
    TWordTranslateSelect& GetWordTranslateSelect();
    TJsonValue ToJSON();
};

// Words; owning only for the list of all words. Keeps the per-classification sub-lists it made.
class TWordList : public TIdList<TWord> {
public:
    explicit TWordList(bool ownsItems = true) : TIdList<TWord>(ownsItems) {}
    ~TWordList() override { ClassifyCache.clear(); }
    void Clear() override;

    // The words sharing Classify's key at level "Level1" (text before the first "\") or
    // "Level2" (the whole text). Cached by key text alone; the list keeps the sub-list.
    TWordList& GetWordListByClassify(const std::string& classify, const std::string& level);

    std::unordered_map<std::string, std::unique_ptr<TWordList>> ClassifyCache;
};

struct TPassage {
    int32_t Id = 0;  // 0 for outside reading
    std::string Identity;
    std::string Title;
    std::string Text;  // as stored; normalised only when rendered
    std::string Translate;
    std::string AudioFile;
    std::string PhoneticFile;
    std::string SyncopateFile;
    int32_t WordCount = 0;
    std::string PassageType;
    std::string TextTranselate;  // the title's translation
    std::string Classify;
    TJsonValue ToJSON() const;
};

class TPassageList : public TContentList<TPassage> {
public:
    using TContentList<TPassage>::TContentList;
    // Index of the first compulsory passage, -1 when none.
    int IndexOfFirstRequired() const;
};

struct TQuestion {
    int32_t Id = 0;
    std::string Types;
    std::string Text;
    std::string Option;  // options separated by "\"
    std::string Key;
    TJsonValue ToJSON() const;
};
using TQuestionList = TContentList<TQuestion>;

struct TKnowledge {
    int32_t Id = 0;
    std::string Title;
    std::string Text;
    TJsonValue ToJSON() const;
};
using TKnowledgeList = TContentList<TKnowledge>;

struct TVirtualCharacters {
    int32_t Id = 0;
    int32_t Score = 0;
    std::string Name;
    std::string Path;  // full path of its entry in the theme
    TJsonValue ToJSON() const;
};
using TVirtualCharactersList = TIdList<TVirtualCharacters>;

struct TVirtualTitle {
    int32_t Id = 0;
    int32_t Score = 0;
    std::string Name;
    std::string Path;
    TJsonValue ToJSON() const;
};
using TVirtualTitleList = TContentList<TVirtualTitle>;

struct TUnitContent {
    TWordList WordList{false};  // refers to words of the list of all words
    TPassageList PassageList;
    TQuestionList QuestionList;
    TKnowledgeList KnowledgeList;
};

struct TUnit {
    std::unique_ptr<TUnitHead> UnitHead = std::make_unique<TUnitHead>();
    TUnitContent UnitContent;
    // Puts a new header in place, releasing the previous one.
    void SetUnitHead(std::unique_ptr<TUnitHead> head) { UnitHead = std::move(head); }
};

struct TUnitSummaryInfo {
    int32_t WordCount = 0;
    int32_t PassageCount = 0;
    int32_t ChoiceQuestionCount = 0;
    int32_t FillQuestionCount = 0;
    int32_t KnowledgeCount = 0;
    TJsonValue ToJSON() const;
};

// A passage text for display: carriage returns removed, trailing line feeds and blanks removed,
// leading blanks removed, and the blanks and tabs after each inner line feed removed.
std::string NormalizePassageText(std::string text);

// Removes every character of code 32 or less from both ends.
std::string TrimControl(const std::string& text);
