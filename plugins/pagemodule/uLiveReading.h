#pragma once
// One reading followed by the engine while it is recorded: the recorded blocks go to the
// engine as they come, on a thread of the reading's own, so that the engine hears the end of
// the reading live and its words are ready when the recording stops. The result is the JSON
// text of the page recorder (uPageRecorder.h).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shared/speech/uEvaHelper.h"

struct TAudioBlock;

// The page recorder's result for a recording that cannot be judged: its Reason (an engine code,
// or the recorder's own) and, when given, the Error that says why.
std::string UnusableRecording(const std::string& File, int32_t Reason, const char* Error = nullptr);

class TLiveReading {
public:
    using TEnded = std::function<void()>;

    // Begins the engine's reading of Script (Category). Ended runs once, on the reading's
    // thread, when the engine has heard the end of the reading.
    TLiveReading(const std::string& Script, const std::string& Category, TEnded Ended);
    // Closes the reading; waits for its thread.
    ~TLiveReading();
    TLiveReading(const TLiveReading&) = delete;
    TLiveReading& operator=(const TLiveReading&) = delete;

    // Takes one recorded block and its ownership (any thread); dropped once the reading closes.
    void Append(TAudioBlock* Block);
    // The result of the reading recorded into File, once the recording has stopped: what the
    // blocks did not bring of the recording is read from the file (any thread but the reading's).
    std::string Finish(const std::string& File);
    // Ends the thread; blocks still queued are dropped.
    void Close();

private:
    void Follow();  // the reading's thread
    static int32_t TakeNotice(KsvHandle, int32_t Type, intptr_t Value, int32_t Extra, void* Self);

    std::string script_, category_;
    TEnded ended_;
    std::mutex lock_;  // guards the queue and the flag below
    std::condition_variable wake_;
    std::deque<TAudioBlock*> blocks_;
    bool closing_ = false;
    // The fields below are the reading's thread's until it ends, then the finishing thread's.
    std::unique_ptr<TEvaHelper> engine_;
    std::string failure_;  // the name of the engine's function that failed, and its code
    int32_t failureCode_ = 0;
    std::map<int32_t, TrackInfo> words_;  // the latest record of each word
    bool heardEnd_ = false, complete_ = false;
    int64_t fedBytes_ = 0;
    std::thread thread_;
};
