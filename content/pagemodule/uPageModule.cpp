/*
 * Turns calls from a page script into calls on a TGxModelBase. The constant table kOperations
 * pairs each operation name with an adapter that checks and converts the variant arguments,
 * throwing std::invalid_argument on a missing or mistyped argument. An adapter's optional text
 * answer goes back to the page through FCallScript as "On" plus the operation name. Record and
 * RecordStop bypass the table: Record validates its four arguments, then starts a lazily built
 * TPageRecorder whose completion reaches the page as OnRecord through Recorded. ScriptPluginLoad
 * creates the dispatcher.
 */
#include "content/pagemodule/uPageModule.h"

#include <charconv>
#include <optional>
#include <stdexcept>

#include "content/pagemodule/uPageRecorder.h"
#include "platform/format/SysFormat.h"
#include "platform/json/JsonText.h"
#include "platform/text/TextCodec.h"
#include "shared/model/uGxModelBase.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

using TAnswer = std::optional<std::string>;
using TArgs = const TVariantArray&;

// Narrowed names are used in error and log messages.
std::string Narrow(std::u16string_view text) { return talvic::text::Utf16ToUtf8(text); }

// The argument at Index: the page's values arrive as numbers, texts or Booleans.
const TVariantValue& Argument(TArgs args, size_t index, std::string_view operation) {
    // The index counts from zero, but the message counts from one, so index 1 reports "argument 2
    // is missing".
    if (index >= args.size())
        throw std::invalid_argument(std::string(operation) + ": argument " + std::to_string(index + 1) + " is missing");
    return args[index];
}

int32_t WholeNumber(TArgs args, size_t index, std::string_view operation) {
    try {
        // EVariantError is turned into invalid_argument so that callers see a single exception
        // type; a missing argument's invalid_argument passes through unchanged.
        return Argument(args, index, operation).AsInteger();
    } catch (const EVariantError&) {
        throw std::invalid_argument(std::string(operation) + ": argument " + std::to_string(index + 1) +
                                    " is not a whole number");
    }
}

std::string Text(TArgs args, size_t index, std::string_view operation) {
    // Unlike WholeNumber, no EVariantError is translated here.
    return Argument(args, index, operation).AsString();
}

uint8_t FunctionNumber(TArgs args, size_t index, std::string_view operation) {
    const int32_t number = WholeNumber(args, index, operation);
    // Checked before narrowing to uint8_t, so 256 is rejected rather than wrapping to 0.
    if (number < 0 || number > 255)
        throw std::invalid_argument(std::string(operation) + ": the function number " + std::to_string(number) +
                                    " is out of range");
    return static_cast<uint8_t>(number);
}

template <class Number>
std::string NumberText(Number value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars with no format gives the shortest text that reads back to the same value, so 2.5f
    // becomes "2.5".
    return std::string(buffer, result.ptr);
}

// One operation of the model as a page reaches it.
struct TOperation {
    std::u16string_view Name;
    // Run receives the operation name in UTF-8 for its error messages, and returns nullopt when
    // the page gets no answer.
    TAnswer (*Run)(TGxModelBase& Model, TArgs Args, std::string_view Name);
};

template <void (TGxModelBase::*Op)(std::string&)>
TAnswer Gives(TGxModelBase& model, TArgs, std::string_view) {
    std::string text;
    (model.*Op)(text);
    return text;
}

template <void (TGxModelBase::*Op)()>
TAnswer TakesNothing(TGxModelBase& model, TArgs, std::string_view) {
    (model.*Op)();
    return std::nullopt;
}

template <void (TGxModelBase::*Op)(int32_t)>
TAnswer TakesNumber(TGxModelBase& model, TArgs args, std::string_view name) {
    (model.*Op)(WholeNumber(args, 0, name));
    return std::nullopt;
}

template <void (TGxModelBase::*Op)(const std::string&)>
TAnswer TakesDocument(TGxModelBase& model, TArgs args, std::string_view name) {
    (model.*Op)(Text(args, 0, name));
    return std::nullopt;
}

template <void (TGxModelBase::*Op)(const std::string&, uint8_t)>
TAnswer TakesDocumentOfFunction(TGxModelBase& model, TArgs args, std::string_view name) {
    (model.*Op)(Text(args, 0, name), FunctionNumber(args, 1, name));
    return std::nullopt;
}

template <void (TGxModelBase::*Op)(const std::string&, const TVarRec*, int32_t)>
TAnswer Logs(TGxModelBase& model, TArgs args, std::string_view name) {
    const std::string line = Text(args, 0, name);
    const TVarRec value(line);
    (model.*Op)("%s", &value, 0);  // the page's text is never a format
    return std::nullopt;
}

