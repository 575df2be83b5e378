#pragma once
// The reading game's controller: builds the passage's display text and the engine's
// reference text, runs one reading at a time (recording through the host's speech manager,
// evaluation and result threads) and turns the engine's word records into the movie's
// "WordEvaResult" calls. User-interface thread, except where a member says otherwise.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/format/SysFormat.h"
#include "plugins/zureridi/uEvaThread.h"

class TFrmNull;
class TGxModelBase;
class TSpeechMgr;

class TZureridiController {
public:
    using TCallScriptEvent = std::function<bool(std::u16string_view Name, std::u16string_view Value)>;
    using TInvokeScriptEvent = std::function<bool(std::u16string_view Name, std::span<const TVarRec> Args)>;

    // Worker steps reach the user-interface thread through Handoff, which must outlive the
    // controller; the controller closes it when it is destroyed.
    explicit TZureridiController(TFrmNull& Handoff);
    // Ends a running reading for good: stops the recording, clears the speech manager's
    // OnRecordData and OnRecordEnd when they are still this controller's, ends both threads
    // and releases every queued block and record.
    ~TZureridiController();
    TZureridiController(const TZureridiController&) = delete;
    TZureridiController& operator=(const TZureridiController&) = delete;

    // Keeps the host's manager (not owned), takes its recorded data and the ends of its
    // recordings and hands worker steps to the loop of the window it was made on.
    void AttachSpeechMgr(TSpeechMgr* Mgr);

    // The passage text: "ReceiveText" with the display text of the model's current passage.
    // A content file or evaluation script that cannot be used sends an empty text (logged).
    void StartGame();
    // The display text of a passage content file; fills WordIndexList and sets RepeatCount.
    // Empty, with an error line, when the file is missing or malformed.
    std::string ParseReadingText(const std::string& File);
    void AddWordIndex(int32_t N);
    // Extends WordIndexList for a text taken Times times; each copy's numbers run on by
    // WordsPerCopy, the words the engine counts in one copy.
    void RepeatWordIndexes(int32_t Times, int32_t WordsPerCopy);
    // Display position of the engine's word number: the last of the first run of equal
    // entries; 0 when no entry carries it.
    int32_t FindDisplayIndex(int32_t WordNumber) const;
    // The engine's reference text from the model's evaluation script, its content repeated
    // RepeatCount times. False (Text untouched) when the script cannot be read.
    bool BuildEvalText(std::string& Text);

    // Starts a reading: recording into the record folder's "SP.wav", evaluation and result
    // threads. A reading still running is ended first.
    void StartRead(bool Hard);
    // "endgame": the stop steps, then the completion event of the running evaluation is reset.
    void StopRead();
    // The speech manager's recorded buffer (user-interface thread); the controller owns it.
    void OnRecordData(TAudioBlock* Block);
    // The speech manager's end of a recording (its worker thread): a reading whose recording
    // device failed is ended as a failed evaluation is, on the user-interface thread.
    void OnRecordEnd(const std::string& FileName);

    // The handlers of the threads and the engine's notices.
    void OnEvaThreadDone();
    void OnEvaError();
    void OnEvaEnd(int32_t Value);
    void OnEvaFinal();
    void OnWordResult(int32_t WordNumber, const std::string& Tag, const std::string& Line);

    // True while a thread of a reading has not ended.
    bool ReadingAlive() const;

    TEvaProcessThread* ProcessThread = nullptr;  // the running one; owned by the controller
    TEvaThread* EvaThread = nullptr;             // the running one; owned by the controller
    TCallScriptEvent OnCallScript;
    TInvokeScriptEvent OnInvokeScript;
    TAudioQueue AudioQueue;
    TResultQueue ResultQueue;
    TSpeechMgr* SpeechMgr = nullptr;  // the host's
    TGxModelBase* Model = nullptr;    // the host's; set on "startgame"
    int32_t RepeatCount = 1;
    std::vector<int32_t> WordIndexList;

private:
    // Stops the recording, tells the result thread to end, clears the evaluation's Running.
    void StopSteps();
    // Passes on the word records still queued, in order.
    void PassOnQueuedWords();
    // The end of a recording, on the user-interface thread.
    void RecordingEnded(const std::string& FileName);
    // Ends the threads of an earlier reading and waits for them, running their pending
    // steps meanwhile.
    void EndEarlierReading();
    // Frees the threads whose bodies have ended.
    void ReapThreads();
    bool CallScript(std::u16string_view Name, std::u16string_view Value);

    TFrmNull& handoff_;
    std::vector<std::unique_ptr<TEvaThread>> evaThreads_;
    std::vector<std::unique_ptr<TEvaProcessThread>> processThreads_;
    bool processTold_ = false;  // the current result thread was told to end
    bool recording_ = false;    // the running reading's recording was started and not stopped
    bool parsed_ = false;        // the latest ParseReadingText read its file
    bool passageReady_ = false;  // the latest "startgame" found a usable passage
};
