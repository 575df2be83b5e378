// Readings of synthetic speech through the exported functions, as the reading drill feeds them.
#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using ksvtest::Reading;
using ksvtest::ReadingOptions;

// 18 words; every word is in the model's dictionary.
const char* const kPassage = "Every morning the baker opens his small shop. Children stop by on their way to the big park.";
constexpr int kWords = 18;

// Two longer passages of 30 words each.
const char* const kBakery =
    "Every morning the baker on our street opens his small shop before the sun comes up. "
    "He bakes bread, cakes and sweet rolls, and the smell fills the whole street.";
const char* const kCamping =
    "Last summer my family went camping near a quiet lake in the mountains. "
    "We cooked dinner over a fire, told funny stories and watched the stars until we fell asleep.";

const char* const kRiver =
    "The old river runs through the middle of the town. "
    "On warm afternoons children swim near the bridge while their parents sit on the grass and talk.";

// An espeak-ng voice (with its variant) and its speed in words a minute.
struct Voice {
    const char* name;
    int words_per_minute;
};
constexpr Voice kMale{"en-us", 150};
constexpr Voice kFemale{"en-us+f3", 135};
constexpr Voice kFastMale{"en-us+m3", 185};
constexpr Voice kSlowFemale{"en-us+f2", 115};

class ReadingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KsvInitialize(nullptr), 0); }

    std::vector<int16_t> Speak(const std::string& text, Voice voice = kMale) {
        const std::string wav = dir_.File("speech.wav");
        if (!ksvtest::Synthesize(text, voice.words_per_minute, wav, {}, voice.name)) return {};
        return ksvtest::ReadSamples(wav);
    }

    // The word drill's reading: vocabulary is the course's word with its phonetics ("love/lʌv/"),
    // compare the other words of its unit, judged at once as the drill does.
    Reading SayAlone(const std::string& vocabulary, const std::string& spoken, Voice voice,
                     const std::string& compare = "") {
        const std::vector<int16_t> audio = Speak(spoken, voice);
        if (audio.empty()) {
            ADD_FAILURE() << "no speech";
            return {};
        }
        ReadingOptions options;
        options.params = {{"category", "read_word"}, {"auto_tracking", "off"}};
        std::string script = "[word]\r\n" + vocabulary.substr(0, vocabulary.find('/')) +
                             "\r\n\r\n[keywords]\r\n[vocabulary]\r\n" + vocabulary;
        if (!compare.empty()) script += "\r\n[compare]\r\n" + compare;
        return ksvtest::RunReading(script, audio, options);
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

int ReadWell(const Reading& r) {
    return static_cast<int>(std::count_if(r.last.begin(), r.last.end(),
                                           [](const auto& word) { return word.second.ureadstatus == KSV_READ_OK; }));
}

TEST_F(ReadingTest, ReadersOfEveryVoiceAreFollowedToTheEndInQuietAndNoisyRooms) {
    // The noise starts with the recording: the first words are judged like the rest, and the
    // end comes neither while the reader speaks nor long after.
    struct Row {
        const char* name;
        Voice voice;
        double snr_db;
        int read_well;
    } rows[] = {
        {"male", kMale, 0, 30},
        {"fast male", kFastMale, 0, 30},
        {"slow female", kSlowFemale, 0, 30},
        {"female in 15 dB noise", kFemale, 15, 27},
        {"slow female in 10 dB noise", kSlowFemale, 10, 26},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<int16_t> audio = Speak(kCamping, row.voice);
        ASSERT_FALSE(audio.empty());
        ReadingOptions options = DrillOptions();
        options.noise_snr_db = row.snr_db;
        const Reading r = ksvtest::RunReading(ksvtest::Script(kCamping), audio, options);
        ASSERT_EQ(r.rc, 0);
        ASSERT_EQ(r.last.size(), 30u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.last.at(i).ureadstatus, KSV_READ_OK) << i;
        EXPECT_GE(ReadWell(r), row.read_well);
        EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
        const double speech_end = ksvtest::SpeechEndMs(audio);
        EXPECT_GT(r.end_audio_ms, speech_end);
        EXPECT_LT(r.end_audio_ms, speech_end + 750);
    }
}

TEST_F(ReadingTest, OpeningAndShortWordsAreJudgedLikeTheRest) {
    struct Row {
        const char* name;
        const char* text;
        bool hard;
        std::vector<int> read_well;
    } rows[] = {
        // Decoded with only the energy of the reading's own cepstral mean, "name is Li Ming"
        // went to garbage; the opening is decoded again once all of the mean is known.
        {"opening words", "Hello, my name is Li Ming. This is a photo of my father.", false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // "of" in 6 to 10 frames scored like a misread word per frame; "is" and "a" came close.
        {"short words, hard tracking", "This is a photo of my family. My father is a doctor and my mother is a teacher.",
         true, {1, 2, 4, 9, 10, 15, 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<int16_t> audio = Speak(row.text);
        ASSERT_FALSE(audio.empty());
        ReadingOptions options = DrillOptions();
        if (row.hard) options.params["track_type"] = "hard";
        const Reading r = ksvtest::RunReading(ksvtest::Script(row.text), audio, options);
        ASSERT_EQ(r.rc, 0);
        for (int index : row.read_well) {
            ASSERT_TRUE(r.last.count(index)) << index;
            EXPECT_EQ(r.last.at(index).ureadstatus, KSV_READ_OK) << index << " accuracy " << r.last.at(index).accuracy;
        }
        EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
    }
}

TEST_F(ReadingTest, ReplacedWordsAreMisreadAndTheReadingGoesOnToItsEnd) {
    // A replaced word used to be squeezed out as skipped, or to end the reading early.
    struct Row {
        const char* name;
        const char* text;
        std::map<int, std::string> replaced;
        Voice voice;
    } rows[] = {
        {"two words, male", kBakery, {{13, "moon"}, {25, "noise"}}, kMale},
        {"two words, slow female", kBakery, {{13, "moon"}, {25, "noise"}}, kSlowFemale},
        {"three words, slow female",
         "Tom likes to read books in the evening. His favorite story is about a brave girl who sails across the "
         "ocean to find her lost brother.",
         {{4, "games"}, {14, "quiet"}, {20, "river"}},
         kSlowFemale},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<int16_t> audio = Speak(ksvtest::Respell(row.text, row.replaced), row.voice);
        ASSERT_FALSE(audio.empty());
        const Reading r = ksvtest::RunReading(ksvtest::Script(row.text), audio, DrillOptions());
        ASSERT_EQ(r.rc, 0);
        for (const auto& [index, word] : row.replaced) {
            SCOPED_TRACE(word);
            ASSERT_TRUE(r.last.count(index));
            EXPECT_EQ(r.last.at(index).ureadstatus, KSV_READ_POOR);
            for (const TrackInfo& t : r.records) {
                if (t.word_index == index) {
                    EXPECT_NE(t.ureadstatus, KSV_READ_OK);
                }
            }
            for (int neighbour : {index - 1, index + 1}) EXPECT_EQ(r.last.at(neighbour).ureadstatus, KSV_READ_OK) << neighbour;
        }
        EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
        EXPECT_GT(r.end_audio_ms, ksvtest::SpeechEndMs(audio));
    }
}

TEST_F(ReadingTest, AWordSaidAsAnotherSpellingIsMisread) {
    // "shop" (10) said as "ship".
    const std::vector<int16_t> audio = Speak(ksvtest::Respell(kBakery, {{10, "ship"}}));
    ASSERT_FALSE(audio.empty());
    const Reading r = ksvtest::RunReading(ksvtest::Script(kBakery), audio, DrillOptions());
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.last.size(), 30u);
    EXPECT_EQ(r.last.at(10).ureadstatus, KSV_READ_POOR);
    EXPECT_EQ(r.last.at(10).errcheckstatus, KSV_CHECK_WORD_LOW_SCORE);
    EXPECT_LT(r.last.at(10).accuracy, 40);
    EXPECT_GE(ReadWell(r), 28);
    EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
}

TEST_F(ReadingTest, AReaderWhoPausesMidwayIsWaitedFor) {
    // Three seconds of silence after "up." (15).
    const std::string spoken = "Every morning the baker on our street opens his small shop before the sun comes up. "
                               "<break time=\"3s\"/> He bakes bread, cakes and sweet rolls, and the smell fills the "
                               "whole street.";
    const std::vector<int16_t> audio = Speak(spoken);
    ASSERT_FALSE(audio.empty());
    const Reading r = ksvtest::RunReading(ksvtest::Script(kBakery), audio, DrillOptions());
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.last.size(), 30u);
    EXPECT_GE(ReadWell(r), 29);
    EXPECT_GE(r.last.at(16).timeBegin, r.last.at(15).timeEnd + 2500);
    EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
    EXPECT_GT(r.end_audio_ms, ksvtest::SpeechEndMs(audio));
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

// The first record of each word, with the audio fed when it came.
struct FirstRecord {
    TrackInfo record;
    double audio_ms;
};
std::map<int, FirstRecord> FirstRecords(const Reading& r) {
    std::map<int, FirstRecord> first;
    for (size_t k = 0; k < r.records.size(); ++k) first.emplace(r.records[k].word_index, FirstRecord{r.records[k], r.record_audio_ms[k]});
    return first;
}

TEST_F(ReadingTest, WordsAreReportedWhileTheReaderReads) {
    const std::string game = "Hello, my name is Li Ming. This is a photo of my family. My father is a doctor and "
                             "my mother is a teacher. I have a little sister. She is five. We love each other very much.";
    struct Row {
        const char* name;
        std::string text, spoken;
        size_t words;
        double late_ms;  // at most this long after its end, in audio, a word's first record comes
    } rows[] = {
        // The last word of a sentence and a name the model matches poorly used to wait for the
        // next sentence, holding back every word after them.
        {"pauses and names", "Hello, my name is Li Ming. She is five. We love each other.",
         "Hello, my name is Li Ming. <break time=\"1200ms\"/> She is five. <break time=\"1200ms\"/> We love each other.",
         13, 700},
        // The reading game gives a short passage twice. Each AH of a passage also heard as AA
        // made the partial results waver over the second "my name is Li Ming": its words came up
        // to 1.5 s after they were said.
        {"the reading game's passage", game + " " + game, game + " " + game, 76, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<int16_t> audio = Speak(row.spoken);
        ASSERT_FALSE(audio.empty());
        const Reading r = ksvtest::RunReading(ksvtest::Script(row.text), audio, DrillOptions());
        ASSERT_EQ(r.rc, 0);
        const std::map<int, FirstRecord> first = FirstRecords(r);
        ASSERT_EQ(first.size(), row.words);
        for (const auto& [index, f] : first) {
            SCOPED_TRACE(index);
            // Live records: 90, or 60 for a word reported from its gap; the final alignment's are 75.
            EXPECT_NE(f.record.confidence, 75);
            // A word left out has no end.
            if (r.last.at(index).ureadstatus != KSV_READ_SKIPPED) {
                EXPECT_LE(f.audio_ms, r.last.at(index).timeEnd + row.late_ms);
            }
        }
        EXPECT_GE(ReadWell(r), static_cast<int>(row.words) - 4);
        EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
    }
}

TEST_F(ReadingTest, TheLastWordAfterAReplacedOneIsReportedLive) {
    // No word can follow the last one to confirm a jump to it: it waited for the final alignment.
    const std::vector<int16_t> audio = Speak(ksvtest::Respell(kPassage, {{16, "green"}}));
    ASSERT_FALSE(audio.empty());
    const Reading r = ksvtest::RunReading(ksvtest::Script(kPassage), audio, DrillOptions());
    ASSERT_EQ(r.rc, 0);
    const std::map<int, FirstRecord> first = FirstRecords(r);
    ASSERT_TRUE(first.count(kWords - 1));
    const FirstRecord& last = first.at(kWords - 1);
    EXPECT_EQ(last.record.confidence, 90);
    EXPECT_EQ(last.record.ureadstatus, KSV_READ_OK);
    EXPECT_LE(last.audio_ms, last.record.timeEnd + 600.0);
    EXPECT_EQ(r.last.at(16).ureadstatus, KSV_READ_POOR);
    EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
}

TEST_F(ReadingTest, TheLastWordsAreReportedLiveWhereThePartialResultsWaver) {
    // A high voice the model follows poorly: partial results that read the settled words again
    // over the speech after them kept the last two words from settling, and a last word the
    // partial results gave to garbage waited for the end; all came only with the final alignment.
    struct Row {
        const char* name;
        const char* text;
        std::string spoken;
    } rows[] = {
        {"partial results read settled words again", kBakery, kBakery},
        {"last word given to garbage", kRiver,
         "The old river runs through the middle of the town. <break time=\"1200ms\"/> On warm afternoons "
         "children swim near the bridge while their parents sit on the grass and talk."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string wav = dir_.File("high.wav");
        ASSERT_TRUE(ksvtest::Synthesize(row.spoken, 140, wav, {"pitch", "150"}, "en-us+f4"));
        const std::vector<int16_t> audio = ksvtest::ReadSamples(wav);
        const Reading r = ksvtest::RunReading(ksvtest::Script(row.text), audio, DrillOptions());
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
        const std::map<int, FirstRecord> first = FirstRecords(r);
        const int words = static_cast<int>(r.last.size());
        for (int index = words - 2; index < words; ++index) {
            SCOPED_TRACE(index);
            ASSERT_TRUE(first.count(index));
            EXPECT_NE(first.at(index).record.confidence, 75);
            EXPECT_LE(first.at(index).audio_ms, r.last.at(index).timeEnd + 700.0);
        }
    }
}

TEST_F(ReadingTest, NoiseMovesTheEndOfAReadingByLittle) {
    // At 10 dB the partial results gave the last word to silence until the silence rule ended
    // the reading, 1.5 s after the speech.
    const std::vector<int16_t> audio = Speak(kBakery, kFemale);
    ASSERT_FALSE(audio.empty());
    ReadingOptions options = DrillOptions();
    const Reading clean = ksvtest::RunReading(ksvtest::Script(kBakery), audio, options);
    options.noise_snr_db = 10;
    const Reading noisy = ksvtest::RunReading(ksvtest::Script(kBakery), audio, options);
    ASSERT_EQ(clean.rc, 0);
    ASSERT_EQ(noisy.rc, 0);
    EXPECT_EQ(clean.end_extra, KSV_END_COMPLETE);
    EXPECT_EQ(noisy.end_extra, KSV_END_COMPLETE);
    EXPECT_NEAR(noisy.end_audio_ms, clean.end_audio_ms, 300);
    int changed = 0;
    for (const auto& [index, t] : clean.last) changed += !noisy.last.count(index) || noisy.last.at(index).ureadstatus != t.ureadstatus;
    EXPECT_LE(changed, 1);
    EXPECT_GE(ReadWell(clean), 29);
}

TEST_F(ReadingTest, AReplacedWordThatSoundsLikeALaterOneMakesNoJump) {
    // "Monday" read for "Sunday" (7) was taken for "on" (20), and the words between were
    // reported left out while the reader read them.
    const char* const text = "Lucy and Jack visit their grandmother every Sunday. She lives in a small house near the river. "
                             "When they knock on the door, she gives them apple pie.";
    const std::vector<int16_t> audio = Speak(ksvtest::Respell(text, {{7, "Monday"}}));
    ASSERT_FALSE(audio.empty());
    const Reading r = ksvtest::RunReading(ksvtest::Script(text), audio, DrillOptions());
    ASSERT_EQ(r.rc, 0);
    for (const TrackInfo& t : r.records) EXPECT_NE(t.ureadstatus, KSV_READ_SKIPPED) << t.word_index;
    EXPECT_EQ(r.last.at(7).ureadstatus, KSV_READ_POOR);
    EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
}

TEST_F(ReadingTest, AWordSaidAloneIsScoredLikeTheSameWordInASentence) {
    // The word drill: the recording is judged at once against the word's script. The stressed
    // vowel of "love", said in full as a word alone is, went to garbage: no record, score 0.
    struct Row {
        const char* vocabulary;  // the course's word and its phonetics
        const char* spoken;
        Voice voice;
    } rows[] = {
        {"love/lʌv/", "love", kMale},
        {"love/lʌv/", "love", kFemale},
        {"love/lʌv/", "love", kFastMale},
        {"love/lʌv/", "love", kSlowFemale},
        {"love/lʌv/", "I love it", kMale},
        {"love/lʌv/", "I love it", kSlowFemale},
        {"above/əˈbʌv/", "above", kFastMale},
        // The quiet before the word, under a partial result that laid the word there, ended the
        // reading before the word was heard.
        {"teacher/ˈtiːtʃə/", "teacher", kFemale},
        {"cold/kəʊld/", "cold", kSlowFemale},
        // Heard with the model's cepstral mean (a word alone is too short for the reading's own),
        // the whole word went to silence.
        {"family/ˈfæməli/", "family", kMale},
        {"family/ˈfæməli/", "family", {"en-gb", 160}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.spoken) + ", " + row.voice.name);
        const Reading r = SayAlone(row.vocabulary, row.spoken, row.voice);
        ASSERT_EQ(r.rc, 0);
        if (!r.last.count(0)) {
            ADD_FAILURE() << "no record";
            continue;
        }
        EXPECT_EQ(r.last.at(0).ureadstatus, KSV_READ_OK);
        EXPECT_GE(r.last.at(0).score, 70);
    }
}

TEST_F(ReadingTest, AShortWordSaidAloneEndsItsReadingAfterTheUsualPause) {
    // Under the 300 ms of speech that the cepstral mean waits for, a short word held all of the
    // audio back for 5 s: its reading ended only then, and the drill waited as long.
    for (const char* word : {"egg", "book"}) {
        SCOPED_TRACE(word);
        const std::vector<int16_t> audio = Speak(word);
        ASSERT_FALSE(audio.empty());
        ReadingOptions options;
        options.params = {{"category", "read_word"}, {"auto_tracking", "off"}};
        options.tail_noise_ms = 5000;
        const std::string script = std::string("[word]\r\n") + word + "\r\n\r\n[keywords]\r\n";
        const Reading r = ksvtest::RunReading(script, audio, options);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
        EXPECT_LT(r.end_audio_ms, ksvtest::SpeechEndMs(audio) + 1000);
        ASSERT_TRUE(r.last.count(0));
        EXPECT_EQ(r.last.at(0).ureadstatus, KSV_READ_OK);
        EXPECT_GE(r.last.at(0).score, 70);
    }
}

TEST_F(ReadingTest, AnotherWordOfTheDrillSaidAloneIsReplaced) {
    // With nothing else expected, the drill's one word fitted another word about as well as
    // itself: "love" said for "hello" scored 78. The drill hands the unit's other words along.
    const char* const kUnit = "family\r\nmother\r\nfather\r\nsister\r\nbrother\r\ngrandma\r\nlove\r\nhello";
    struct Row {
        const char* vocabulary;
        const char* spoken;
        Voice voice;
        bool replaced;
    } rows[] = {
        {"hello/həˈləʊ/", "love", kMale, true},
        {"mother/ˈmʌðə/", "love", kMale, true},
        {"mother/ˈmʌðə/", "father", kMale, true},
        {"hello/həˈləʊ/", "father", kFemale, true},
        {"love/lʌv/", "brother", kFemale, true},
        // The word itself, and a word like it ("brother"), which does not compete.
        {"mother/ˈmʌðə/", "mother", kMale, false},
        {"hello/həˈləʊ/", "hello", kFemale, false},
        {"love/lʌv/", "love", kFastMale, false},
        {"brother/ˈbrʌðə/", "brother", kSlowFemale, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.spoken) + " for " + row.vocabulary + ", " + row.voice.name);
        const Reading r = SayAlone(row.vocabulary, row.spoken, row.voice, kUnit);
        ASSERT_EQ(r.rc, 0);
        if (!r.last.count(0)) {
            ADD_FAILURE() << "no record";
            continue;
        }
        const TrackInfo& t = r.last.at(0);
        if (row.replaced) {
            EXPECT_EQ(t.ureadstatus, KSV_READ_POOR);
            EXPECT_EQ(t.errcheckstatus, KSV_CHECK_WORD_REPLACED);
            EXPECT_EQ(t.score, 0);
        } else {
            EXPECT_EQ(t.ureadstatus, KSV_READ_OK);
            EXPECT_GE(t.score, 70);
        }
    }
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
