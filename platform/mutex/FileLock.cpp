#include "platform/mutex/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

TFileLock::TFileLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    const int openError = fd_ < 0 ? errno : 0;
    // Another user's lock file on a shared installation: reading is enough to lock it.
    if (fd_ < 0 && openError == EACCES) fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        // Made when missing: only a missing (or non-folder) folder on the way says "no such file".
        state_ = openError == ENOENT || openError == ENOTDIR ? TState::NoFolder : TState::Failed;
        error_ = openError;
        return;
    }
    int rc;
    do {
        rc = flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state_ = TState::Held;
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = TState::HeldElsewhere;
    } else {
        state_ = TState::Failed;
        error_ = errno;
    }
    close(fd_);
    fd_ = -1;
}

TFileLock::~TFileLock() {
    if (fd_ >= 0) close(fd_);
}
