#pragma once
// Many synthetic readings of a few passages in many voices: read right, with words replaced by
// other words (some of similar length and sound) or said as another spelling, left out, in noise,
// with a long pause, with pauses after every sentence, or stopped halfway.
#include <string>
#include <vector>

namespace ksvbench {

struct SweepFigures {
    int readings = 0;
    int replaced = 0, replaced_caught = 0;      // replaced words reported with status 1
    int replaced_caught_hard = 0;               // ... with the hard tracking mode
    int similar = 0, similar_caught = 0;        // of them, those replaced by a word of similar length and sound
    int misspoken = 0, misspoken_caught = 0;    // words said as another spelling reported with status 1
    int misspoken_caught_hard = 0;              // ... with the hard tracking mode
    int skipped = 0, skipped_right = 0;         // words left out reported with status 2
    int false_ends = 0;                         // ended complete before the reader's last word, or never reaching it
    int missed_ends = 0;                        // complete readings that did not end complete
    int clean_words = 0, clean_right = 0;       // words of clean and paused readings reported read
    int clean_right_hard = 0;                   // ... with the hard tracking mode
    int noisy15_words = 0, noisy15_right = 0;
    int noisy10_words = 0, noisy10_right = 0;
    int noisy_changed = 0;                      // words of noisy readings whose status differs from the clean reading's
    int neighbours = 0, neighbours_right = 0;   // words read well in readings with words replaced or left out
    int final_only = 0;                         // words read, first reported by the final alignment
    int live_records = 0, live_corrected = 0;   // first live records, and those the final alignment changed
    std::vector<double> end_delays_ms;          // end notice after the speech, clean readings
    std::vector<double> noisy_end_shifts_ms;    // end notice in noise less the clean reading's, 15 and 10 dB
    std::vector<double> word_delays_ms;         // first record after the word's end, clean and paused readings
};

// Runs the sweep (the engine must be initialised); threads readings at once. detail prints one
// line per reading to stderr; kinds, when not empty, names the kinds of readings to run besides
// the clean ones ("replaced,noise15").
SweepFigures RunSweep(const std::string& folder, int threads, bool detail, const std::string& kinds);

// The share-th value of values in order (share 0.5: the median); -1 when empty.
double Percentile(std::vector<double> values, double share);

}  // namespace ksvbench
