// The exported functions: the process-wide model, the instances and their readings.
#include "outside/engine/ksveng.h"

#include "outside/encoder/maskel_codec.h"
#include "outside/engine/ksv_decoder.h"
#include "outside/engine/ksv_lexicon.h"
#include "outside/engine/ksv_text.h"
#include "outside/engine/ksv_tracker.h"
#include "outside/engine/ksv_wavcheck.h"

#include <pocketsphinx.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Used when neither the reserved argument of KsvInitialize nor KSVENG_MODEL_DIR names a folder;
// the acoustic model and dictionary are looked up beneath it.
constexpr const char* kDefaultModelDir = "/usr/share/pocketsphinx/model/en-us";

// The model, loaded once per process by KsvInitialize.
struct Model {
    // Shared by every reading: KsvInputBegin gives each tracker a reference to it, so the model is
    // kept until the last instance is gone.
    ksv::Lexicon lexicon;
    // Builds decoders from the acoustic model and the lexicon's phones; Make is called again
    // whenever the idle pool is empty.
    ksv::DecoderFactory factory;
    std::vector<ksv::Decoder> idle;  // decoders not lent to an instance
};

// Idle means no reading (before the first KsvInputBegin or after KsvFinalProcess); Reading takes
// audio and refuses parameters; Finished, after KsvInputFinish, accepts audio and drops it until
// KsvFinalProcess.
enum class Phase { Idle, Reading, Finished };

// Kept by shared_ptr, so a call that has found an instance keeps it alive even if
// KsvDestroyInstance erases it from the map meanwhile; lock serialises every call on the instance.
struct Instance {
    std::mutex lock;
    // Atomics because CalledFromOwnCallback reads them without the instance lock, from any thread.
    std::atomic<std::thread::id> callback_thread{};  // set while the instance's callback runs
    std::atomic<bool> in_callback{false};

    // The starting category; ApplyParam accepts only the three read_* values.
    std::string category = "read_chapter";
    // Copied into each tracker at KsvInputBegin, so a change applies from the next reading on.
    ksv::TrackerSettings settings;

    ksv::Decoder decoder;  // lent from the model's pool while the instance lives
    std::unique_ptr<ksv::Tracker> tracker;
    Phase phase = Phase::Idle;
    KsvCallback callback = nullptr;
    void* user_data = nullptr;
    // A 16-bit sample split across two KsvInputAppend blocks: its low byte waits here until the
    // next block brings the high byte; each KsvInputBegin drops it.
    bool has_odd_byte = false;
    uint8_t odd_byte = 0;
};

// Guards g_model, g_release_pending, g_instances and g_next_handle; held only briefly and never
// while a callback runs, and where both locks are needed the instance lock is taken first.
std::mutex g_lock;
std::unique_ptr<Model> g_model;
// KsvUninitialize came while instances lived: the model goes with the last of them.
bool g_release_pending = false;
// Erasing an entry only drops the map's owner; an instance a running call still holds lives on
// until that call ends.
std::map<KsvHandle, std::shared_ptr<Instance>> g_instances;
// Incremented on each creation, so every new instance gets the next value.
KsvHandle g_next_handle = 0x4B000001;

// The owner is copied under g_lock, so the instance outlives the caller's use even if another
// thread destroys the handle; null for an unknown or destroyed handle.
std::shared_ptr<Instance> Find(KsvHandle handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_instances.find(handle);
    return it == g_instances.end() ? nullptr : it->second;
}

// True only on the thread now inside this instance's callback; any other thread sees a different
// id and goes on to wait for the lock.
bool CalledFromOwnCallback(const Instance& instance) {
    // Checked before taking the instance's lock, which that thread already holds.
    return instance.in_callback && instance.callback_thread.load() == std::this_thread::get_id();
}

// Runs the callback synchronously under the instance lock the caller holds; in_callback lets the
// callback's own calls into this instance be refused instead of deadlocking on that lock; the
// callback's return value is not used.
void Notify(Instance& instance, KsvHandle handle, int32_t type, intptr_t value, int32_t extra) {
    if (!instance.callback) return;
    // Set before in_callback and cleared after it, so whenever in_callback reads true the stored
    // id is this thread's.
    instance.callback_thread = std::this_thread::get_id();
    instance.in_callback = true;
    instance.callback(handle, type, value, extra, instance.user_data);
    instance.in_callback = false;
    instance.callback_thread = std::thread::id();
}

