#pragma once
// Shared driver of the benchmark programs: runs the registered benchmarks and
// prints one goal line per ratio, "RATIO <name> <value> goal <bound>".
#include <string>
#include <vector>

namespace talvic::bench {

// Value = mean real time of `measured` / mean real time of `floor` (benchmark names as registered).
struct Ratio {
    std::string name;
    std::string measured;
    std::string floor;
    double goal;
};

// Runs every benchmark selected by argv, then prints each ratio; returns the process exit code.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

// Prints a goal line for a figure a benchmark computed itself; `extra` is appended after the goal.
void PrintRatio(const std::string& name, double value, double goal, const std::string& extra = {});

// Real time per iteration, in nanoseconds, of a benchmark that RunWithRatios has run; -1 if none.
double MeasuredNanoseconds(const std::string& benchmark_name);

}  // namespace talvic::bench