TAnswer AdjustScore(TGxModelBase& model, TArgs args, std::string_view name) {
    // The returned number is sent back as decimal text.
    return NumberText(model.AdjustScore(WholeNumber(args, 0, name)));
}

TAnswer AdjustScore5(TGxModelBase& model, TArgs args, std::string_view name) {
    float score = 0;
    try {
        // Any value AsDouble accepts is narrowed to float.
        score = static_cast<float>(Argument(args, 0, name).AsDouble());
    } catch (const EVariantError&) {
        throw std::invalid_argument(std::string(name) + ": argument 1 is not a number");
    }
    return NumberText(model.AdjustScore5(score));
}

TAnswer GenerateWordPaper(TGxModelBase& model, TArgs args, std::string_view name) {
    std::string paper;
    // The whole number is passed first, and the model fills the paper.
    model.GenerateWordPaper(WholeNumber(args, 0, name), paper);
    return paper;
}

// Searched linearly with exact, case-sensitive comparison; the first matching entry wins. Record
// and RecordStop are caught before this table is searched.
constexpr TOperation kOperations[] = {
    {u"LogError", Logs<&TGxModelBase::LogError>},
    {u"LogWarning", Logs<&TGxModelBase::LogWarning>},
    {u"LogInfo", Logs<&TGxModelBase::LogInfo>},
    {u"LogVerbose", Logs<&TGxModelBase::LogVerbose>},
    {u"AddScore", TakesNumber<&TGxModelBase::AddScore>},
    {u"AdjustScore", AdjustScore},
    {u"AdjustScore5", AdjustScore5},
    {u"SelectGrade", TakesNumber<&TGxModelBase::SelectGrade>},
    {u"SelectPublisher", TakesNumber<&TGxModelBase::SelectPublisher>},
    {u"SelectBook", TakesNumber<&TGxModelBase::SelectBook>},
    {u"SelectUnit", TakesNumber<&TGxModelBase::SelectUnit>},
    {u"GetCourseSelectContent", Gives<&TGxModelBase::GetCourseSelectContent>},
    {u"LoadStudyProgress", TakesNothing<&TGxModelBase::LoadStudyProgress>},
    {u"GetWordContent", Gives<&TGxModelBase::GetWordContent>},
    {u"GenerateWordPaper", GenerateWordPaper},
    {u"GetWordListenContent", Gives<&TGxModelBase::GetWordListenContent>},
    {u"SaveWordStudyResult", TakesDocumentOfFunction<&TGxModelBase::SaveWordStudyResult>},
    {u"SaveWordExploreResult", TakesDocument<&TGxModelBase::SaveWordExploreResult>},
    {u"SaveWordListenResult", TakesDocument<&TGxModelBase::SaveWordListenResult>},
    {u"GetReadPassageContent", Gives<&TGxModelBase::GetReadPassageContent>},
    {u"GetPassageScriptText", Gives<&TGxModelBase::GetPassageScriptText>},
    {u"SavePassageStudyResult", TakesDocument<&TGxModelBase::SavePassageStudyResult>},
    {u"SavePassageStudyCompleteness", TakesDocumentOfFunction<&TGxModelBase::SavePassageStudyCompleteness>},
    {u"GetQuestions", Gives<&TGxModelBase::GetQuestions>},
    {u"SaveQuestionStudyResult", TakesDocumentOfFunction<&TGxModelBase::SaveQuestionStudyResult>},
    {u"GetCoursePreviewContent", Gives<&TGxModelBase::GetCoursePreviewContent>},
    {u"GetOrnShopContent", Gives<&TGxModelBase::GetOrnShopContent>},
    {u"SaveCharacterSettings", TakesDocument<&TGxModelBase::SaveCharacterSettings>},
    {u"GetUnitReportContent", Gives<&TGxModelBase::GetUnitReportContent>},
    {u"GetKnowledgeContent", Gives<&TGxModelBase::GetKnowledgeContent>},
    {u"GetWordCompleteness", Gives<&TGxModelBase::GetWordCompleteness>},
    {u"GetPassageContent", Gives<&TGxModelBase::GetPassageContent>},
    {u"SetCurrentPassageIndex", TakesNumber<&TGxModelBase::SetCurrentPassageIndex>},
    {u"GetWordStudyRecords", Gives<&TGxModelBase::GetWordStudyRecords>},
    {u"GetRecordPath", Gives<&TGxModelBase::GetRecordPath>},
    {u"GetPassageContentFile", Gives<&TGxModelBase::GetPassageContentFile>},
    {u"GetPassageScriptFile", Gives<&TGxModelBase::GetPassageScriptFile>},
    {u"SetLastRecVolume", TakesNumber<&TGxModelBase::SetLastRecVolume>},
};

