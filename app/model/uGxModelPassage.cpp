// The passage, question and knowledge operations: the unit's passages with their files, the
// current passage, the record folder, questions and knowledge points, and the results of
// reading and answering.
#include <fstream>
#include <iterator>

#include "app/content/uDirectoryStruct.h"
#include "app/model/uGxModel.h"
#include "app/model/uGxModelDocs.h"
#include "app/records/uOrnStudyAnalyzer.h"
#include "shared/foundation/uCommonFunction.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

using namespace gxmodel;

namespace {

// Indexes into StudyFunctionNames of the two passage functions whose RealScore is also stored on
// the current passage record.
constexpr uint8_t kPassageRead = 7;
constexpr uint8_t kPassageRecite = 8;

// A passage's content file parsed; nullopt when it is missing, unreadable or not JSON.
std::optional<TJsonValue> ReadContentFile(const std::string& fileName) {
    try {
        // Any exception from reading or parsing, not only a parse error, gives nullopt.
        return JsonParse(ReadUtf8TextFile(fileName, false));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Lines split at CR LF, CR or LF, each given back followed by CR LF.
std::string WithCrLfLines(const std::string& text) {
    std::string out;
    // Spare room of a sixteenth for the CR and LF bytes added to lines that do not already end in
    // CR LF.
    out.reserve(text.size() + text.size() / 16);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.append(text, start, end - start).append("\r\n");
        // A CR directly followed by LF is one break, and any other CR or LF is a break on its own,
        // so "a\rb\n\nc" gives "a\r\nb\r\n\r\nc\r\n". A final break adds no empty line, and empty
        // text stays empty.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return out;
}

}  // namespace

// Serves the current passage index, or the first required passage when the index is negative, and
// gives -1 when the result is outside the list. With 3 passages, index -1 and first required 2
// give 2, while index 5 gives -1. The fallback is not written back to the records.
int TGxModel::PassageToServe() const {
    const TPassageList& passages = Content(*GlobalResource).GetCurrentUnit().UnitContent.PassageList;
    int at = Records(*GlobalResource).PassageStudyList->CurrentPassageIndex;
    if (at < 0) at = passages.IndexOfFirstRequired();
    return at >= 0 && at < passages.Count() ? at : -1;
}

TJsonValue TGxModel::PassageEntries(bool withContent) {
    TDataManager& content = Content(*GlobalResource);
    const TPassageStudyList& records = *Records(*GlobalResource).PassageStudyList;
    // Every record of the unit lies in the same folder.
    const std::string recordDir = records.Count() > 0 ? SlashForm(records.Items(0)->UnitRecordPath()) : std::string();
    const std::string modulesDir = SlashForm(GlobalResource->Directory->ModulesPath);
    // The passages' pages read from the modules folder they are handed.
    if (FrmMain) FrmMain->GrantModuleFolder(modulesDir);
    TJsonValue entries = TJsonValue::array();
    for (const TPassage* passage : content.GetCurrentUnit().UnitContent.PassageList) {
        // A passage whose content file cannot be read or parsed is only logged and left out of the
        // array; content that parses to something other than an object gets an empty object as its
        // entry.
        auto parsed = ReadContentFile(passage->SyncopateFile);
        if (!parsed) {
            ::LogError("Parse passage error PassageId[%d]", {passage->Id});
            continue;
        }
        if (!parsed->is_object()) {
            entries.push_back(TJsonValue::object());
            continue;
        }
        // Apart from TTSJson, AudioFile, RecordDir, ModulesDir, the headings and Passage, the
        // members hold fixed placeholder values that are the same for every passage.
        TJsonValue entry = NewDocument();
        entry["Lexdrill"] = TJsonValue::array();
        entry["url"] = "";
        entry["PromptVoice"] = nullptr;
        entry["Group"] = "0";
        entry["ID"] = "0";
        entry["PassageType"] = "";
        entry["Text"] = "";
        // The parsed content is sent only when withContent is set, and it is moved because it is
        // not used again.
        if (withContent) entry["TTSJson"] = std::move(*parsed);
        entry["Paper"] = "";
        entry["RefFiles"] = TJsonValue::array();
        entry["AudioFile"] = SlashForm(passage->AudioFile);
        entry["RecordDir"] = recordDir;
        entry["ModulesDir"] = modulesDir;
        AddHeadings(entry, content);
        entry["Passage"] = passage->ToJSON();
        entries.push_back(std::move(entry));
    }
    return entries;
}

void TGxModel::GetReadPassageContent(std::string& Json) {
    ::LogInfo("TReadPassageController.Start");
    TJsonValue doc = NewDocument();
    // The read document carries each passage's parsed content and the raw CurrentPassageIndex,
    // even when that index is negative.
    doc["Passages"] = PassageEntries(true);
    doc["CurrentPassageIndex"] = Records(*GlobalResource).PassageStudyList->CurrentPassageIndex;
    doc["VirtualCharacter"] = VirtualCharacter(*GlobalResource);
    doc["SoundPath"] = SoundPath(*GlobalResource);
    Json = JsonToText(doc);
}

void TGxModel::GetPassageContent(std::string& Json) {
    TDataManager& content = Content(*GlobalResource);
    TPassageStudyList& records = *Records(*GlobalResource).PassageStudyList;
    // Unlike PassageToServe, this stores the fallback to the first required passage in the
    // records, so it holds for later operations.
    if (records.CurrentPassageIndex < 0)
        records.CurrentPassageIndex = content.GetCurrentUnit().UnitContent.PassageList.IndexOfFirstRequired();
    TJsonValue doc = NewDocument();
    doc["Passages"] = PassageEntries(false);
    doc["CurrentIndex"] = records.CurrentPassageIndex;
    doc["VirtualCharacter"] = VirtualCharacter(*GlobalResource);
    doc["SoundPath"] = SoundPath(*GlobalResource);
    doc["CompletenessInfo"] = FunctionCompletions(*GlobalResource, TOrnStudyAnalyzer::PassageFunctionIndexes);
    Json = JsonToText(doc);
}

void TGxModel::GetPassageScriptText(std::string& Text) {
    Text.clear();
    const TPassageList& passages = Content(*GlobalResource).GetCurrentUnit().UnitContent.PassageList;
    // The current passage only: no fallback to the compulsory one here.
    const int at = Records(*GlobalResource).PassageStudyList->CurrentPassageIndex;
    if (at < 0 || at >= passages.Count()) return;
    const std::string& fileName = passages.Items(at)->PhoneticFile;
    // The file is read in binary, so the original line ends reach WithCrLfLines. A file that
    // cannot be opened gives an empty string and is_open false, so it is logged and Text stays
    // empty.
    std::ifstream in(fileName, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        ::LogError("TGxModel.GetPassageScriptText Read Fail File[%s]", {fileName});
        return;
    }
    Text = WithCrLfLines(raw);
}

void TGxModel::GetPassageContentFile(std::string& Path) {
    // Both path getters serve the passage that PassageToServe picks and give "" when it finds
    // none.
    const int at = PassageToServe();
    Path = at >= 0 ? Content(*GlobalResource).GetCurrentUnit().UnitContent.PassageList.Items(at)->SyncopateFile : "";
}

void TGxModel::GetPassageScriptFile(std::string& Path) {
    const int at = PassageToServe();
    Path = at >= 0 ? Content(*GlobalResource).GetCurrentUnit().UnitContent.PassageList.Items(at)->PhoneticFile : "";
}

void TGxModel::SetCurrentPassageIndex(int32_t Index) {
    // Stored without a range check: a negative index falls back to the first required passage, and
    // an out-of-range index serves nothing.
    Records(*GlobalResource).PassageStudyList->CurrentPassageIndex = Index;
}

void TGxModel::GetRecordPath(std::string& Path) {
    Path.clear();
    const TStudyRecordManager& records = Records(*GlobalResource);
    // Word records are tried first, then passage records, then question records. The first record
    // found gives the unit's record folder, and with no records Path stays empty.
    if (records.WordStudyList->Count() > 0)
        Path = records.WordStudyList->Items(0)->UnitRecordPath();
    else if (records.PassageStudyList->Count() > 0)
        Path = records.PassageStudyList->Items(0)->UnitRecordPath();
    else if (records.QuestionStudyList->Count() > 0)
        Path = records.QuestionStudyList->Items(0)->UnitRecordPath();
}

void TGxModel::SavePassageStudyResult(const std::string& Json) {
    ::LogInfo("TGxModel.SavePassageStudyResult");
    const auto doc = ParseObject(Json);
    if (!doc) return;
    // A Score that is missing, not a number or out of range reads as 0, and only a positive score
    // is added.
    const int32_t score = IntegerOr0(*doc, "Score");
    if (score > 0) AddScore(score);
    ::LogInfo("TGxModel.SavePassageStudyResult Score[%d]", {score});
}

void TGxModel::SavePassageStudyCompleteness(const std::string& Json, uint8_t Module) {
    // Module must index StudyFunctionNames; a larger value is logged and changes nothing.
    if (Module >= StudyFunctionNames.size()) {
        ::LogError("TGxModel.SavePassageStudyCompleteness Module[%d] is no study function", {static_cast<int>(Module)});
        return;
    }
    ::LogInfo("TGxModel.SavePassageStudyCompleteness(");
    TStudyRecordManager& records = Records(*GlobalResource);
    TPassageStudyList& passages = *records.PassageStudyList;
    const int current = passages.CurrentPassageIndex;
    // Only the compulsory passage completes a unit's passage functions.
    if (current != Content(*GlobalResource).GetCurrentUnit().UnitContent.PassageList.IndexOfFirstRequired()) return;
    const auto doc = ParseObject(Json);
    if (!doc) return;
    const std::string function = StudyFunctionNames[Module];
    // A completion row is saved only the first time the function completes for the unit.
    if (IntegerOr0(*doc, "Completeness") > 0 && records.GetCurrentUnitFunStudyCompleteTimes(function) == 0)
        records.SaveFuncStudyComplete(function, "");
    if (Module != kPassageRead && Module != kPassageRecite) return;
    const auto realScore = IntegerMember(*doc, "RealScore");
    // A RealScore that is missing, out of range or negative stores nothing, and neither does a
    // current index outside the passage record list.
    if (!realScore || *realScore < 0 || current < 0 || current >= passages.Count()) return;
    TPassageStudy& record = *passages.Items(current);
    if (Module == kPassageRead)
        record.SetReadaloudScore(static_cast<float>(*realScore));
    else
        record.SetMemorizeScore(static_cast<float>(*realScore));
    // The passage record is saved only when a score was set.
    records.SavePassageStudyRecord();
}

void TGxModel::GetQuestions(std::string& Json) {
    TDataManager& content = Content(*GlobalResource);
    TJsonValue doc = NewDocument();
    AddHeadings(doc, content);
    doc["Questions"] = content.GetCurrentUnit().UnitContent.QuestionList.ToJSON();
    doc["VirtualCharacter"] = VirtualCharacter(*GlobalResource);
    doc["SoundPath"] = SoundPath(*GlobalResource);
    Json = JsonToText(doc);
}

void TGxModel::SaveQuestionStudyResult(const std::string& Json, uint8_t Module) {
    if (Module >= StudyFunctionNames.size()) {
        ::LogError("TGxModel.SaveQuestionStudyResult Module[%d] is no study function", {static_cast<int>(Module)});
        return;
    }
    ::LogInfo("TGxModel.SaveQuestionStudyResult");
    const auto doc = ParseObject(Json);
    const int32_t score = doc ? IntegerOr0(*doc, "Score") : 0;
    // ResultDetail is evaluated before AddScore, so a detail that is not an array of objects
    // throws before any score or record changes. Text that is not an object adds a score of 0.
    const TJsonValue* detail = doc ? ResultDetail(*doc, "TGxModel.SaveQuestionStudyResult") : nullptr;
    AddScore(score);
    ::LogInfo("TGxModel.SaveQuestionStudyResult Score[%d]", {score});
    if (!detail) return;
    TStudyRecordManager& records = Records(*GlobalResource);
    const std::string function = StudyFunctionNames[Module];
    // The question function completes only when TOrnStudyAnalyzer::IsFullyMastered accepts the
    // detail, and only once per unit.
    if (records.GetCurrentUnitFunStudyCompleteTimes(function) == 0 && TOrnStudyAnalyzer::IsFullyMastered(*detail))
        records.SaveFuncStudyComplete(function, "");
    TQuestionStudyList& questions = *records.QuestionStudyList;
    // Items without an integer Id or a storable Mastered, and items naming a question that has no
    // record, are skipped. The question records are saved even when no item matched.
    for (const TJsonValue& item : *detail) {
        const auto id = IntegerMember(item, "Id");
        const auto mastered = MasteredText(item);
        if (!id || !mastered) continue;
        const int at = questions.IndexOfQuestionId(*id);
        if (at >= 0) questions.Items(at)->IsRight = *mastered;
    }
    records.SaveQuestionRecord();
}

void TGxModel::GetKnowledgeContent(std::string& Json) {
    TJsonValue doc = NewDocument();
    doc["KnowledgeList"] = Content(*GlobalResource).GetCurrentUnit().UnitContent.KnowledgeList.ToJSON();
    doc["SoundPath"] = SoundPath(*GlobalResource);
    Json = JsonToText(doc);
}
