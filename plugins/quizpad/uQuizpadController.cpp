#include "plugins/quizpad/uQuizpadController.h"

#include <string_view>

#include "platform/format/SysFormat.h"
#include "platform/text/TextCodec.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/model/uGxModelBase.h"

namespace {

// The study function the answers are stored under.
constexpr uint8_t QuizpadModule = 0;
static_assert(std::string_view(StudyFunctionNames[QuizpadModule]) == "Quizpad");

}  // namespace

void TQuizpadController::Start() {
    if (!Model) return;
    Model->LogInfo("TQuizpadController.Start", nullptr, -1);
    std::string json;
    Model->GetQuestions(json);
    const std::u16string questions = talvic::text::Utf8ToUtf16(json).value_or(u"");
    // The document goes in as an argument: a "%" inside it is text, not a directive.
    const TVarRec line[] = {questions};
    Model->LogInfo("%s", line, 0);
    if (OnCallScript) OnCallScript(u"receivequestions", questions);
}

void TQuizpadController::SaveExerciseResult(const std::string& Json) {
    if (!Model) return;
    Model->LogInfo("TQuizpadController.SaveExerciseResult", nullptr, -1);
    Model->SaveQuestionStudyResult(Json, QuizpadModule);
}

void TQuizpadController::Stop() {
    if (!Model) return;
    Model->LogInfo("TQuizpadController.Stop", nullptr, -1);
}
