/*
 * Renders the content objects as JSON values and supplies the text helpers they use. Each ToJSON
 * fills an object field by field, with trimming, passage normalisation or "\"-to-"###" replacement
 * applied on the way out. A word's choice of meanings is fetched lazily through its handler and
 * cached in the word. Word lists keep the sub-lists they build per classification key, and Clear
 * empties that cache before the words go.
 */
#include "app/content/uDataStruct.h"

#include "shared/foundation/uCommonFunction.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

EListError::EListError(int index) : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

// Bytes are compared as unsigned, so UTF-8 bytes of 128 or more are never trimmed. For example,
// "\t ab\n" becomes "ab", and an all-blank text becomes empty.
std::string TrimControl(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

// Example: "A\r\n  B \n" loses its carriage return, then its trailing " \n", giving "A\n  B". The
// loop then removes the two blanks after the line feed, leaving "A\nB".
std::string NormalizePassageText(std::string text) {
    std::erase(text, '\r');
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return text;
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
    std::size_t from = 0;
    for (;;) {
        std::size_t feed = text.find('\n', from);
        // A line feed that is the last character has nothing after it to remove, so the scan stops
        // there.
        if (feed == std::string::npos || feed + 1 >= text.size()) break;
        std::size_t end = feed + 1;
        // The run after the line feed, never taking the text's last character.
        while (end < text.size() - 1 && (text[end] == ' ' || text[end] == '\t')) ++end;
        text.erase(feed + 1, end - feed - 1);
        // The search resumes right after the kept line feed, so an immediately following line feed
        // is handled on the next pass.
        from = feed + 1;
    }
    return text;
}

TJsonValue TBookHead::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["Code"] = Code;
    o["Title"] = Title;
    o["Volume"] = Volume;
    o["Grade"] = Grade;
    o["Publisher"] = Publisher;
    o["CoverPictureFile"] = CoverPictureFile;
    o["SerialNumber"] = SerialNumber;
    return o;
}

std::unique_ptr<TUnitHead> TUnitHead::Clone() const {
    return std::make_unique<TUnitHead>(*this);
}

TJsonValue TUnitHead::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["Id"] = Id;
    o["Code"] = Code;
    o["Name"] = Name;
    o["Title"] = Title;
    o["UnitIndex"] = UnitIndex;
    o["TitleTranslate"] = TitleTranslate;
    return o;
}

TJsonValue TBook::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["Id"] = Id;
    o["BookHead"] = BookHead.ToJSON();
    o["UnitHeadList"] = UnitHeadList.ToJSON();
    return o;
}

TJsonValue TWordExample::ToJSON() {
    // The text must be longer than two characters, so "!?" stays whole while "Stop!?" becomes
    // "Stop!". The change is made to the stored Text, which is why this ToJSON is not const.
    if (Text.size() > 2 && Text.back() == '?') {
        char before = Text[Text.size() - 2];
        if (before == '!' || before == '.' || before == '?') Text.pop_back();
    }
    TJsonValue o = TJsonValue::object();
    o["Text"] = TrimControl(Text);
    o["Translate"] = TrimControl(Translate);
    o["AudioFile"] = AudioFile;
    return o;
}

TJsonValue TWordTranslateSelect::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    // Only the rendered value carries "###" in place of each "\"; the stored Selecting keeps its
    // separators.
    o["Selecting"] = ReplaceAll(Selecting, "\\", "###");
    o["Selectingkey"] = Selectingkey;
    return o;
}

TWordTranslateSelect& TWord::GetWordTranslateSelect() {
    // A Selecting made only of blanks counts as no choice, so the handler is asked again on every
    // call until it returns a non-blank one.
    if (!TrimControl(WordTranslateSelect->Selecting).empty()) return *WordTranslateSelect;
    if (OnGetWordTranslateSelect) {
        try {
            std::unique_ptr<TWordTranslateSelect> choice = OnGetWordTranslateSelect(*this);
            // A null result or a std::exception keeps the previous choice, so a reference can
            // always be returned.
            if (choice) WordTranslateSelect = std::move(choice);
        } catch (const std::exception& e) {
            LogError("TWord.GetWordTranslateSelect Error [%s]", {e.what()});
        }
    }
    return *WordTranslateSelect;
}

