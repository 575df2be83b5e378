/*
 * Shared helpers for the model's operations: building the JSON documents sent to modules and
 * reading the documents modules send back. Each outgoing document starts from NewDocument and is
 * filled from the current book and unit of the DataManager and from the StudyRecordManager, both
 * reached through the GlobalResource passed in. For incoming text, ParseObject turns it into an
 * object, IntegerMember and MasteredText read single members, and ResultDetail checks the detail
 * array; the shown callers do that check before any record is changed.
 */
#include "app/model/uGxModelDocs.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/content/uDirectoryStruct.h"
#include "shared/foundation/uCommonFunction.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

namespace gxmodel {

TJsonValue NewDocument() {
    TJsonValue doc = TJsonValue::object();
    doc.get_ref<TJsonValue::object_t&>().reserve(32);
    return doc;
}

void AddHeadings(TJsonValue& doc, TDataManager& content, bool bookOnly) {
    const TBook& book = *content.GetCurrentBook();
    doc["PublisherName"] = content.GetCurrentPublisher().Name;
    doc["GradeName"] = content.GetCurrentGrade().Name;
    doc["BookTitle"] = book.BookHead.Title;
    doc["BookVolume"] = book.BookHead.Volume;
    if (bookOnly) return;
    const TUnitHead& unit = *content.GetCurrentUnit().UnitHead;
    doc["UnitName"] = unit.Name;
    doc["UnitTitle"] = unit.Title;
}

TJsonValue VirtualCharacter(TGlobalResource& store) {
    const TVirtualCharactersList* characters = Content(store).VirtualCharactersList.get();
    // No character list, or a negative index for the learner's character Id, gives an empty
    // object.
    const int at = characters ? characters->IndexOfId(Records(store).VirtualCharactersStudy->VirtualCharactersId) : -1;
    return at >= 0 ? characters->Items(at)->ToJSON() : TJsonValue::object();
}

const std::string& SoundPath(TGlobalResource& store) { return store.Directory->DefaultSoundPath; }

std::string SlashForm(const std::string& path) { return ReplaceAll(path, "\\", "/"); }

TJsonValue SingleNumber(float value) {
    // Infinite and NaN values skip the text step and go to JSON as a double.
    if (!std::isfinite(value)) return TJsonValue(static_cast<double>(value));
    char text[64];
    // to_chars of a float writes the shortest text that reads back as that float, and reading that
    // text as a double gives, for 0.1f, the double 0.1 rather than 0.100000001490116..., so the
    // JSON shows 0.1.
    auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0;
    std::from_chars(text, written.ptr, shortest);
    return TJsonValue(shortest);
}

TJsonValue FunctionCompletions(TGlobalResource& store, const uint8_t (&indexes)[4]) {
    TDataManager& content = Content(store);
    std::vector<std::string> names;
    for (uint8_t index : indexes) names.emplace_back(StudyFunctionNames[index]);
    const std::vector<int32_t> times = Records(store).GetFunStudyCompleteTimes(
        content.GetCurrentBook()->Id, content.GetCurrentUnit().UnitHead->Id, names);
    TJsonValue counts = TJsonValue::object();
    // Assumes GetFunStudyCompleteTimes returns one count per name, in the order of `names`; every
    // entry of `indexes` must be a valid StudyFunctionNames index.
    for (size_t i = 0; i < names.size(); ++i) counts[names[i]] = times[i];
    return counts;
}

int32_t ChoiceQuestionCount(const TQuestionList& questions) {
    int32_t count = 0;
    for (const TQuestion* question : questions)
        if (question->Types == QuestionTypeNames[0]) ++count;
    return count;
}

std::optional<TJsonValue> ParseObject(const std::string& json) {
    try {
        TJsonValue value = JsonParse(json);
        // Only EJsonParseError is caught; a valid array, string or number also gives nullopt.
        if (value.is_object()) return value;
    } catch (const EJsonParseError&) {
    }
    return std::nullopt;
}

std::optional<int32_t> IntegerMember(const TJsonValue& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    // Integers are range-checked as integers, so 4294967296 gives nullopt rather than a wrapped
    // value.
    if (it->is_number_integer()) {
        if (it->is_number_unsigned()) {
            const auto value = it->get<uint64_t>();
            if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
            return static_cast<int32_t>(value);
        }
        const auto value = it->get<int64_t>();
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return static_cast<int32_t>(value);
    }
    const double rounded = std::nearbyint(it->get<double>());  // the default mode: halves to even
    // The check is written as a negated conjunction, so NaN, which fails every comparison, also
    // gives nullopt; 2.5 gives 2, 3.5 gives 4 and 1e10 gives nullopt.
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(rounded);
}

std::optional<std::string> MasteredText(const TJsonValue& item) {
    auto it = item.find("Mastered");
    if (it == item.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // A boolean is stored as "True" or "False", which the unit report reads without regard to
    // case; a number is stored as its JSON text, such as "1".
    if (it->is_boolean()) return std::string(it->get<bool>() ? "True" : "False");
    if (it->is_number()) return JsonToText(*it);
    return std::nullopt;
}

const TJsonValue* ResultDetail(const TJsonValue& object, const char* operation) {
    auto it = object.find("ResultDetail");
    if (it == object.end()) return nullptr;
    bool objects = it->is_array();
    // An empty array passes, since the loop never runs; anything that is not an array fails at
    // once.
    for (size_t i = 0; objects && i < it->size(); ++i) objects = (*it)[i].is_object();
    if (!objects) throw EInvalidCast(std::string(operation) + " ResultDetail is not an array of objects");
    return &*it;
}

}  // namespace gxmodel
