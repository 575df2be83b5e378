// Readings of synthetic speech through the exported functions, as the reading drill feeds them.
#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ksvtest::Reading;
using ksvtest::ReadingOptions;

// 18 words; every word is in the model's dictionary.
const char* const kPassage = "Every morning the baker opens his small shop. Children stop by on their way to the big park.";
constexpr int kWords = 18;

class ReadingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KsvInitialize(nullptr), 0); }

    std::vector<int16_t> Speak(const std::string& text) {
        const std::string wav = dir_.File("speech.wav");
        if (!ksvtest::Synthesize(text, 150, wav)) return {};
        return ksvtest::ReadSamples(wav);
    }

    static ReadingOptions DrillOptions() {
        ReadingOptions options;
        options.params = {{"category", "read_chapter"}, {"end_detect", "8000"}, {"auto_tracking", "only"}};
        options.tail_noise_ms = 3000;
        return options;
    }

    ksvtest::TempDir dir_;
};

std::vector<int32_t> NoticeTypes(const Reading& r) {
    std::vector<int32_t> kinds;
    for (const ksvtest::Notice& n : r.notices)
        if (n.type != KSV_NOTICE_TRACK) kinds.push_back(n.type * 10 + static_cast<int32_t>(n.value));
    return kinds;
}

TEST_F(ReadingTest, CleanReadingScoresEveryWordLiveAndReachesTheEnd) {
    const std::vector<int16_t> audio = Speak(kPassage);
    ASSERT_FALSE(audio.empty());
    const Reading r = ksvtest::RunReading(ksvtest::Script(kPassage), audio, DrillOptions());
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(static_cast<int>(r.last.size()), kWords);
    for (const auto& [index, t] : r.last) {
        SCOPED_TRACE(index);
        EXPECT_EQ(t.unit_type, KSV_UNIT_WORD);
        EXPECT_EQ(t.ureadstatus, KSV_READ_OK);
        EXPECT_LT(t.timeBegin, t.timeEnd);
        for (int32_t v : {t.score, t.accuracy, t.fluency, t.confidence}) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 100);
        }
    }
    // Words come while the reading goes on, first reports in reference order.
    EXPECT_LT(r.record_audio_ms.front(), audio.size() / 16.0 / 2);
    int highest = -1;
    std::vector<bool> seen(kWords, false);
    for (const TrackInfo& t : r.records) {
        if (seen[t.word_index]) continue;
        seen[t.word_index] = true;
        EXPECT_GT(t.word_index, highest);
        highest = t.word_index;
    }
    // The end is found from the reading itself, well before the drill's 8 s of silence.
    EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
    EXPECT_LT(r.end_audio_ms, audio.size() / 16.0 + 1500);
    EXPECT_EQ(NoticeTypes(r), (std::vector<int32_t>{6 * 10 + 2, 2 * 10 + 2, 2 * 10 + 3}));
}

TEST_F(ReadingTest, ReadingsEndingInWordsTheModelMatchesPoorlyStillEndComplete) {
    // The partial result stretches "the" over "evening", and falls back to "visited" in the
    // silence after "last summer".
    struct Row { const char* text; size_t words; } rows[] = {
        {"I like to read books in the evening.", 8},
        {"They visited their grandparents last summer.", 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::vector<int16_t> audio = Speak(row.text);
        ASSERT_FALSE(audio.empty());
        const Reading r = ksvtest::RunReading(ksvtest::Script(row.text), audio, DrillOptions());
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
        EXPECT_LT(r.end_audio_ms, audio.size() / 16.0 + 2000);
        EXPECT_EQ(r.last.size(), row.words);
    }
}

TEST_F(ReadingTest, SkippedWordsAreReportedAsSkipped) {
    // "small" (6) and "big" (16) left out.
    const std::vector<int16_t> audio = Speak("Every morning the baker opens his shop. Children stop by on their way to the park.");
    ASSERT_FALSE(audio.empty());
    const Reading r = ksvtest::RunReading(ksvtest::Script(kPassage), audio, DrillOptions());
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(static_cast<int>(r.last.size()), kWords);
    EXPECT_EQ(r.last.at(6).ureadstatus, KSV_READ_SKIPPED);
    EXPECT_EQ(r.last.at(16).ureadstatus, KSV_READ_SKIPPED);
    int read_well = 0;
    for (const auto& [index, t] : r.last) read_well += t.ureadstatus == KSV_READ_OK;
    EXPECT_GE(read_well, kWords - 3);
    EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
}

TEST_F(ReadingTest, AReplacedWordIsReportedAsMisread) {
    // "small" (6) read as "yellow".
    const std::vector<int16_t> audio =
        Speak("Every morning the baker opens his yellow shop. Children stop by on their way to the big park.");
    ASSERT_FALSE(audio.empty());
    const Reading r = ksvtest::RunReading(ksvtest::Script(kPassage), audio, DrillOptions());
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(static_cast<int>(r.last.size()), kWords);
    EXPECT_EQ(r.last.at(6).ureadstatus, KSV_READ_POOR);
    EXPECT_EQ(r.last.at(6).errcheckstatus, KSV_CHECK_WORD_REPLACED);
    // Live it looked skipped; the final alignment sends the word again, corrected.
    std::vector<int32_t> statuses;
    for (const TrackInfo& t : r.records)
        if (t.word_index == 6) statuses.push_back(t.ureadstatus);
    EXPECT_EQ(statuses, (std::vector<int32_t>{KSV_READ_SKIPPED, KSV_READ_POOR}));
    EXPECT_EQ(r.last.at(5).ureadstatus, KSV_READ_OK);
    EXPECT_EQ(r.last.at(7).ureadstatus, KSV_READ_OK);
    EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
}

TEST_F(ReadingTest, ReadingStoppedHalfwayEndsAsFailedAfterTheTrailingSilence) {
    const std::vector<int16_t> audio = Speak("Every morning the baker opens his small shop.");
    ASSERT_FALSE(audio.empty());
    ReadingOptions options = DrillOptions();
    options.params["end_detect"] = "2000";
    options.tail_noise_ms = 4000;
    const Reading r = ksvtest::RunReading(ksvtest::Script(kPassage), audio, options);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(r.end_extra, KSV_END_COMPLETE);
    EXPECT_NE(r.end_extra, -1);
    // The file ends with 1 s of silence; the voice fades a little before the words end.
    EXPECT_GE(r.end_audio_ms, audio.size() / 16.0 - 1000 + 2000 - 500);
    for (const auto& [index, t] : r.last) {
        if (index >= 9) {
            EXPECT_NE(t.ureadstatus, KSV_READ_OK) << index;
        }
    }
    EXPECT_EQ(r.last.at(7).ureadstatus, KSV_READ_OK);
}

TEST_F(ReadingTest, OddBlocksKeepTheirLastByteAndTrackingOffWaitsForTheEnd) {
    const std::vector<int16_t> audio = Speak(kPassage);
    ASSERT_FALSE(audio.empty());
    ReadingOptions options = DrillOptions();
    options.odd_blocks = true;
    options.params["auto_tracking"] = "off";
    const Reading r = ksvtest::RunReading(ksvtest::Script(kPassage), audio, options);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(static_cast<int>(r.last.size()), kWords);
    for (const auto& [index, t] : r.last) EXPECT_EQ(t.ureadstatus, KSV_READ_OK) << index;
    EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
    for (double at : r.record_audio_ms) EXPECT_EQ(at, r.end_audio_ms);
    EXPECT_EQ(r.records.size(), r.last.size());
}

}  // namespace