TJsonValue TWord::ToJSON() {
    TJsonValue o = TJsonValue::object();
    o["Id"] = Id;
    o["Identity"] = Identity;
    o["Text"] = Text;
    o["Label"] = Label;
    o["Flag"] = Flag;
    o["Spell"] = Utf8ToCharCodes(Spell);
    o["Property"] = Property;
    o["Translate"] = Translate;
    o["AudioFile"] = AudioFile;
    o["Phonetic"] = Phonetic;
    o["Period"] = Period;
    // Rendering a word can call its handler, which is why TWord::ToJSON is not const.
    o["WordTranslateSelect"] = GetWordTranslateSelect().ToJSON();
    o["WordExampleList"] = WordExampleList.ToJSON();
    o["Level"] = Level;
    o["Classify"] = Classify;
    o["BaseTranslate"] = BaseTranslate;
    o["ExampleTranslateBaseIndex"] = ExampleTranslateBaseIndex;
    return o;
}

namespace {

std::string ClassifyKey(const std::string& classify, const std::string& level) {
    // Example: "A\B" gives key "A" at Level1 and "A\B" at any other level. A Level1 text without
    // "\" gives the empty key, so all such words share one group.
    if (level == "Level1") {
        std::size_t slash = classify.find('\\');
        return slash == std::string::npos ? std::string() : classify.substr(0, slash);
    }
    return classify;
}

}  // namespace

void TWordList::Clear() {
    // The cached sub-lists point at this list's words, so they are dropped along with the words.
    ClassifyCache.clear();
    TIdList<TWord>::Clear();
}

TWordList& TWordList::GetWordListByClassify(const std::string& classify, const std::string& level) {
    const std::string key = ClassifyKey(classify, level);
    auto found = ClassifyCache.find(key);
    if (found != ClassifyCache.end()) return *found->second;
    // The sub-list does not own its words, so the words are freed only by this list.
    auto group = std::make_unique<TWordList>(false);
    for (TWord* word : *this)
        if (ClassifyKey(word->Classify, level) == key) group->Add(word);
    // The reference is taken before the move; moving the unique_ptr keeps the list at the same
    // address, so the returned reference stays valid.
    TWordList& result = *group;
    ClassifyCache.emplace(key, std::move(group));
    return result;
}

TJsonValue TPassage::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["Id"] = Id;
    o["Identity"] = Identity;
    o["Title"] = Title;
    o["Text"] = NormalizePassageText(Text);
    o["Translate"] = Translate;
    o["AudioFile"] = AudioFile;
    o["PhoneticFile"] = PhoneticFile;
    o["SyncopateFile"] = SyncopateFile;
    o["WordCount"] = WordCount;
    o["PassageType"] = PassageType;
    o["TextTranselate"] = TextTranselate;
    o["Classify"] = Classify;
    return o;
}

int TPassageList::IndexOfFirstRequired() const {
    int index = 0;
    for (TPassage* passage : *this) {
        // Returns the position of the first passage whose type matches the first entry of
        // PassageCategoryNames.
        if (passage->PassageType == PassageCategoryNames[0]) return index;
        ++index;
    }
    return -1;
}

TJsonValue TQuestion::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["Id"] = Id;
    o["Types"] = Types;
    o["Text"] = Text;
    o["Option"] = ReplaceAll(Option, "\\", "###");
    o["Key"] = Key;
    return o;
}

TJsonValue TKnowledge::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["Id"] = Id;
    o["Title"] = Title;
    o["Text"] = Text;
    return o;
}

namespace {

// Characters and titles render the same four fields through this one helper.
TJsonValue ThemeEntryJSON(int32_t id, int32_t score, const std::string& name, const std::string& path) {
    TJsonValue o = TJsonValue::object();
    o["Id"] = id;
    o["Score"] = score;
    o["Name"] = name;
    o["Path"] = path;
    return o;
}

}  // namespace

TJsonValue TVirtualCharacters::ToJSON() const {
    return ThemeEntryJSON(Id, Score, Name, Path);
}

TJsonValue TVirtualTitle::ToJSON() const {
    return ThemeEntryJSON(Id, Score, Name, Path);
}

TJsonValue TUnitSummaryInfo::ToJSON() const {
    TJsonValue o = TJsonValue::object();
    o["WordCount"] = WordCount;
    o["PassageCount"] = PassageCount;
    o["ChoiceQuestionCount"] = ChoiceQuestionCount;
    o["FillQuestionCount"] = FillQuestionCount;
    o["KnowledgeCount"] = KnowledgeCount;
    return o;
}