// Each record is copied to a local TrackInfo whose address goes out as the notice value, valid
// only during the callback; the lambda holds the instance by reference and must not outlive the
// call it was made for.
ksv::Tracker::Emit Emitter(Instance& instance, KsvHandle handle) {
    return [&instance, handle](const TrackInfo& record) {
        TrackInfo copy = record;
        Notify(instance, handle, KSV_NOTICE_TRACK, reinterpret_cast<intptr_t>(&copy), 0);
    };
}

// Ends the reading's decoding (once) and sends what the final alignment corrects.
void FinishTracking(Instance& instance, KsvHandle handle) {
    if (instance.tracker) instance.tracker->Finish(Emitter(instance, handle));
}

// Accepts 1 to 7 decimal digits only, which keeps atoi in range and rejects signs, units and
// spaces; "8000" gives 8000, while "9999999" parses but exceeds 600000 ms (ten minutes) and fails.
bool ParseMilliseconds(const std::string& text, int* ms) {
    if (text.empty() || text.size() > 7) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *ms = std::atoi(text.c_str());
    return *ms <= 600000;
}

// Returns 0, KSV_E_PARAM_NAME for an unknown name, or KSV_E_PARAM_VALUE leaving the instance
// unchanged; values match case-sensitively, so "HARD" fails, and "only" and "on" both turn live
// tracking on.
int32_t ApplyParam(Instance& instance, const std::string& name, const std::string& value) {
    if (name == "category") {
        if (value != "read_chapter" && value != "read_sentence" && value != "read_word") return KSV_E_PARAM_VALUE;
        instance.category = value;
    } else if (name == "end_detect") {
        int ms = 0;
        if (!ParseMilliseconds(value, &ms)) return KSV_E_PARAM_VALUE;
        instance.settings.end_detect_ms = ms;
    } else if (name == "auto_tracking") {
        if (value == "only" || value == "on") instance.settings.live = true;
        else if (value == "off") instance.settings.live = false;
        else return KSV_E_PARAM_VALUE;
    } else if (name == "track_type") {
        if (value == "hard") instance.settings.hard = true;
        else if (value == "normal") instance.settings.hard = false;
        else return KSV_E_PARAM_VALUE;
    } else {
        return KSV_E_PARAM_NAME;
    }
    return 0;
}

// Takes the most recently returned idle decoder, or builds one when the pool is empty; with no
// model loaded it returns an empty decoder, which KsvInputBegin reports as KSV_E_DECODER.
ksv::Decoder BorrowDecoder() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_model) return {};
    if (!g_model->idle.empty()) {
        ksv::Decoder d = std::move(g_model->idle.back());
        g_model->idle.pop_back();
        return d;
    }
    return g_model->factory.Make();
}

// An empty decoder is skipped; with no model loaded the decoder is not pooled and is destroyed
// when this function returns.
void ReturnDecoder(ksv::Decoder decoder) {
    if (!decoder) return;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_model) g_model->idle.push_back(std::move(decoder));
}

// Runs body on a live instance under the instance's lock; body returns the result.
template <typename Body>
int32_t OnInstance(KsvHandle handle, Body body) {
    std::shared_ptr<Instance> instance = Find(handle);
    if (!instance) return KSV_E_HANDLE;
    // Refused before the lock is taken, because the callback's thread already holds it and
    // std::mutex is not recursive.
    if (CalledFromOwnCallback(*instance)) return KSV_E_REENTERED;
    std::lock_guard<std::mutex> guard(instance->lock);
    // Only allocation failure becomes a code; any other exception leaves this function.
    try {
        return body(*instance);
    } catch (const std::bad_alloc&) {
        return KSV_E_INTERNAL;
    }
}

}  // namespace

extern "C" {

// With a model loaded it returns 0 without reloading and cancels a pending release; otherwise the
// folder is, by priority, a non-empty reserved, then a non-empty KSVENG_MODEL_DIR, then the
// default.
int32_t KsvInitialize(const char* reserved) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_model) {
        g_release_pending = false;
        return 0;
    }
    std::string dir = kDefaultModelDir;
    if (const char* env = std::getenv("KSVENG_MODEL_DIR"); env && *env) dir = env;
    if (reserved && *reserved) dir = reserved;
    // A folder /m gives the acoustic model /m/en-us, checked through its mdef file, and the
    // dictionary /m/cmudict-en-us.dict.
    const std::string acoustic = dir + "/en-us", dictionary = dir + "/cmudict-en-us.dict";
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path read as false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(acoustic + "/mdef", ec) || !std::filesystem::is_regular_file(dictionary, ec))
        return KSV_E_MODEL;
    try {
        // Built locally, so any failed step leaves g_model null and a later call may try again.
        auto model = std::make_unique<Model>();
        if (!model->lexicon.Load(dictionary)) return KSV_E_MODEL;
        if (!model->factory.Load(acoustic, model->lexicon.Phones())) return KSV_E_MODEL;
        // One decoder is made up front, so a model that cannot make decoders fails here, not at
        // the first reading.
        ksv::Decoder first = model->factory.Make();
        if (!first) return KSV_E_MODEL;
        model->idle.push_back(std::move(first));
        g_model = std::move(model);
        return 0;
    } catch (const std::bad_alloc&) {
        return KSV_E_INTERNAL;
    }
}

