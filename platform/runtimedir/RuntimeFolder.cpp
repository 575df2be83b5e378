#include "platform/runtimedir/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace talvic::runtime {

namespace {

bool PrivateFolder(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

std::string PrivateRuntimeFolder(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const std::string dir = std::string(runtime) + "/" + std::string(name);
        if (PrivateFolder(dir)) return dir;
    }
    const std::string dir = "/tmp/" + std::string(name) + "-" + std::to_string(geteuid());
    return PrivateFolder(dir) ? dir : std::string();
}

}  // namespace talvic::runtime
