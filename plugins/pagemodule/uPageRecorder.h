#pragma once
// A page's recording: the learner is recorded through the host's speech manager until the
// engine, which follows the recording live through the page's evaluation script, hears the end
// of the reading (or a pause after the speech, or the page's stop); the engine judges whether
// the recording can be used and scores it word by word. The result reaches the user-interface
// thread as one JSON text:
//
//   {"Usable":true,"File":"<wav>","Complete":true,"Words":[{"Index":0,"Score":87,"Status":0},...]}
//   {"Usable":false,"File":"<wav>","Reason":4}       (a check code of the engine: 4 silent ...)
//   {"Usable":false,"File":"<wav>","Reason":-1,"Error":"the recording device failed"}
//
// Words holds the words the reading reached, by their number in the script; Status is the
// engine's read status (0 read, 1 poor, 2 skipped). The speech manager is the host's and is
// only lent: the recorder sets its recording events while it records and clears them when it
// goes, so the manager never calls into an unloaded library.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class TLiveReading;
class TSpeechMgr;
class TUiLoop;
struct TAudioBlock;

class TPageRecorder {
public:
    using TDone = std::function<void(const std::string& Result)>;

    // Done runs on the loop's thread, the user-interface thread of the manager's window.
    TPageRecorder(TSpeechMgr& Mgr, TDone Done);
    // Stops a running recording and waits until the manager's thread has left the recorder.
    ~TPageRecorder();
    TPageRecorder(const TPageRecorder&) = delete;
    TPageRecorder& operator=(const TPageRecorder&) = delete;

    // Records into File (at most Seconds) and follows Script with the engine's Category
    // ("read_word", "read_sentence", "read_chapter"). False while a recording or its
    // evaluation is still running.
    bool Start(const std::string& File, const std::string& Script, const std::string& Category, int32_t Seconds);
    // Ends the recording now; its result follows as usual.
    void Stop();
    bool Busy() const { return busy_; }

private:
    void RecordData(TAudioBlock* Block);                                           // loop's thread
    int32_t CheckRecord(const std::string& FileName, int32_t& Detail);           // manager's thread
    void RecordChecked(const std::string& FileName, int32_t Result, int32_t Detail);  // manager's thread
    static void EndHeard(void* Self);                                              // loop's thread
    static void Deliver(void* Self);                                               // loop's thread

    TSpeechMgr& mgr_;
    TUiLoop& loop_;
    TDone done_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> closing_{false};
    // The running recording's reading: made and dropped on the loop's thread while no recording
    // runs, finished by the manager's thread.
    std::unique_ptr<TLiveReading> live_;
    bool takingData_ = false;  // loop's thread
    std::mutex lock_;  // guards the result, shared with the manager's thread
    std::optional<std::string> result_;
};
