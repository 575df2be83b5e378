// The wrapper on the real engine and encoder, used as the reading drill and the
// microphone check use it.
#include "shared/speech/uEvaHelper.h"

#include "outside/engine/ksv_text.h"
#include "outside/engine/tests/speech_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

// The shortest passage script of the demo course, when the course has been laid out.
std::string DemoPassageScript() {
    // Walks the demo folder for a script holding both a [content] and a [keywords] section and
    // keeps the one whose reading section splits into the fewest words; an absent folder or no
    // match gives an empty text, and the test then uses its own script.
    std::string best;
    size_t best_words = SIZE_MAX;
    std::error_code ec;
    const std::filesystem::path demo = std::filesystem::path(TALVIC_BINARY_DIR) / "demo";
    if (!std::filesystem::is_directory(demo, ec)) return best;
    // Iterator and status errors are reported through ec rather than thrown: a failed step ends
    // the walk, and a file whose type cannot be read is skipped.
    for (auto it = std::filesystem::recursive_directory_iterator(demo, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A size that cannot be read comes back as the largest value and so is skipped too; files
        // over 64 KiB are never read.
        if (!it->is_regular_file(ec) || it->file_size(ec) > 64 * 1024) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string script = text.str();
        if (script.find("[content]") == std::string::npos || script.find("[keywords]") == std::string::npos) continue;
        const size_t words = ksv::SplitWords(ksv::ReadingSection(script, false)).size();
        // Scripts under five words are passed over; on a tie the first one found stays.
        if (words >= 5 && words < best_words) {
            best = script;
            best_words = words;
        }
    }
    return best;
}

// OnNotice takes the lock for each notice. Words are keyed by word index, so a repeated notice for
// the same word replaces the earlier copy.
struct Results {
    std::mutex lock;
    std::map<int, TrackInfo> words;
    int end_extra = -1;
    bool processed = false, final = false;
};

// A null user pointer answers -1 and records nothing, as in the failure test. For type 7 the value
// is the address of a TrackInfo, copied out before the call returns; only entries with unit type 3
// are kept. Type 6 with value 2 stores its extra; type 2 with value 2 or 3 sets processed or
// final.
int32_t OnNotice(KsvHandle, int32_t type, intptr_t value, int32_t extra, void* user) {
    if (!user) return -1;
    auto* r = static_cast<Results*>(user);
    std::lock_guard<std::mutex> guard(r->lock);
    if (type == 7) {
        TrackInfo copy;
        std::memcpy(&copy, reinterpret_cast<const void*>(value), sizeof copy);
        if (copy.unit_type == 3) r->words[copy.word_index] = copy;
    } else if (type == 6 && value == 2) {
        r->end_extra = extra;
    } else if (type == 2 && value == 2) {
        r->processed = true;
    } else if (type == 2 && value == 3) {
        r->final = true;
    }
    return 0;
}

class EvaHelperOnEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TEvaHelper::Initialize(); }
    ksvtest::TempDir dir_;
};

TEST_F(EvaHelperOnEngine, ScoresAReadingFedAsTheDrillFeedsIt) {
    std::string script = DemoPassageScript();
    if (script.empty()) script = ksvtest::Script("My name is Li Ming.\r\nI like to read books in the evening.");
    const std::string section = ksv::ReadingSection(script, false);
    const std::vector<std::string> words = ksv::SplitWords(section);
    // Spoken with its punctuation, as a learner reads it; other scripts' characters are left out.
    std::string spoken;
    for (char c : section) spoken.push_back(static_cast<unsigned char>(c) < 0x80 ? c : ' ');
    const std::string wav = dir_.File("reading.wav");
    ASSERT_TRUE(ksvtest::Synthesize(spoken, 150, wav));
    const std::vector<int16_t> audio = ksvtest::ReadSamples(wav);
    // Three seconds of quiet noise (16000 × 3 = 48000 samples) follow the speech, so the engine
    // hears a quiet tail after the last word.
    std::vector<int16_t> tail = ksvtest::QuietNoise(16000 * 3);

    Results results;
    TEvaHelper helper;
    helper.SetParam("category", "read_chapter");
    helper.SetParam("end_detect", "8000");
    helper.SetParam("auto_tracking", "only");
    helper.InputBegin(script.data(), static_cast<int32_t>(script.size()), OnNotice, &results);
    std::vector<int16_t> all = audio;
    all.insert(all.end(), tail.begin(), tail.end());
    // Fed in chunks of 1600 samples; InputAppend takes bytes, hence n * 2 = 3200. The last chunk
    // is the remainder: 50000 samples end with one of 400.
    for (size_t pos = 0; pos < all.size(); pos += 1600) {
        const size_t n = std::min<size_t>(1600, all.size() - pos);
        helper.InputAppend(&all[pos], static_cast<int32_t>(n * 2));
    }
    helper.InputFinish();
    // Checked right after the call, so the notice must arrive before InputFinish returns; the same
    // holds for FinalProcess below.
    EXPECT_TRUE(results.processed);
    helper.FinalProcess();
    EXPECT_TRUE(results.final);
    helper.Destroy();

    // Every word of the reading section must have a track entry, and at least nine in ten a read
    // status of 0: read_well * 10 >= words * 9, so 20 words need 18.
    EXPECT_EQ(results.end_extra, 1);
    ASSERT_EQ(results.words.size(), words.size());
    size_t read_well = 0;
    for (const auto& [index, t] : results.words) read_well += t.ureadstatus == 0;
    EXPECT_GE(read_well * 10, words.size() * 9) << read_well << " of " << words.size();
}

// CheckRecordFile answers true for the silent file and false for speech, setting the code both
// times; a missing file answers false and leaves the code at 99.
TEST_F(EvaHelperOnEngine, ChecksRecordingFiles) {
    const std::string silent = dir_.File("silent.wav"), speech = dir_.File("speech.wav");
    ksvtest::WriteWave(silent, std::vector<int16_t>(32000, 0));
    ASSERT_TRUE(ksvtest::Synthesize("Hello, I can hear you very well today.", 150, speech));
    int32_t code = -1;
    EXPECT_TRUE(TEvaHelper::CheckRecordFile(silent, code));
    EXPECT_EQ(code, KSV_REC_SILENT);
    EXPECT_FALSE(TEvaHelper::CheckRecordFile(speech, code));
    EXPECT_EQ(code, KSV_REC_USABLE);
    code = 99;
    EXPECT_FALSE(TEvaHelper::CheckRecordFile(dir_.File("missing.wav"), code));
    EXPECT_EQ(code, 99);
}

// A failing engine call raises EEvaException with the engine function's name as what() and its
// result as Code: here a script of punctuation only, and a parameter the engine refuses by name.
TEST_F(EvaHelperOnEngine, AnUndecodableOrEmptyReadingIsRaisedWithTheEngineCode) {
    TEvaHelper helper;
    const std::string no_words = ksvtest::Script("... !");
    try {
        helper.InputBegin(no_words.data(), static_cast<int32_t>(no_words.size()), OnNotice, nullptr);
        ADD_FAILURE() << "nothing raised";
    } catch (const EEvaException& e) {
        EXPECT_STREQ(e.what(), "KsvInputBegin");
        EXPECT_EQ(e.Code, KSV_E_TEXT_EMPTY);
    }
    try {
        helper.SetParam("volume", "11");
        ADD_FAILURE() << "nothing raised";
    } catch (const EEvaException& e) {
        EXPECT_STREQ(e.what(), "KsvSetParam");
        EXPECT_EQ(e.Code, KSV_E_PARAM_NAME);
    }
}

}  // namespace
