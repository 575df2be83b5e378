#pragma once
// A lock on a file that one process holds at a time, whatever its user, environment or
// runtime folder: what ties a program to one installation.
#include <string>

class TFileLock {
public:
    enum class TState {
        Held,           // this process holds it until the object goes (or the process ends)
        HeldElsewhere,  // another process holds it
        NoFile,         // the file can be neither made nor opened (its folder is missing, say)
    };

    // Tries once, never waits; the file is made when missing. Programs this process starts
    // do not inherit the lock.
    explicit TFileLock(const std::string& path);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    TState State() const { return state_; }

private:
    int fd_ = -1;
    TState state_ = TState::NoFile;
};
