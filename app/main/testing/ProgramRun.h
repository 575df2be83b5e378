#pragma once
// Programs started by the tests and benchmarks of talvicApp, each in a process group of its
// own (the web engine's helpers join it), with settings added to this process's environment.
// A stop signal that ends this process (SIGTERM of a time limit, SIGINT, SIGHUP) ends the
// groups of the programs still running first.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headlessqt/HeadlessQt.h"

extern char** environ;

namespace talvic::apptest {

namespace detail {

// The groups of the running programs; 0 is a free slot. Read by the signal handler.
inline std::atomic<pid_t> gRunningGroups[64];

inline void EndRunningGroupsAndThisProcess(int signalNumber) {
    for (auto& group : gRunningGroups)
        if (const pid_t leader = group.load(); leader > 0) kill(-leader, SIGKILL);
    raise(signalNumber);  // the handler was reset on entry: the default action ends the process
}

// Installed once, for the stop signals this process leaves at their default action.
inline void EndRunningGroupsOnStopSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current {};
            if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction ending {};
            ending.sa_handler = EndRunningGroupsAndThisProcess;
            ending.sa_flags = SA_RESETHAND;
            sigemptyset(&ending.sa_mask);
            sigaction(signalNumber, &ending, nullptr);
        }
    });
}

// The slot that now holds `leader`'s group; -1 when all are taken.
inline int RememberRunningGroup(pid_t leader) {
    EndRunningGroupsOnStopSignals();
    for (int slot = 0; slot < static_cast<int>(std::size(gRunningGroups)); ++slot) {
        pid_t free = 0;
        if (gRunningGroups[slot].compare_exchange_strong(free, leader)) return slot;
    }
    return -1;
}

inline void ForgetRunningGroup(int& slot) {
    if (slot >= 0) gRunningGroups[slot].store(0);
    slot = -1;
}

}  // namespace detail

// One started program; its group is killed if it still runs when the object goes. With
// Capture its standard output (with CaptureAll its standard error too) can be waited for, line
// by line. The captured output is read for the whole run, waited for or not: a program never
// blocks on a full pipe.
class TProgramRun {
public:
    enum class TOutput { Inherit, Capture, CaptureAll };

    TProgramRun(const std::string& program, const std::vector<std::string>& arguments, const TEnvironment& settings,
                TOutput output = TOutput::Inherit) {
        std::vector<std::string> entries;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& [name, value] : settings) replaced |= entry.rfind(name + "=", 0) == 0;
            if (!replaced) entries.push_back(entry);
        }
        for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (output != TOutput::Inherit && pipe2(pipeFds, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
            if (output == TOutput::CaptureAll) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
            output_ = pipeFds[0];
        }
        if (output_ >= 0 && pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        if (pid_ > 0) groupSlot_ = detail::RememberRunningGroup(pid_);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0) close(pipeFds[1]);
        if (output_ >= 0) reader_ = std::thread([this] { ReadOutput(); });
    }
    ~TProgramRun() {
        if (pid_ > 0 && !exitCode_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        detail::ForgetRunningGroup(groupSlot_);
        if (reader_.joinable()) {
            // A helper of the program may hold the pipe open after the program ended.
            if (write(wake_[1], "", 1) < 0) {}
            reader_.join();
        }
        for (const int fd : {output_, wake_[0], wake_[1]})
            if (fd >= 0) close(fd);
    }
    TProgramRun(const TProgramRun&) = delete;
    TProgramRun& operator=(const TProgramRun&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() {
        Reap();
        return pid_ > 0 && !exitCode_;
    }
    // The exit code (128 + the signal for a killed program); nullopt when still running.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return exitCode_;
    }
    // Waits until the captured output holds a line equal to `line`; false at its end or timeout.
    bool WaitForOutputLine(const std::string& line, std::chrono::milliseconds timeout) {
        return WaitForOutput([&](const std::string& text) { return text == line; }, timeout);
    }
    // Waits until the captured output holds a line that `wanted` accepts; false at its end or
    // timeout. Lines before it are dropped; each wait goes on from where the last one ended.
    bool WaitForOutput(const std::function<bool(const std::string& line)>& wanted, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(outputMutex_);
        for (;;) {
            for (size_t newline; (newline = captured_.find('\n', waitedUpTo_)) != std::string::npos;) {
                const std::string line = captured_.substr(waitedUpTo_, newline - waitedUpTo_);
                waitedUpTo_ = newline + 1;
                if (wanted(line)) return true;
            }
            if (outputEnded_ || !outputArrived_.wait_until(lock, end, [&] {
                    return outputEnded_ || captured_.find('\n', waitedUpTo_) != std::string::npos;
                }))
                return false;
        }
    }
    // All the captured output so far, for a failure's message.
    std::string Output() {
        std::lock_guard lock(outputMutex_);
        return captured_;
    }

private:
    void Reap() {
        if (pid_ <= 0 || exitCode_) return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        detail::ForgetRunningGroup(groupSlot_);  // its number may be used again from now on
    }
    void ReadOutput() {
        for (;;) {
            pollfd watch[2] = {{output_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(watch, 2, -1) < 0 && errno == EINTR) continue;
            if (watch[1].revents) break;
            char buffer[4096];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::lock_guard lock(outputMutex_);
            captured_.append(buffer, static_cast<size_t>(n));
            outputArrived_.notify_all();
        }
        std::lock_guard lock(outputMutex_);
        outputEnded_ = true;
        outputArrived_.notify_all();
    }

    pid_t pid_ = -1;
    int output_ = -1;
    int wake_[2] = {-1, -1};  // written to end the reader
    std::thread reader_;
    std::mutex outputMutex_;
    std::condition_variable outputArrived_;
    std::string captured_;   // all the output so far
    size_t waitedUpTo_ = 0;  // where the next wait starts
    bool outputEnded_ = false;
    int groupSlot_ = -1;
    std::optional<int> exitCode_;
};

// How often `needle` occurs in `text` (log lines of a program, say).
inline int Occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// Whether a program's log ends with the footer that closing the log writes: no line after it.
inline bool EndsWithFooter(const std::string& log) {
    const size_t footer = log.rfind("End-Time:");
    return footer != std::string::npos && log.find("][", footer) == std::string::npos;
}

}  // namespace talvic::apptest
