#pragma once
// The module library of the demo's web-page modules. One library serves every page: each
// page module's folder holds a copy under the module's name (modules/<name>/<name>.so), bound
// like any script plug-in. A page calls the model's operations by their names:
//
//   ex.call("GetCourseSelectContent")         the document comes back to the page function
//                                             OnGetCourseSelectContent(text)
//   ex.call("SelectBook", 301)                passed on; a whole number as a number or a text
//   ex.call("SaveWordStudyResult", json, 2)   a document as a text, then the function number
//   ex.call("AdjustScore", 80)                the result as a text to OnAdjustScore(text)
//   ex.call("GenerateWordPaper", 12)          the paper to OnGenerateWordPaper(text)
//   ex.call("LogInfo", "text")                one line in the program's log, as it is
//
// Recording (the learner's voice, scored by the evaluation engine; see uPageRecorder.h):
//
//   ex.call("Record", name, category, script, seconds)
//        records into the unit's record folder as <name>.wav (letters, digits, "_", "-"),
//        stops after a pause in the speech or after `seconds`, and follows `script` (an
//        evaluation script such as GenerateWordPaper or GetPassageScriptText give) with the
//        engine's category "read_word", "read_sentence" or "read_chapter"; the result comes
//        to OnRecord(text). One recording at a time.
//   ex.call("RecordStop")                     ends the recording now
//
// A recording the engine cannot use, or one whose microphone was lost, is logged as a warning.
// Navigation ("goto::" and the like) never reaches the library: the main window sends it to
// the controller. Any other name is ignored (a verbose log line). A missing or unreadable
// argument raises an error that the main window shows.
#include <memory>
#include <string>
#include <string_view>

#include "plugins/dispatcher/uDispatcherBase.h"

class TPageRecorder;

class TPageModuleDispatcher final : public TDispatcherBase {
public:
    TPageModuleDispatcher();
    // Ends a running recording before the library goes.
    ~TPageModuleDispatcher() override;

    void OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) override;

    // The page function that receives the answer of an operation: "On" + its name.
    static std::u16string AnswerFunction(std::u16string_view Operation);

private:
    void Record(const TVariantArray& Args);
    void Recorded(const std::string& Result);

    std::unique_ptr<TPageRecorder> recorder_;  // made by the first recording
};
