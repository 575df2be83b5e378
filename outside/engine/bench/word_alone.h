#pragma once
// Words of the demo course said alone, as the word drill records them: each word itself, and
// every other word of its unit that sounds unlike it said in its place, in several voices.
#include <string>
#include <vector>

namespace ksvbench {

struct WordAloneFigures {
    int right = 0, right_passed = 0, right_unscored = 0;  // each word said itself
    int wrong = 0, wrong_passed = 0;                      // another word said in its place
    std::vector<double> right_scores;
    std::vector<std::string> passed_pairs;                // "said for expected, voice"
};

// Runs the readings on threads (the engine must be initialised); a reading passes with a
// score of pass_mark or more. Empty figures when no speech could be synthesized.
WordAloneFigures RunWordsAlone(const std::string& folder, int threads, int pass_mark);

}  // namespace ksvbench
