#include "platform/runtimedir/RuntimeFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace talvic::runtime {

namespace {

// Whether `dir` is, or has just been made, a real folder of this user closed to everyone else.
bool PrivateFolder(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) == 0) {
        chmod(dir.c_str(), 0700);  // whatever the umask left of it
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0700;
}

bool OwnFolder(const std::string& dir) {
    struct stat st;
    return !dir.empty() && dir[0] == '/' && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid();
}

// The user's home: $HOME when it is this user's folder (not one kept by sudo), else the
// password database's.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && OwnFolder(home)) return home;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return OwnFolder(found->pw_dir) ? found->pw_dir : std::string();
}

}  // namespace

std::string PrivateRuntimeFolder(std::string_view name) {
    const std::string folderName(name);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const std::string dir = std::string(runtime) + "/" + folderName;
        if (PrivateFolder(dir)) return dir;
    }
    const std::string shared = "/tmp/" + folderName + "-" + std::to_string(geteuid());
    if (PrivateFolder(shared)) return shared;
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    const std::string cache = home + "/.cache";
    mkdir(cache.c_str(), 0700);  // usually there already
    const std::string base = cache + "/talvic-runtime";
    const std::string dir = base + "/" + folderName;
    return PrivateFolder(base) && PrivateFolder(dir) ? dir : std::string();
}

}  // namespace talvic::runtime