// A recording's file name as the page gives it: letters, digits, "_" and "-" only, so the
// file stays in the unit's record folder.
std::string RecordingName(TArgs args) {
    std::string name = Text(args, 0, "Record");
    // At most 64 characters from the listed set; "w_01-a" passes, while "../x" fails on the dot
    // and the slash, and an empty name fails too.
    const bool plain = !name.empty() && name.size() <= 64 &&
                       name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
                           std::string::npos;
    if (!plain) throw std::invalid_argument("Record: the name \"" + name + "\" is not a plain file name");
    return name;
}

std::string Category(TArgs args) {
    std::string category = Text(args, 1, "Record");
    // Only these three categories are accepted.
    if (category != "read_word" && category != "read_sentence" && category != "read_chapter")
        throw std::invalid_argument("Record: no such category \"" + category + "\"");
    return category;
}

}  // namespace

TPageModuleDispatcher::TPageModuleDispatcher() = default;
TPageModuleDispatcher::~TPageModuleDispatcher() = default;

std::u16string TPageModuleDispatcher::AnswerFunction(std::u16string_view Operation) {
    // "GetQuestions" is answered through "OnGetQuestions".
    return u"On" + std::u16string(Operation);
}

void TPageModuleDispatcher::OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) {
    // Without a model every call, Record included, is ignored silently.
    if (!FModel) return;
    const std::string name = Narrow(Name);
    // Record's invalid_argument is not caught here, so it reaches whoever invoked the script call.
    if (Name == u"Record") return Record(Args);
    if (Name == u"RecordStop") {
        // RecordStop before any Record is a no-op.
        if (recorder_) recorder_->Stop();
        return;
    }
    for (const TOperation& operation : kOperations) {
        if (operation.Name != Name) continue;
        // Argument errors propagate out of this call; an answer is sent only when the operation
        // gives one and FCallScript is set.
        const TAnswer answer = operation.Run(*FModel, Args, Narrow(Name));
        if (answer && FCallScript) {
            const std::u16string function = AnswerFunction(Name);
            // Text that fails to convert is sent as an empty string.
            const std::u16string text = talvic::text::Utf8ToUtf16(*answer).value_or(u"");
            FCallScript(function.c_str(), text.c_str());
        }
        return;
    }
    const TVarRec value(name);
    // Unknown names are logged at verbose level rather than thrown.
    FModel->LogVerbose("Page module: no operation [%s]", &value, 0);
}

void TPageModuleDispatcher::Record(const TVariantArray& Args) {
    // Name, category, script, seconds and folder are all checked before a recorder is built, so
    // bad input never creates one.
    const std::string name = RecordingName(Args);
    const std::string category = Category(Args);
    const std::string script = Text(Args, 2, "Record");
    const int32_t seconds = WholeNumber(Args, 3, "Record");
    // The inclusive range is 1 to 120 seconds.
    if (seconds < 1 || seconds > 120) throw std::invalid_argument("Record: " + std::to_string(seconds) + " seconds");
    std::string folder;
    FModel->GetRecordPath(folder);
    if (folder.empty()) throw std::invalid_argument("Record: the unit has no record folder");
    if (!recorder_) {
        // The model's shared object 0 is taken as the speech manager, and it is used only when its
        // Owner is set.
        auto* speech = static_cast<TSpeechMgr*>(FModel->GetSharedObject(0));
        if (!speech || !speech->Owner) throw std::invalid_argument("Record: the program lends no speech manager");
        // Built once and reused; the callback captures this, and the unique_ptr member ends the
        // recorder together with the dispatcher.
        recorder_ = std::make_unique<TPageRecorder>(*speech, [this](const std::string& result) { Recorded(result); });
    }
    // A folder "rec" and the name "w1" give "rec/w1.wav"; Start returning false means an earlier
    // recording is still running.
    if (!recorder_->Start(folder + "/" + name + ".wav", script, category, seconds))
        throw std::invalid_argument("Record: a recording is still running");
}

void TPageModuleDispatcher::Recorded(const std::string& Result) {
    // A plain substring test on the result text; the warning is logged, but the result still goes
    // to the page.
    if (FModel && Result.find("\"Usable\":false") != std::string::npos) {
        const TVarRec value(Result);
        FModel->LogWarning("Page module: the recording cannot be used %s", &value, 0);
    }
    if (!FCallScript) return;
    // The result reaches the page as OnRecord.
    const std::u16string function = AnswerFunction(u"Record");
    const std::u16string text = talvic::text::Utf8ToUtf16(Result).value_or(u"");
    FCallScript(function.c_str(), text.c_str());
}

// Returns a new heap object, which the caller then owns.
TDispatcherBase* ScriptPluginLoad() { return new TPageModuleDispatcher; }
