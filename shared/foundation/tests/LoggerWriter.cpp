// A second logging process for the tests.
//   logger_writer <ini> <section> <count> <trace> [threads]
//     opens the logger from the INI section, writes <count> numbered info lines, closes it;
//     every block of file work is recorded in <trace> as "+pid" and "-pid" lines.
//     With <count> -1 it only tries to open the logger: exit code 0 when that succeeds.
//     With [threads] each of that many threads writes <count> lines, named <section><thread>.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "shared/foundation/zuntLogger.h"

namespace {

int g_trace = -1;

void Trace(bool entering) {
    const std::string text = (entering ? "+" : "-") + std::to_string(getpid()) + "\n";
    if (write(g_trace, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(9);
}

void WriteLines(const std::string& name, int count) {
    const std::string padding(40, static_cast<char>('a' + getpid() % 26));
    for (int i = 0; i < count; ++i) LogInfo("proc %s line %d %s", {name, i, padding});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
    const int count = std::atoi(argv[3]);
    if (!OpenLog(argv[1], true, argv[2])) return 1;
    if (count < 0) return 0;
    g_trace = open(argv[4], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (g_trace < 0) return 3;
    TzuntLogger::SetFileWorkHook(Trace);
    if (argc == 6) {
        std::vector<std::thread> threads;
        for (int t = 0; t < std::atoi(argv[5]); ++t)
            threads.emplace_back([&, t] { WriteLines(argv[2] + std::to_string(t), count); });
        for (auto& thread : threads) thread.join();
    } else {
        WriteLines(argv[2], count);
    }
    CloseLog();
    TzuntLogger::SetFileWorkHook(nullptr);
    return 0;
}
