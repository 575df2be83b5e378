#pragma once
// A lock on a file that one process holds at a time, whatever its user, environment or
// runtime folder: what ties a program to one installation.
#include <string>

class TFileLock {
public:
    enum class TState {
        Held,           // this process holds it until the object goes (or the process ends)
        HeldElsewhere,  // another process holds it
        NoFolder,       // the file's folder is missing: there is nothing to lock
        Failed,         // the file can be neither made, opened nor locked for another reason
    };

    // Tries once, never waits; the file is made when missing. Programs this process starts
    // do not inherit the lock. A link in the file's place is never followed.
    explicit TFileLock(const std::string& path);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    TState State() const { return state_; }
    // The system's error number of NoFolder and Failed; 0 else.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    TState state_ = TState::Failed;
    int error_ = 0;
};