int32_t KsvUninitialize(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    // A second call while a release is pending is refused like a call with nothing loaded.
    if (!g_model || g_release_pending) return KSV_E_NOT_INITIALIZED;
    // A program may end while a reading still runs on another thread: the instances keep the
    // model until they are destroyed.
    if (!g_instances.empty()) {
        // From now on KsvCreateInstance refuses, and KsvDestroyInstance frees the model when the
        // map becomes empty.
        g_release_pending = true;
        return 0;
    }
    g_model.reset();
    return 0;
}

int32_t KsvCreateInstance(KsvHandle* handle, void* /*reserved1*/, void* /*reserved2*/) {
    if (!handle) return KSV_E_ARGUMENT;
    try {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_model || g_release_pending) return KSV_E_NOT_INITIALIZED;
        // The handle is issued after the model check under the same lock, so no instance is
        // created once a release is pending.
        KsvHandle h = g_next_handle++;
        g_instances.emplace(h, std::make_shared<Instance>());
        *handle = h;
        return 0;
    } catch (const std::bad_alloc&) {
        return KSV_E_INTERNAL;
    }
}

int32_t KsvDestroyInstance(KsvHandle* handle) {
    if (!handle) return KSV_E_ARGUMENT;
    std::shared_ptr<Instance> instance = Find(*handle);
    if (!instance) return KSV_E_HANDLE;
    if (CalledFromOwnCallback(*instance)) return KSV_E_REENTERED;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Erased first, so new calls on the handle fail with KSV_E_HANDLE; the instance lock then
        // waits for any call already inside.
        g_instances.erase(*handle);
    }
    {
        std::lock_guard<std::mutex> guard(instance->lock);
        // The tracker goes before its decoder is returned to the pool.
        instance->tracker.reset();
        ReturnDecoder(std::move(instance->decoder));
    }
    *handle = 0;
    std::lock_guard<std::mutex> guard(g_lock);
    // A requested release happens only when this was the last instance.
    if (g_release_pending && g_instances.empty()) {
        g_model.reset();
        g_release_pending = false;
    }
    return 0;
}

int32_t KsvSetParam(KsvHandle handle, const char* name, const char* value, int32_t value_len) {
    // value_len must equal strlen(value), so a wrong length or an embedded nul is KSV_E_ARGUMENT;
    // name is not length-checked.
    if (!name || !value || value_len < 0 || std::strlen(value) != static_cast<size_t>(value_len)) return KSV_E_ARGUMENT;
    return OnInstance(handle, [&](Instance& instance) {
        // Refused only during Reading; Idle and Finished accept changes.
        return instance.phase == Phase::Reading ? KSV_E_STATE : ApplyParam(instance, name, value);
    });
}

int32_t KsvInputBegin(KsvHandle handle, const void* text, int32_t len, KsvCallback callback, void* user_data) {
    if (!text || len < 0) return KSV_E_ARGUMENT;
    return OnInstance(handle, [&](Instance& instance) -> int32_t {
        // The buffer gets len bytes and is cut to the length maskel_decode reports.
        std::string script(static_cast<size_t>(len), '\0');
        size_t script_len = 0;
        if (maskel_decode(static_cast<const uint8_t*>(text), static_cast<size_t>(len),
                          reinterpret_cast<uint8_t*>(script.data()), script.size(), &script_len) != MASKEL_OK)
            return KSV_E_TEXT_ENCODING;
        script.resize(script_len);
        // With category read_word a different section of the script is read, and its compare
        // section also goes into the settings below.
        std::vector<std::string> words = ksv::SplitWords(ksv::ReadingSection(script, instance.category == "read_word"));
        if (words.empty()) return KSV_E_TEXT_EMPTY;

        // A new reading replaces one still running on this instance.
        instance.tracker.reset();
        // Set before anything can fail, so any failure below leaves the instance without a
        // reading, and audio is refused with KSV_E_STATE.
        instance.phase = Phase::Idle;
        // Borrowed on the first reading and kept across readings until the instance is destroyed.
        if (!instance.decoder) instance.decoder = BorrowDecoder();
        if (!instance.decoder) return KSV_E_DECODER;
        const ksv::Lexicon* lexicon = nullptr;
        {
            std::lock_guard<std::mutex> model_guard(g_lock);
            if (!g_model) return KSV_E_NOT_INITIALIZED;
            lexicon = &g_model->lexicon;  // the model outlives every instance
        }
        ksv::TrackerSettings settings = instance.settings;
        if (instance.category == "read_word") {
            settings.compare = ksv::SplitWords(ksv::CompareSection(script));
            settings.full_vowels = true;
        }
        auto tracker = std::make_unique<ksv::Tracker>(instance.decoder, *lexicon, std::move(words), settings);
        if (!tracker->Start()) return KSV_E_DECODER;
        instance.tracker = std::move(tracker);
        // The callback and user data change only after a successful start.
        instance.callback = callback;
        instance.user_data = user_data;
        // Half a sample left by an earlier reading must not join the new audio.
        instance.has_odd_byte = false;
        instance.phase = Phase::Reading;
        return 0;
    });
}

