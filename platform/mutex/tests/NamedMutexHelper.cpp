// Usage:
//   named_mutex_helper count <name> <file> <n>   add 1 to the number in <file>, n times, under the mutex
//   named_mutex_helper exists <name>             exit code 1 when the mutex already existed
//   named_mutex_helper hold <name> <marker>      take the mutex, create <marker>, sleep until killed
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/mutex/NamedMutex.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    bool existed = false;
    auto mutex = TNamedMutex::CreateOrOpen(argv[2], &existed);
    if (!mutex) return 3;
    if (mode == "exists") return existed ? 1 : 0;
    if (mode == "count" && argc == 5) {
        const int n = std::atoi(argv[4]);
        for (int i = 0; i < n; ++i) {
            TNamedMutexLock lock(mutex.get());
            long value = 0;
            std::ifstream(argv[3]) >> value;
            std::ofstream(argv[3], std::ios::trunc) << value + 1;
        }
        return 0;
    }
    if (mode == "hold" && argc == 4) {
        mutex->Wait();
        std::ofstream(argv[3]) << "held";
        for (;;) pause();
    }
    return 2;
}
