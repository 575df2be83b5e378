/*
 * Drives benchmark programs whose goals are ratios of two benchmarks' times. A console reporter
 * also stores each successful iteration run's real time, in nanoseconds, in a map shared with
 * RunOne and MeasuredNanoseconds. RunWithRatios runs each ratio's pair in interleaved rounds
 * through anchored name filters, then every other benchmark once. It prints one RATIO goal line
 * and one INFO spread line per ratio and returns 1 if any ratio lacks rounds.
 */
#include "ratio_main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace talvic::bench {
namespace {

std::map<std::string, double>& Timings() {
    // Built on first use and kept for the whole process; it holds only the latest time per
    // benchmark name.
    static std::map<std::string, double> timings;
    return timings;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // No colour codes: scripts/bench reads the goal lines from a log file.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    // The machine's description once, not before every round.
    bool ReportContext(const Context& context) override {
        if (contextShown_) return true;
        contextShown_ = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Failed runs and aggregate rows such as means over repetitions are skipped, so only
            // plain iteration runs reach Timings.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // Time unit of the run scaled back to nanoseconds.
            double ns = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
            // A later run of the same name overwrites the earlier time.
            Timings()[run.benchmark_name()] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    bool contextShown_ = false;
};

// `name` as an extended regular expression that matches only itself.
std::string Literal(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        // Each extended-regex metacharacter gets a backslash, so "a.b" becomes "a\.b" and no
        // longer matches "axb".
        if (std::string_view("^$\\.*+?()[]{}|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Runs the one benchmark `name`; its real time per iteration in ns, -1 when it failed.
double RunOne(RecordingReporter& reporter, const std::string& name) {
    // Erased first, so a failed run reads as -1 and not as the previous round's time.
    Timings().erase(name);
    // Anchored at both ends so that "BM_Load" does not also run "BM_Load/64".
    benchmark::RunSpecifiedBenchmarks(&reporter, "^" + Literal(name) + "$");
    return MeasuredNanoseconds(name);
}

std::string Figure(double value) {
    char text[32];
    // Three significant digits: 1234.5 prints as "1.23e+03" and 0.01234 as "0.0123".
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// "median <m> (min <a>, max <b>)" of `values`, each followed by `unit`.
std::string Spread(const std::vector<double>& values, const std::string& unit) {
    // Both callers pass only non-empty values, so the iterators can be dereferenced.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return "median " + Figure(Median(values)) + unit + " (min " + Figure(*low) + unit + ", max " + Figure(*high) +
           unit + ")";
}

}  // namespace

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    // The vector is a copy taken by value, so sorting leaves the caller's order alone.
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // For {3, 1, 2, 5}, sorting gives {1, 2, 3, 5}, middle is 2, and the count is even, so the
    // result is (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double MeasuredNanoseconds(const std::string& benchmark_name) {
    auto it = Timings().find(benchmark_name);
    return it == Timings().end() ? -1.0 : it->second;
}

void PrintRatio(const std::string& name, double value, double goal, const std::string& extra) {
    // PrintRatio("load", 1.23456, 1.5, "") prints "RATIO load 1.235 goal 1.5"; a non-empty extra
    // is appended after one space.
    std::printf("RATIO %s %.4g goal %g%s%s\n", name.c_str(), value, goal, extra.empty() ? "" : " ",
                extra.c_str());
    // Flushed at once, so the line reaches the log before later reporter output.
    std::fflush(stdout);
}

void PrintRoundsRatio(const std::string& name, const std::vector<double>& values, double goal,
                      const std::string& unit) {
    if (values.empty()) {
        std::printf("RATIO %s missing goal %g\n", name.c_str(), goal);
        std::fflush(stdout);
        return;
    }
    PrintRatio(name, Median(values), goal);
    PrintRounds(name, values, unit);
}

void PrintRounds(const std::string& name, const std::vector<double>& values, const std::string& unit) {
    if (values.empty()) return;
    std::string each;
    for (double value : values) each += " " + Figure(value);
    std::printf("INFO %s rounds %zu: %s; each:%s\n", name.c_str(), values.size(), Spread(values, unit).c_str(),
                each.c_str());
    std::fflush(stdout);
}

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    // Returns 1 if argv still holds flags the library did not recognise.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    // Per ratio: the (ours, floor) times of its rounds, in ns.
    std::map<std::string, std::vector<std::pair<double, double>>> rounds;
    bool oneRound = false;
    const std::string filter = benchmark::GetBenchmarkFilter();
    // With a filter, the selected set runs once, and a ratio gets its one round only if both of
    // its benchmarks were selected and succeeded.
    if (!filter.empty() && filter != "all") {
        oneRound = true;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        for (const Ratio& ratio : ratios) {
            const double ours = MeasuredNanoseconds(ratio.measured), floor = MeasuredNanoseconds(ratio.floor);
            // The floor must be positive because it becomes a divisor.
            if (ours >= 0 && floor > 0) rounds[ratio.name].emplace_back(ours, floor);
        }
    } else {
        std::string others;
        for (const Ratio& ratio : ratios) {
            for (int round = 0; round < ratio.rounds; ++round) {
                const double ours = RunOne(reporter, ratio.measured);
                // A failed run of ours skips the floor run; the -1 then ends this ratio's rounds,
                // which leaves it short and reported missing below.
                const double floor = ours < 0 ? -1 : RunOne(reporter, ratio.floor);
                if (floor <= 0) break;
                rounds[ratio.name].emplace_back(ours, floor);
            }
            // Both names of every pair are collected so that the final run can exclude them.
            others += (others.empty() ? "" : "|") + Literal(ratio.measured) + "|" + Literal(ratio.floor);
        }
        // A leading "-" negates the library's filter, so every benchmark outside the pairs runs
        // once; "." runs all of them when there are no ratios.
        benchmark::RunSpecifiedBenchmarks(&reporter, others.empty() ? "." : "-^(" + others + ")$");
    }
    benchmark::Shutdown();

    int rc = 0;
    for (const Ratio& ratio : ratios) {
        const auto& taken = rounds[ratio.name];
        // A full run needs every round, while a filtered run accepts its single round.
        if (taken.empty() || (!oneRound && taken.size() < size_t(ratio.rounds))) {  // a round failed
            std::printf("RATIO %s missing goal %g\n", ratio.name.c_str(), ratio.goal);
            rc = 1;
            continue;
        }
        std::vector<double> values, ours, floors;
        for (const auto& [measured, floor] : taken) {
            // Ours at 3e6 ns and floor at 2e6 ns give a ratio of 1.5, printed as 3 ms and 2 ms.
            values.push_back(measured / floor);
            ours.push_back(measured / 1e6);
            floors.push_back(floor / 1e6);
        }
        PrintRatio(ratio.name, Median(values), ratio.goal);
        std::printf("INFO %s rounds %zu: ratio %s; ours %s; floor %s\n", ratio.name.c_str(), taken.size(),
                    Spread(values, "").c_str(), Spread(ours, " ms").c_str(), Spread(floors, " ms").c_str());
    }
    std::fflush(stdout);
    return rc;
}

}  // namespace talvic::bench
