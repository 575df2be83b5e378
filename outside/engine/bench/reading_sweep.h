#pragma once
// Many synthetic readings of a few passages in several voices: read right, with words replaced
// by other words or said as another spelling, in noise, with a pause, or stopped halfway.
#include <string>
#include <vector>

namespace ksvbench {

struct SweepFigures {
    int readings = 0;
    int replaced = 0, replaced_caught = 0;      // replaced words reported with status 1
    int misspoken = 0, misspoken_caught = 0;    // words said as another spelling reported with status 1
    int misspoken_caught_hard = 0;              // ... with the hard tracking mode
    int skipped = 0, skipped_right = 0;         // words left out reported with status 2
    int false_ends = 0;                         // ended complete before the reader's last word, or never reaching it
    int missed_ends = 0;                        // complete readings that did not end complete
    int clean_words = 0, clean_right = 0;       // read-well words of clean and paused readings reported read
    int clean_right_hard = 0;                   // ... with the hard tracking mode
    int noisy15_words = 0, noisy15_right = 0;
    int noisy10_words = 0, noisy10_right = 0;
    int neighbours = 0, neighbours_right = 0;   // words read well in readings with words replaced or left out
    std::vector<double> end_delays_ms;          // end notice after the speech, clean readings
    std::vector<double> noisy_end_delays_ms;    // the same, readings in 15 dB noise
};

// Runs the sweep (the engine must be initialised); threads readings at once. detail prints one
// line per reading to stderr.
SweepFigures RunSweep(const std::string& folder, int threads, bool detail);

}  // namespace ksvbench
