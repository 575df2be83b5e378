#pragma once
// Shared driver of the benchmark programs: runs the registered benchmarks and prints one goal
// line per ratio, "RATIO <name> <value> goal <bound>", followed by an "INFO <name> ..." line
// with the rounds it was taken from.
#include <string>
#include <vector>

namespace talvic::bench {

// A goal on the real time per iteration of two benchmarks (names as registered): ours and its
// floor. They run in `rounds` interleaved rounds (ours, floor, ours, floor ...), so that a
// change of the machine's load strikes both alike; the value is the median of the rounds'
// ratios.
struct Ratio {
    std::string name;
    std::string measured;
    std::string floor;
    double goal;
    int rounds = 5;
};

// Runs the benchmarks selected by argv: each ratio's pair in its rounds, then every other
// benchmark once; prints each ratio; returns the process exit code. With --benchmark_filter,
// the selected benchmarks run once each and a ratio has that one round.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

// Prints a goal line for a figure a benchmark computed itself; `extra` is appended after the goal.
void PrintRatio(const std::string& name, double value, double goal, const std::string& extra = {});

// Prints the goal line of a figure a benchmark measured in rounds of its own: the median of
// `values`, then PrintRounds. No values: the goal line says the figure is missing.
void PrintRoundsRatio(const std::string& name, const std::vector<double>& values, double goal,
                      const std::string& unit = {});
// Prints an INFO line with the median and spread of the rounds' `values` and each value ("%.3g",
// then `unit`).
void PrintRounds(const std::string& name, const std::vector<double>& values, const std::string& unit = {});

// The median of `values` (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values);

// Real time per iteration, in nanoseconds, of the last run of a benchmark that RunWithRatios
// has run; -1 if none.
double MeasuredNanoseconds(const std::string& benchmark_name);

}  // namespace talvic::bench
