// Makes the demo course's sound files at build time:
//   MakeCourseSounds <installation root>
// Every word, word example and passage is spoken by espeak-ng into the MP3 file that the
// content names (found through the program's own content manager, so the files lie exactly
// where the modules look for them), and the theme's sound folder gets the pages' signals:
// right.mp3, wrong.mp3 and cheer.mp3. Fails when a text does not speak.
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/content/uDataOperate.h"
#include "app/content/uDirectoryStruct.h"
#include "platform/audiodevice/testing/TestWaves.h"

namespace {

namespace fs = std::filesystem;
using talvic::testing::ReadSamples;
using talvic::testing::RunProgram;

bool g_failed = false;

void Fail(const std::string& what) {
    std::fprintf(stderr, "MakeCourseSounds: %s\n", what.c_str());
    g_failed = true;
}

// One channel of 16-bit samples as an MP3 file.
bool WriteMp3(const fs::path& file, const std::vector<int16_t>& samples, int rate) {
    lame_global_flags* lame = lame_init();
    if (!lame) return false;
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 48);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return false;
    }
    std::vector<unsigned char> mp3(samples.size() * 5 / 4 + 7200);
    int size = lame_encode_buffer(lame, const_cast<short*>(samples.data()), nullptr, int(samples.size()), mp3.data(),
                                  int(mp3.size()));
    if (size >= 0) {
        const int tail = lame_encode_flush(lame, mp3.data() + size, int(mp3.size()) - size);
        size = tail < 0 ? -1 : size + tail;
    }
    lame_close(lame);
    if (size < 0) return false;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mp3.data()), size);
    return bool(out);
}

// The text read slowly and clearly, as a learner hears it.
void Speak(const std::string& text, const std::string& file, const fs::path& scratch) {
    if (text.empty() || file.empty()) return;
    const fs::path wave = scratch / "speech.wav";
    int rate = 0;
    std::vector<int16_t> samples;
    if (RunProgram({"espeak-ng", "-v", "en-us", "-s", "135", "-w", wave.string(), text}))
        samples = ReadSamples(wave.string(), &rate);
    if (samples.empty() || !WriteMp3(file, samples, rate)) Fail("cannot speak \"" + text + "\" into " + file);
}

// A short signal of notes (hertz, seconds), each fading out.
std::vector<int16_t> Notes(const std::vector<std::pair<double, double>>& notes, int rate) {
    std::vector<int16_t> samples;
    for (const auto& [hertz, seconds] : notes) {
        const int count = int(seconds * rate);
        for (int i = 0; i < count; ++i) {
            const double t = double(i) / rate;
            const double fade = 1.0 - double(i) / count;
            samples.push_back(int16_t(9000 * fade * std::sin(2 * M_PI * hertz * t)));
        }
    }
    return samples;
}

void MakeSignals(const std::string& folder) {
    constexpr int rate = 22050;
    const struct {
        const char* Name;
        std::vector<std::pair<double, double>> Notes;
    } signals[] = {
        {"right.mp3", {{784, 0.12}, {1047, 0.25}}},
        {"wrong.mp3", {{220, 0.18}, {196, 0.3}}},
        {"cheer.mp3", {{523, 0.12}, {659, 0.12}, {784, 0.12}, {1047, 0.4}}},
    };
    for (const auto& signal : signals)
        if (!WriteMp3(fs::path(folder) / signal.Name, Notes(signal.Notes, rate), rate))
            Fail(std::string("cannot write ") + signal.Name);
}

// Every unit of every book, selected in turn; Visit sees each loaded unit.
template <class F>
void ForEachUnit(TDataManager& content, F visit) {
    for (int g = 0; g < int(content.GradeList.size()); ++g) {
        content.SetGradeIndex(g);
        for (int p = 0; p < int(content.PublisherList.size()); ++p) {
            content.SetPublisherIndex(p);
            for (int b = 0; content.BookList && b < content.BookList->Count(); ++b) {
                content.SetBookIndex(b);
                for (int u = 0; u < content.BookList->Items(b)->UnitHeadList.Count(); ++u) {
                    content.SetUnitIndex(u);
                    visit(content.GetCurrentUnit());
                }
            }
        }
    }
}

std::set<fs::path> Entries(const fs::path& folder) {
    std::set<fs::path> entries;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) entries.insert(entry.path());
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeCourseSounds <installation root>\n");
        return 2;
    }
    const fs::path root = argv[1];
    TDirectoryStruct directory((root / "bin" / "talvicApp").string());
    // Selecting a book makes its record folders; the installation ships none.
    const std::set<fs::path> records = Entries(directory.StudyRecordPath);
    const fs::path scratch = talvic::testing::MakeTempFolder("course-sounds");
    {
        TDataManager content(&directory);
        TWordList& words = *content.GetAllWordList();
        for (int w = 0; w < words.Count(); ++w) {
            const TWord& word = *words.Items(w);
            Speak(word.Text, word.AudioFile, scratch);
            for (int e = 0; e < word.WordExampleList.Count(); ++e)
                Speak(word.WordExampleList.Items(e)->Text, word.WordExampleList.Items(e)->AudioFile, scratch);
        }
        std::set<std::string> spoken;
        ForEachUnit(content, [&](TUnit& unit) {
            const TPassageList& passages = unit.UnitContent.PassageList;
            for (int p = 0; p < passages.Count(); ++p) {
                const TPassage& passage = *passages.Items(p);
                if (spoken.insert(passage.AudioFile).second) Speak(passage.Text, passage.AudioFile, scratch);
            }
        });
    }
    MakeSignals(directory.DefaultSoundPath);
    for (const fs::path& made : Entries(directory.StudyRecordPath))
        if (!records.count(made)) fs::remove_all(made);
    fs::remove_all(scratch);
    return g_failed ? 1 : 0;
}