int32_t KsvInputAppend(KsvHandle handle, const void* data, int32_t size) {
    if (size < 0 || (!data && size > 0)) return KSV_E_ARGUMENT;
    return OnInstance(handle, [&](Instance& instance) -> int32_t {
        if (instance.phase == Phase::Idle) return KSV_E_STATE;
        // Audio after the end of the reading is taken and ignored: the caller may still be
        // passing on what it recorded before it heard of the end.
        if (instance.phase != Phase::Reading || instance.tracker->ended() || size == 0) return 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        std::vector<int16_t> samples;
        samples.reserve(static_cast<size_t>(size) / 2 + 1);
        size_t pos = 0;
        if (instance.has_odd_byte) {
            // Little-endian: a held byte 0x34 followed by 0x12 gives the sample 0x1234.
            samples.push_back(static_cast<int16_t>(instance.odd_byte | (bytes[0] << 8)));
            instance.has_odd_byte = false;
            pos = 1;
        }
        // With a 3-byte block and nothing held, bytes 0 and 1 make one sample and byte 2 is held
        // for the next block.
        for (; pos + 1 < static_cast<size_t>(size); pos += 2)
            samples.push_back(static_cast<int16_t>(bytes[pos] | (bytes[pos + 1] << 8)));
        if (pos < static_cast<size_t>(size)) {
            instance.odd_byte = bytes[pos];
            instance.has_odd_byte = true;
        }
        // True when the tracker detects the end; the end notice follows the final track notices,
        // and the phase stays Reading, so later audio is dropped by the ended() test above.
        if (instance.tracker->Feed(samples.data(), samples.size(), Emitter(instance, handle))) {
            FinishTracking(instance, handle);
            Notify(instance, handle, KSV_NOTICE_END, KSV_END_READING, instance.tracker->end_extra());
        }
        return 0;
    });
}

int32_t KsvInputFinish(KsvHandle handle, int32_t /*reserved*/) {
    return OnInstance(handle, [&](Instance& instance) -> int32_t {
        // Also allowed in Finished, so a repeated call sends PROCESSED again.
        if (instance.phase == Phase::Idle) return KSV_E_STATE;
        FinishTracking(instance, handle);
        instance.phase = Phase::Finished;
        Notify(instance, handle, KSV_NOTICE_STATE, KSV_STATE_PROCESSED, 0);
        return 0;
    });
}

int32_t KsvFinalProcess(KsvHandle handle, int32_t /*reserved*/) {
    return OnInstance(handle, [&](Instance& instance) -> int32_t {
        // Accepted in Reading and Finished; either way the instance returns to Idle, and the
        // decoder stays lent to it.
        if (instance.phase == Phase::Idle) return KSV_E_STATE;
        FinishTracking(instance, handle);
        instance.phase = Phase::Idle;
        // Sent while the callback is still set; tracker, callback and user data are cleared only
        // after it.
        Notify(instance, handle, KSV_NOTICE_STATE, KSV_STATE_FINAL, 0);
        instance.tracker.reset();
        instance.callback = nullptr;
        instance.user_data = nullptr;
        return 0;
    });
}

int32_t KsvCheckRec(KsvHandle handle, const void* wav, int32_t size, int32_t* detail, int32_t /*reserved*/) {
    if (!wav || size < 0) return KSV_E_ARGUMENT;
    // Only the handle's existence is checked: no instance lock and no instance state, so this
    // works in any phase and even from a callback.
    if (!Find(handle)) return KSV_E_HANDLE;
    try {
        return ksv::CheckRecording(static_cast<const uint8_t*>(wav), static_cast<size_t>(size), detail);
    } catch (const std::bad_alloc&) {
        return KSV_E_INTERNAL;
    }
}

}  // extern "C"
