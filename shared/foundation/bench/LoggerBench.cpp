// One info line to a log file through the logger (named mutex held per line, flush off)
// against a plain buffered write of the same formatted line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/process/Process.h"
#include "ratio_main.h"
#include "shared/foundation/zuntLogger.h"

namespace {

std::string Folder() {
    static const std::string folder = [] {
        const std::string f = std::filesystem::temp_directory_path().string() + "/found-logger-bench-" +
                              std::to_string(getpid());
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

void LoggerInfoLine(benchmark::State& state) {
    // The default settings, except that a full log is deleted at rollover so the disk stays small.
    const std::string ini = Folder() + "/LogCfg.ini";
    std::ofstream(ini) << "[logger]\nfile=" << Folder() << "/logger.log\noverwrite=1\n";
    TzuntLogger logger;
    if (!logger.Open(ini, true, "")) {
        state.SkipWithError("cannot open the log");
        return;
    }
    int i = 0;
    for (auto _ : state) logger.Info("TDataManager.SetUnitIndex unit %d of book %s", {++i, "PEP Grade 3"});
    logger.Close();
}

void RawBufferedWrite(benchmark::State& state) {
    FILE* f = std::fopen((Folder() + "/raw.log").c_str(), "wb");
    if (!f) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const std::string line = TzuntLogger::FormatLine(
        "26/02/02-10:04:03 005", "INF", talvic::process::CurrentProcessId(), talvic::process::CurrentThreadId(),
        "TDataManager.SetUnitIndex unit 123456 of book PEP Grade 3");
    long n = 0;
    for (auto _ : state) {
        std::fwrite(line.data(), 1, line.size(), f);
        if (++n % 100000 == 0) std::rewind(f);  // stays about as small as the rolled log
    }
    std::fclose(f);
}

BENCHMARK(LoggerInfoLine);
BENCHMARK(RawBufferedWrite);

}  // namespace

int main(int argc, char** argv) {
    const int rc = talvic::bench::RunWithRatios(argc, argv, {{"logger", "LoggerInfoLine", "RawBufferedWrite", 3}});
    std::filesystem::remove_all(Folder());
    return rc;
}
