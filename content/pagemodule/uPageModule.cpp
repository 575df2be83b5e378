#include "content/pagemodule/uPageModule.h"

#include <charconv>
#include <optional>
#include <stdexcept>

#include "platform/format/SysFormat.h"
#include "platform/text/TextCodec.h"
#include "shared/model/uGxModelBase.h"

namespace {

using TAnswer = std::optional<std::string>;
using TArgs = const TVariantArray&;

std::string Narrow(std::u16string_view text) { return talvic::text::Utf16ToUtf8(text); }

// The argument at Index: the page's values arrive as numbers, texts or Booleans.
const TVariant& Argument(TArgs args, size_t index, std::string_view operation) {
    if (index >= args.size())
        throw std::invalid_argument(std::string(operation) + ": argument " + std::to_string(index + 1) + " is missing");
    return args[index];
}

int32_t WholeNumber(TArgs args, size_t index, std::string_view operation) {
    try {
        return Argument(args, index, operation).AsInteger();
    } catch (const EVariantError&) {
        throw std::invalid_argument(std::string(operation) + ": argument " + std::to_string(index + 1) +
                                    " is not a whole number");
    }
}

std::string Text(TArgs args, size_t index, std::string_view operation) {
    return Argument(args, index, operation).AsString();
}

uint8_t FunctionNumber(TArgs args, size_t index, std::string_view operation) {
    const int32_t number = WholeNumber(args, index, operation);
    if (number < 0 || number > 255)
        throw std::invalid_argument(std::string(operation) + ": the function number " + std::to_string(number) +
                                    " is out of range");
    return static_cast<uint8_t>(number);
}

template <class Number>
std::string NumberText(Number value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// One operation of the model as a page reaches it.
struct TOperation {
    std::u16string_view Name;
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
    return NumberText(model.AdjustScore(WholeNumber(args, 0, name)));
}

TAnswer AdjustScore5(TGxModelBase& model, TArgs args, std::string_view name) {
    float score = 0;
    try {
        score = static_cast<float>(Argument(args, 0, name).AsDouble());
    } catch (const EVariantError&) {
        throw std::invalid_argument(std::string(name) + ": argument 1 is not a number");
    }
    return NumberText(model.AdjustScore5(score));
}

TAnswer GenerateWordPaper(TGxModelBase& model, TArgs args, std::string_view name) {
    std::string paper;
    model.GenerateWordPaper(WholeNumber(args, 0, name), paper);
    return paper;
}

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

}  // namespace

std::u16string TPageModuleDispatcher::AnswerFunction(std::u16string_view Operation) {
    return u"On" + std::u16string(Operation);
}

void TPageModuleDispatcher::OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) {
    if (!FModel) return;
    for (const TOperation& operation : kOperations) {
        if (operation.Name != Name) continue;
        const TAnswer answer = operation.Run(*FModel, Args, Narrow(Name));
        if (answer && FCallScript) {
            const std::u16string function = AnswerFunction(Name);
            const std::u16string text = talvic::text::Utf8ToUtf16(*answer).value_or(u"");
            FCallScript(function.c_str(), text.c_str());
        }
        return;
    }
    const std::string name = Narrow(Name);
    const TVarRec value(name);
    FModel->LogVerbose("Page module: no operation [%s]", &value, 0);
}

TDispatcherBase* ScriptPluginLoad() { return new TPageModuleDispatcher; }
