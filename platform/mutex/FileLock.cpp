#include "platform/mutex/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

TFileLock::TFileLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Another user's lock file on a shared installation: reading is enough to lock it.
    if (fd_ < 0 && errno == EACCES) fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return;
    int rc;
    do {
        rc = flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state_ = TState::Held;
        return;
    }
    state_ = errno == EWOULDBLOCK ? TState::HeldElsewhere : TState::NoFile;
    close(fd_);
    fd_ = -1;
}

TFileLock::~TFileLock() {
    if (fd_ >= 0) close(fd_);
}
