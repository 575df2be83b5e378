// One info line to a log file through the logger (named mutex held per line, flush off)
// against the floor of a crash-safe log line: a plain write of the same formatted line per
// call to a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/process/Process.h"
#include "ratio_main.h"
#include "shared/foundation/zuntLogger.h"

namespace {

constexpr long kMaxSize = 10000000;  // the logger's default rollover size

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

void RawLineWrite(benchmark::State& state) {
    const int fd = open((Folder() + "/raw.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const std::string line = TzuntLogger::FormatLine(
        "26/02/02-10:04:03 005", "INF", talvic::process::CurrentProcessId(), talvic::process::CurrentThreadId(),
        "TDataManager.SetUnitIndex unit 123456 of book PEP Grade 3");
    long size = 0;
    for (auto _ : state) {
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            state.SkipWithError("write failed");
            break;
        }
        size += static_cast<long>(line.size());
        if (size > kMaxSize) {  // emptied where the logger rolls over
            if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
                state.SkipWithError("cannot empty the file");
                break;
            }
            size = 0;
        }
    }
    close(fd);
}

BENCHMARK(LoggerInfoLine);
BENCHMARK(RawLineWrite);

}  // namespace

int main(int argc, char** argv) {
    const int rc = talvic::bench::RunWithRatios(argc, argv, {{"logger", "LoggerInfoLine", "RawLineWrite", 1.5}});
    std::filesystem::remove_all(Folder());
    return rc;
}
