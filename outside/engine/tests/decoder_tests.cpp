// A decoder lent to one reading after another keeps only the current reading's words.
#include "outside/engine/ksv_decoder.h"
#include "outside/engine/ksv_lexicon.h"
#include "outside/engine/ksv_text.h"
#include "outside/engine/ksv_tracker.h"
#include "outside/engine/tests/speech_fixture.h"

#include <gtest/gtest.h>
#include <pocketsphinx.h>

#include <fstream>
#include <iterator>

namespace {

constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us";

// The lines of the decoder's dictionary as it would be saved.
std::string Dictionary(const ksv::Decoder& decoder, const ksvtest::TempDir& dir) {
    // Every call writes the same file in the directory, so each read returns only the dictionary
    // just saved.
    const std::string path = dir.File("dictionary.txt");
    if (ps_save_dict(decoder.text(), path.c_str(), nullptr) != 0) return "unsaved";
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One decoder reads only the last text and another reads three texts ending with it. Equal saved
// dictionaries show that the words added for the earlier readings were taken out again.
TEST(EngineDecoder, ReadingsOfOtherTextsLeaveNoWordsBehind) {
    ksv::Lexicon lexicon;
    ASSERT_TRUE(lexicon.Load(std::string(kModel) + "/cmudict-en-us.dict"));
    ksv::DecoderFactory factory;
    ASSERT_TRUE(factory.Load(std::string(kModel) + "/en-us", lexicon.Phones()));
    ksvtest::TempDir dir;
    const auto read = [&](const ksv::Decoder& decoder, const char* text) {
        // A new tracker is built for each text on the same decoder, so the decoder carries over
        // from one reading to the next while the tracker does not.
        ksv::Tracker tracker(decoder, lexicon, ksv::SplitWords(text), {});
        return tracker.Start();
    };
    const char* const kLast = "The cat sat on the mat.";

    const ksv::Decoder fresh = factory.Make();
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(read(fresh, kLast));
    // The dictionary of a decoder that has read only kLast is the expected result.
    const std::string expected = Dictionary(fresh, dir);

    const ksv::Decoder used = factory.Make();
    ASSERT_TRUE(used);
    for (const char* text : {"Every morning the baker opens his small shop before the sun comes up.",
                             "Children stop by on their way to school and buy warm rolls for a few coins.", kLast})
        ASSERT_TRUE(read(used, text));
    EXPECT_EQ(Dictionary(used, dir), expected);
}

}  // namespace
