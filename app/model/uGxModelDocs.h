#pragma once
// What the model's operations share when they build documents for modules and read the
// documents modules hand in. Internal to app/model.
#include <cstdint>
#include <optional>
#include <string>

#include "app/content/uDataOperate.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "platform/json/JsonText.h"

namespace gxmodel {

inline TDataManager& Content(TGlobalResource& store) { return *store.DataManager; }
inline TStudyRecordManager& Records(TGlobalResource& store) { return *store.StudyRecordManager; }


// An empty object with room for every member of a document, so that adding members never
// copies the (possibly large) values already in it.
TJsonValue NewDocument();

// "PublisherName", "GradeName", "BookTitle", "BookVolume", then, unless bookOnly, "UnitName"
// and "UnitTitle", appended to `doc` in this order.
void AddHeadings(TJsonValue& doc, TDataManager& content, bool bookOnly = false);

// The theme's entry of the learner's character; an empty object when the theme lacks it.
TJsonValue VirtualCharacter(TGlobalResource& store);

// The folder of the default sounds.
const std::string& SoundPath(TGlobalResource& store);

// Every "\" replaced by "/".
std::string SlashForm(const std::string& path);

// The single's shortest decimal form as a JSON number.
TJsonValue SingleNumber(float value);

// The current unit's completion counts of the given study functions (entries of the name
// table), one number member per function in the order given; read by one query.
TJsonValue FunctionCompletions(TGlobalResource& store, const uint8_t (&indexes)[4]);

// Choice questions of a question list: those whose type is exactly the choice type.
int32_t ChoiceQuestionCount(const TQuestionList& questions);

// A module's document parsed; nullopt when the text is not JSON or not a JSON object.
std::optional<TJsonValue> ParseObject(const std::string& json);

// An integer member of a module's object: a JSON number within the integer range (a fraction
// rounded to the nearest integer, halves to even); nullopt when missing or of another kind.
std::optional<int32_t> IntegerMember(const TJsonValue& object, const char* key);
inline int32_t IntegerOr0(const TJsonValue& object, const char* key) {
    return IntegerMember(object, key).value_or(0);
}

// The text a result item's "Mastered" is stored as; nullopt when the item has none to store.
std::optional<std::string> MasteredText(const TJsonValue& item);

// The array at "ResultDetail"; nullptr when there is none. A detail that is not an array of
// objects raises EInvalidCast naming the operation, so the whole result is refused.
const TJsonValue* ResultDetail(const TJsonValue& object, const char* operation);

}  // namespace gxmodel
