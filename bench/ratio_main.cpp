#include "ratio_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace talvic::bench {
namespace {

std::map<std::string, double>& Timings() {
    static std::map<std::string, double> timings;
    return timings;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // No colour codes: scripts/bench reads the goal lines from a log file.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // Time unit of the run scaled back to nanoseconds.
            double ns = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
            Timings()[run.benchmark_name()] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

double MeasuredNanoseconds(const std::string& benchmark_name) {
    auto it = Timings().find(benchmark_name);
    return it == Timings().end() ? -1.0 : it->second;
}

void PrintRatio(const std::string& name, double value, double goal, const std::string& extra) {
    std::printf("RATIO %s %.4g goal %g%s%s\n", name.c_str(), value, goal, extra.empty() ? "" : " ",
                extra.c_str());
    std::fflush(stdout);
}

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int rc = 0;
    for (const Ratio& ratio : ratios) {
        double measured = MeasuredNanoseconds(ratio.measured);
        double floor = MeasuredNanoseconds(ratio.floor);
        if (measured < 0 || floor <= 0) {
            std::printf("RATIO %s missing goal %g\n", ratio.name.c_str(), ratio.goal);
            rc = 1;
            continue;
        }
        PrintRatio(ratio.name, measured / floor, ratio.goal);
    }
    return rc;
}

}  // namespace talvic::bench
