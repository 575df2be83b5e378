/*
 * Builds jobs from each demo unit's words, pairing each word with itself and with every unit word
 * that sounds unlike it, once per drill voice. Worker threads then synthesize each said word, read
 * it against a word-drill script that expects one word and compares the unit's words, and tally
 * pass or fail per pass mark. Workers take jobs through a shared atomic counter, write their own
 * wav file and add results to one figures struct under a mutex.
 */
#include "outside/engine/bench/word_alone.h"

#include "outside/engine/ksv_lexicon.h"
#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

namespace ksvbench {
namespace {

// The words of the demo course's units.
const char* const kCourseUnits[] = {
    "family mother father sister brother grandma love hello",
    "school teacher classroom library book desk study please",
    "apple bread milk rice egg hungry",
    "spring summer autumn winter warm cold weather thanks",
    "panda tiger rabbit bird elephant cute",
    "football basketball swim run jump team tennis",
    "hobby music painting dance collect chess piano sorry",
    "travel train plane map ticket hotel",
    "healthy exercise sleep vegetable water habit",
};

// A voice name and speaking rate for the synthesizer, plus any extra effect arguments, such as a
// raised pitch.
struct DrillVoice {
    const char* name;
    int words_per_minute;
    std::vector<std::string> effects;
};

// The voices the drill's own tests speak in, and a raised pitch (a child).
const DrillVoice kDrillVoices[] = {
    {"en-us", 150, {}},    {"en-us+f3", 135, {}}, {"en-us+m3", 185, {}},
    {"en-us+f2", 115, {}}, {"en-gb", 160, {}},    {"en-us+f4", 140, {"pitch", "150"}},
};

// Splits on whitespace, so runs of spaces yield no empty words.
std::vector<std::string> WordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> pieces;
    for (std::string piece; in >> piece;) pieces.push_back(piece);
    return pieces;
}

// KSVENG_MODEL_DIR is used only when set and non-empty; either folder gets the dictionary file
// name appended.
std::string DrillDictionary() {
    const char* dir = std::getenv("KSVENG_MODEL_DIR");
    return std::string(dir && *dir ? dir : "/usr/share/pocketsphinx/model/en-us") + "/cmudict-en-us.dict";
}

struct WordJob {
    std::string said, expected, unit;
    int voice;
};

}  // namespace

// A dictionary that fails to load gives default, all-zero figures.
WordAloneFigures RunWordsAlone(const std::string& folder, int threads, int pass_mark) {
    ksv::Lexicon lexicon;
    if (!lexicon.Load(DrillDictionary())) return {};
    // Unlike words: half their phones or more differ ("father" and "mother" do, "mother" and
    // "brother" do not).
    const auto unlike = [&](const std::string& a, const std::string& b) {
        // Pronounce always returns at least one pronunciation, so front is valid; only the first
        // is compared. With two 4-phone words differing in 2 phones, 2*2 >= 4, so they count as
        // unlike.
        const std::string pa = lexicon.Pronounce(a).front(), pb = lexicon.Pronounce(b).front();
        return 2 * ksv::Lexicon::PhoneDistance(pa, pb) >= std::max(ksv::Lexicon::PhoneCount(pa), ksv::Lexicon::PhoneCount(pb));
    };
    // Each kept pair is queued once for each of the six voices; a word is always paired with
    // itself.
    std::vector<WordJob> jobs;
    for (const char* unit : kCourseUnits) {
        const std::vector<std::string> words = WordsOf(unit);
        for (const std::string& expected : words)
            for (const std::string& said : words)
                if (said == expected || unlike(said, expected))
                    for (int v = 0; v < static_cast<int>(std::size(kDrillVoices)); ++v) jobs.push_back({said, expected, unit, v});
    }

    WordAloneFigures figures;
    std::mutex lock;
    std::atomic<size_t> next{0};
    std::atomic<bool> spoke{false};
    const auto work = [&](int worker) {
        const std::string wav = folder + "/alone" + std::to_string(worker) + ".wav";
        // The atomic post-increment hands each index to exactly one worker; a worker stops once
        // the index passes the job count.
        for (size_t j; (j = next++) < jobs.size();) {
            const WordJob& job = jobs[j];
            const DrillVoice& voice = kDrillVoices[job.voice];
            // A job whose audio cannot be synthesized is dropped without being counted.
            if (!ksvtest::Synthesize(job.said, voice.words_per_minute, wav, voice.effects, voice.name)) continue;
            spoke = true;
            ksvtest::ReadingOptions options;
            options.params = {{"category", "read_word"}, {"auto_tracking", "off"}};
            // The drill's script, with the unit's words to compare.
            std::string script = "[word]\r\n" + job.expected + "\r\n\r\n[keywords]\r\n[vocabulary]\r\n" + job.expected + "/x/\r\n[compare]";
            for (const std::string& word : WordsOf(job.unit)) script += "\r\n" + word;
            const ksvtest::Reading r = ksvtest::RunReading(script, ksvtest::ReadSamples(wav), options);
            // A reading without an entry for word 0 in its last results counts as score 0, which
            // fails any positive pass mark.
            const bool scored = r.last.count(0) > 0;
            const int score = scored ? r.last.at(0).score : 0;
            // Only the tally is locked; synthesis and reading run in parallel.
            std::lock_guard guard(lock);
            if (job.said == job.expected) {
                ++figures.right;
                figures.right_passed += score >= pass_mark;
                figures.right_unscored += !scored;
                figures.right_scores.push_back(score);
            } else {
                ++figures.wrong;
                if (score >= pass_mark) {
                    ++figures.wrong_passed;
                    figures.passed_pairs.push_back(job.said + " for " + job.expected + " " + std::to_string(score) + ", " + voice.name);
                }
            }
        }
    };
    std::vector<std::thread> workers;
    // The worker index names the worker's wav file, so workers never overwrite each other's audio.
    for (int t = 0; t < threads; ++t) workers.emplace_back(work, t);
    for (std::thread& w : workers) w.join();
    // When no job was synthesized at all, empty figures are returned rather than all-failed
    // counts.
    return spoke ? figures : WordAloneFigures{};
}

}  // namespace ksvbench
