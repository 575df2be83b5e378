#pragma once
// The module's logger: time-stamped lines to a text file (and optionally to standard output
// and the debugger channel), settings from a section of "LogCfg.ini", file work serialised
// with every logger of the same module file name through a named mutex (by a lock of the
// logger's own where no runtime folder can hold that mutex). The open log file is locked: no
// other logger writes it.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/format/SysFormat.h"
#include "platform/mutex/NamedMutex.h"
#include "platform/process/Process.h"

inline constexpr int32_t LogLevelError = 1;
inline constexpr int32_t LogLevelWarning = 2;
inline constexpr int32_t LogLevelInfo = 4;
inline constexpr int32_t LogLevelVerbose = 8;

inline constexpr int32_t LogOutputFile = 1;
inline constexpr int32_t LogOutputConsole = 2;  // only when the program has a console
inline constexpr int32_t LogOutputDebugger = 4;

struct TzuntLogCfg {
    bool Flush;
    bool Overwrite;
    int32_t Output;
    int32_t MaxSize;
    int32_t Level;
    std::string FileName;
    std::string Title;
    std::string CfgPath;

    TzuntLogCfg() { SetDefaults(); }
    // Every setting but CfgPath back to its default.
    void SetDefaults();
    // Reads a section ("logger" when empty); false, changing nothing, when the file is missing.
    bool LoadFromFile(const std::string& iniPath, const std::string& section);
};

class TzuntLogger {
public:
    TzuntLogger() = default;
    ~TzuntLogger();
    TzuntLogger(const TzuntLogger&) = delete;
    TzuntLogger& operator=(const TzuntLogger&) = delete;

    // With useCfg, `path` names the INI file and `section` its section; else `path` is the
    // log file. False when the file cannot be opened (or its header written).
    // Not synchronised with Write: call it while no other thread logs.
    bool Open(const std::string& path, bool useCfg, const std::string& section, TModuleHandle module = nullptr);
    // Ends the file with its footer and returns to the defaults; safe when not open.
    void Close();

    // One line at one level bit, the message escaped as FormatLine does (no text makes a line of
    // its own); raises EConvertError (writing nothing) on a format mismatch.
    void Write(int32_t level, std::string_view format, std::span<const TVarRec> args);
    void Write(int32_t level, std::string_view format, std::initializer_list<TVarRec> args = {}) {
        Write(level, format, std::span<const TVarRec>(args.begin(), args.size()));
    }
    void Error(std::string_view format, std::initializer_list<TVarRec> args = {});
    void Warning(std::string_view format, std::initializer_list<TVarRec> args = {});
    void Info(std::string_view format, std::initializer_list<TVarRec> args = {});
    void Verbose(std::string_view format, std::initializer_list<TVarRec> args = {});
    // Forces written lines to disk (every line is already in the file when its log call
    // returns); nothing when no file is open.
    void Flush();
    // One error line straight into the open file, from a signal handler: no allocation, no
    // lock (the mutex's holder may be the thread that failed), no flush. A long message is cut;
    // its line still ends.
    void WriteFromSignalHandler(std::string_view message) noexcept;

    bool IsFileOpen() const { return FileHandle >= 0; }
    // Full path of the open (or last opened) log file.
    const std::string& FilePath() const { return filePath_; }

    // Version text of a program or library file, "major.minor.release.build"; empty when none.
    static std::string GetFileVersionText(const std::string& path);
    // Three-letter tag of a level bit ("ERR", "WAN", "INF", "VBS", "PRF", "DBG"; "UNK" else).
    static std::string_view LevelTag(int32_t level);
    // "yy/mm/dd-hh:nn:ss zzz".
    static std::string FormatTime(int year, int month, int day, int hour, int minute, int second, int ms);
    // "[time][tag][Px%4.4x][Tx%4.4x] message\r\n". In the message CR and LF are written "\r" and
    // "\n", the other C0 controls, DEL and bytes that are not UTF-8 "\xHH", the C1 controls,
    // U+2028 and U+2029, the bidirectional controls and U+FEFF "\uHHHH"; the rest of its UTF-8
    // text as it is.
    static std::string FormatLine(std::string_view time, std::string_view tag, uint32_t pid, uint32_t tid,
                                  std::string_view message);

    // Called on entering (true) and leaving (false) each block of file work, with the mutex held.
    using FileWorkHook = void (*)(bool entering);
    static void SetFileWorkHook(FileWorkHook hook);

    // Settings and handles; read-only for callers.
    TzuntLogCfg Cfg;
    TModuleHandle Module = nullptr;
    std::unique_ptr<TNamedMutex> Mutex;  // none while closed, or when it could not be made
    int FileHandle = -1;

protected:
    // False when the header could not be written.
    bool WriteHeader(bool created);
    void WriteFooter(bool ending);
    void Rollover();

private:
    bool AppendToFile(std::string_view text);
    void CloseFile();
    // Lets the signal handler write to the file just opened.
    void OfferFileToSignalHandler();

    std::string filePath_;
    std::recursive_mutex ownLock_;  // in place of Mutex where that could not be made
    uint64_t fileSize_ = 0;  // bytes in the file: this logger is its only writer
    // The file as the signal handler sees it: -1 unless it is open and takes error lines. Set
    // once the file is open; taken back before it closes, and the close waits for the handlers
    // that took it before (signalWriters_), so a handler never writes to a closed handle or to
    // a file opened since under the same number.
    std::atomic<int> signalFile_{-1};
    std::atomic<int> signalWriters_{0};
};

// The module's logger; nullptr before the unit is initialised and after it is finalised.
TzuntLogger* GlobalLogger();

bool OpenLog(const std::string& path, bool useCfg, const std::string& section, TModuleHandle module = nullptr);
void CloseLog();
void LogError(std::string_view format, std::initializer_list<TVarRec> args = {});
void LogWarning(std::string_view format, std::initializer_list<TVarRec> args = {});
void LogInfo(std::string_view format, std::initializer_list<TVarRec> args = {});
void LogVerbose(std::string_view format, std::initializer_list<TVarRec> args = {});
