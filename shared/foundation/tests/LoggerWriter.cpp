// A second logging process for the tests.
//   logger_writer <ini> <section> <count> <trace>
//     opens the logger from the INI section, writes <count> numbered info lines, closes it;
//     every block of file work is recorded in <trace> as "+pid" and "-pid" lines.
//     With <count> -1 it only tries to open the logger: exit code 0 when that succeeds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "shared/foundation/zuntLogger.h"

namespace {

int g_trace = -1;

void Trace(bool entering) {
    const std::string text = (entering ? "+" : "-") + std::to_string(getpid()) + "\n";
    if (write(g_trace, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(9);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const int count = std::atoi(argv[3]);
    if (!OpenLog(argv[1], true, argv[2])) return 1;
    if (count < 0) return 0;
    g_trace = open(argv[4], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (g_trace < 0) return 3;
    TzuntLogger::SetFileWorkHook(Trace);
    const std::string padding(40, static_cast<char>('a' + getpid() % 26));
    for (int i = 0; i < count; ++i) LogInfo("proc %s line %d %s", {argv[2], i, padding});
    CloseLog();
    TzuntLogger::SetFileWorkHook(nullptr);
    return 0;
}
