#include "shared/foundation/zuntLogger.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/ini/IniFile.h"
#include "platform/mutex/NamedMutex.h"
#include "platform/text/Utf8.h"

namespace {

constexpr char kRule[] = "=============================================================";  // 61

std::atomic<TzuntLogger::FileWorkHook> g_fileWorkHook{nullptr};

struct FileWork {
    FileWork() {
        if (auto hook = g_fileWorkHook.load(std::memory_order_relaxed)) hook(true);
    }
    ~FileWork() {
        if (auto hook = g_fileWorkHook.load(std::memory_order_relaxed)) hook(false);
    }
};

struct LocalTime {
    struct tm tm;
    int ms;
};

// The local time's offset from UTC as last seen, for a signal handler, which cannot ask for it.
std::atomic<long> g_utcOffset{0};

void LocalTimeOf(time_t second, struct tm& tm) {
    localtime_r(&second, &tm);
    g_utcOffset.store(tm.tm_gmtoff, std::memory_order_relaxed);
}

LocalTime Now() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The broken-down time is worked out once a second per thread.
    thread_local time_t cachedSecond = -1;
    thread_local struct tm cachedTm;
    if (ts.tv_sec != cachedSecond) {
        LocalTimeOf(ts.tv_sec, cachedTm);
        cachedSecond = ts.tv_sec;
    }
    return {cachedTm, static_cast<int>(ts.tv_nsec / 1000000)};
}

// The same from the clock and the offset last seen, by arithmetic alone: async-signal-safe.
LocalTime NowWithoutLocks() {
    using namespace std::chrono;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const sys_seconds local{seconds(ts.tv_sec + g_utcOffset.load(std::memory_order_relaxed))};
    const sys_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss clock{local - day};
    LocalTime t{};
    t.tm.tm_year = static_cast<int>(date.year()) - 1900;
    t.tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    t.tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    t.tm.tm_hour = static_cast<int>(clock.hours().count());
    t.tm.tm_min = static_cast<int>(clock.minutes().count());
    t.tm.tm_sec = static_cast<int>(clock.seconds().count());
    t.ms = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

// A line in a buffer of its own, cut when full: for a signal handler, which may not allocate.
class FixedLine {
public:
    void push_back(char c) {
        if (length_ < kBody)
            text_[length_++] = c;
        else
            cut_ = true;
    }
    void append(std::string_view part) {
        for (char c : part) push_back(c);
    }
    std::string_view view() const { return {text_, length_}; }
    // The text, ending in CR LF even when cut: the line end has room of its own, so the next
    // line never joins it.
    std::string_view Line() {
        if (cut_) {
            if (length_ > 0 && text_[length_ - 1] == '\r') --length_;
            text_[length_++] = '\r';
            text_[length_++] = '\n';
            cut_ = false;
        }
        return view();
    }

private:
    static constexpr size_t kBody = 1536;
    char text_[kBody + 2];
    size_t length_ = 0;
    bool cut_ = false;
};

template <class Out>
void Put2(Out& out, int v) {
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

template <class Out>
void AppendTime(Out& out, const LocalTime& t) {
    Put2(out, t.tm.tm_year % 100);
    out.push_back('/');
    Put2(out, t.tm.tm_mon + 1);
    out.push_back('/');
    Put2(out, t.tm.tm_mday);
    out.push_back('-');
    Put2(out, t.tm.tm_hour);
    out.push_back(':');
    Put2(out, t.tm.tm_min);
    out.push_back(':');
    Put2(out, t.tm.tm_sec);
    out.push_back(' ');
    out.push_back(static_cast<char>('0' + t.ms / 100));
    Put2(out, t.ms % 100);
}

std::string TimeText(const LocalTime& t) {
    std::string s;
    AppendTime(s, t);
    return s;
}

// At least four upper-case hexadecimal digits.
template <class Out>
void AppendHex4(Out& out, uint32_t v) {
    char buf[8];
    int n = 0;
    do {
        buf[n++] = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v != 0);
    for (int i = n; i < 4; ++i) out.push_back('0');
    while (n > 0) out.push_back(buf[--n]);
}

template <class Out>
void AppendHexDigits(Out& out, uint32_t v, int digits) {
    while (digits-- > 0) out.push_back("0123456789ABCDEF"[(v >> (4 * digits)) & 15]);
}

// Characters a reader never sees that change how a line reads: the C1 controls, the line and
// paragraph separators, the bidirectional marks, embeddings, overrides and isolates (a line
// whose text runs backwards), and the byte order mark.
bool IsHiddenControl(char32_t codePoint) {
    return codePoint <= 0x9F || codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0x200E ||
           codePoint == 0x200F || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0xFEFF;
}

// A message written so that it stays on its line and reaches a terminal as plain text: CR and
// LF as "\r" and "\n", the other control characters (C0, DEL) and bytes that are not UTF-8 as
// "\xHH", the hidden controls above as "\uHHHH". A text from a page or a module library can
// neither start a line of its own (a forged one of another process, say), nor send a terminal
// escape sequence, nor turn a line around. Allocates nothing beyond `out`.
template <class Out>
void AppendEscaped(Out& out, std::string_view message) {
    size_t plain = 0;  // start of the run of bytes written as they are
    for (size_t i = 0; i < message.size();) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const size_t length = c >= 0x80 ? talvic::text::DecodeUtf8(message.substr(i), codePoint) : 1;
        if (length > 1 && !IsHiddenControl(codePoint)) {
            i += length;
            continue;
        }
        out.append(message.substr(plain, i - plain));
        if (c == '\r') {
            out.append("\\r");
        } else if (c == '\n') {
            out.append("\\n");
        } else if (length > 1) {
            out.append("\\u");
            AppendHexDigits(out, codePoint, 4);
        } else {
            out.append("\\x");
            AppendHexDigits(out, c, 2);
        }
        i += length == 0 ? 1 : length;
        plain = i;
    }
    out.append(message.substr(plain));
}

// Whether AppendEscaped would change the message: any byte outside printable ASCII.
bool NeedsEscaping(std::string_view message) {
    return std::any_of(message.begin(), message.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return c < 0x20 || c >= 0x7F;
    });
}

template <class Out>
void AppendLine(Out& out, std::string_view time, std::string_view tag, uint32_t pid, uint32_t tid,
                std::string_view message) {
    out.push_back('[');
    out.append(time);
    out.append("][");
    out.append(tag);
    out.append("][Px");
    AppendHex4(out, pid);
    out.append("][Tx");
    AppendHex4(out, tid);
    out.append("] ");
    AppendEscaped(out, message);
    out.append("\r\n");
}

// What a thread keeps between its lines (one thread-local block: one lookup per line).
// Trivially destructible on purpose: a thread-local with a destructor would pin a plug-in
// library that logs in memory until the thread ends, so it could never be unloaded.
struct ThreadLineState {
    time_t second = -1;
    char secondText[64];  // "yy/mm/dd-hh:nn:ss " of `second`
    uint32_t pid = 0;
    size_t idLength = 0;
    char idText[40];  // "][Px....][Tx....] " for `pid` and this thread
};

ThreadLineState& LineState() {
    thread_local ThreadLineState state;
    return state;
}

// "[time][tag][Px....][Tx....] " of the calling thread, now: a clock read and a few copies.
void AppendLinePrefix(ThreadLineState& st, std::string_view tag, std::string& out) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec != st.second) {
        struct tm tm;
        LocalTimeOf(ts.tv_sec, tm);
        std::snprintf(st.secondText, sizeof st.secondText, "%02d/%02d/%02d-%02d:%02d:%02d ", tm.tm_year % 100,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        st.second = ts.tv_sec;
    }
    const uint32_t pid = talvic::process::CurrentProcessId();
    if (pid != st.pid || st.idLength == 0) {
        std::string id = "][Px";
        AppendHex4(id, pid);
        id.append("][Tx");
        AppendHex4(id, talvic::process::CurrentThreadId());
        id.append("] ");
        st.idLength = std::min(id.size(), sizeof st.idText);
        std::memcpy(st.idText, id.data(), st.idLength);
        st.pid = pid;
    }
    const int ms = static_cast<int>(ts.tv_nsec / 1000000);
    const char msText[3] = {static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                            static_cast<char>('0' + ms % 10)};
    out.push_back('[');
    out.append(st.secondText, 18);
    out.append(msText, 3);
    out.append("][");
    out.append(tag);
    out.append(st.idText, st.idLength);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Absolute(const std::string& path) {
    if (talvic::process::HasDrivePart(path)) return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// The file work of a logger: its own lines never interleave with another holder of the named
// mutex. Without it (no runtime folder could hold it, or its wait failed) the logger's own lock
// keeps its threads apart; its file, locked while open, is written by no other logger either way.
class MutexHold {
public:
    MutexHold(TNamedMutex* named, std::recursive_mutex& own)
        : named_(named && named->Wait() ? named : nullptr), own_(named_ ? nullptr : &own) {
        if (own_) own_->lock();
    }
    ~MutexHold() {
        if (named_) named_->Release();
        if (own_) own_->unlock();
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    bool Held() const { return named_ || own_; }

private:
    TNamedMutex* named_;
    std::recursive_mutex* own_;
};

// Opens the log file for this logger alone (others may only read it); -1 on failure.
int OpenExclusive(const std::string& path, bool create) {
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

// ---- settings ----

void TzuntLogCfg::SetDefaults() {
    Flush = false;
    Overwrite = false;
    Output = LogOutputFile;
    MaxSize = 10000000;
    Level = 7;
    FileName = "zunt.log";
    Title = "Kelm Platform Running Information";
}

bool TzuntLogCfg::LoadFromFile(const std::string& iniPath, const std::string& section) {
    if (!FileExists(iniPath)) return false;
    const std::string s = section.empty() ? "logger" : section;
    const TIniFile ini(iniPath);
    TzuntLogCfg d;
    Flush = ini.ReadBool(s, "flush", d.Flush);
    Overwrite = ini.ReadBool(s, "overwrite", d.Overwrite);
    MaxSize = ini.ReadInteger(s, "maxsize", d.MaxSize);
    Output = ini.ReadInteger(s, "output", d.Output);
    Level = ini.ReadInteger(s, "level", d.Level);
    Title = ini.ReadString(s, "title", d.Title);
    FileName = ini.ReadString(s, "file", d.FileName);
    CfgPath = iniPath;
    return true;
}

// ---- logger ----

TzuntLogger::~TzuntLogger() { Close(); }

void TzuntLogger::SetFileWorkHook(FileWorkHook hook) { g_fileWorkHook.store(hook); }

std::string_view TzuntLogger::LevelTag(int32_t level) {
    static constexpr std::string_view kTags[] = {"UNK", "ERR", "WAN", "INF", "VBS", "PRF", "DBG"};
    for (int bit = 0; bit < 6; ++bit)
        if (level == (1 << bit)) return kTags[bit + 1];
    return kTags[0];
}

std::string TzuntLogger::FormatTime(int year, int month, int day, int hour, int minute, int second, int ms) {
    LocalTime t{};
    t.tm.tm_year = year - 1900;
    t.tm.tm_mon = month - 1;
    t.tm.tm_mday = day;
    t.tm.tm_hour = hour;
    t.tm.tm_min = minute;
    t.tm.tm_sec = second;
    t.ms = ms;
    return TimeText(t);
}

std::string TzuntLogger::FormatLine(std::string_view time, std::string_view tag, uint32_t pid, uint32_t tid,
                                    std::string_view message) {
    std::string out;
    AppendLine(out, time, tag, pid, tid, message);
    return out;
}

std::string TzuntLogger::GetFileVersionText(const std::string& path) {
    return talvic::process::FileVersionText(path);
}

bool TzuntLogger::Open(const std::string& path, bool useCfg, const std::string& section, TModuleHandle module) {
    Close();
    const std::string moduleFile = talvic::process::ModulePath(module);
    // Without it (no usable runtime folder) the logger writes all the same: a log silently lost
    // would hide what went wrong.
    Mutex = TNamedMutex::CreateOrOpen("ZUNT_Logger_Mutex::" + talvic::process::FileNameOf(moduleFile));
    Module = module;
    const std::string moduleFolder = talvic::process::FolderOf(moduleFile);
    if (useCfg) {
        std::string ini = Absolute(path);
        if (!FileExists(ini)) ini = moduleFolder + "/" + talvic::process::FileNameOf(path);
        Cfg.LoadFromFile(ini, section);
    } else {
        Cfg.FileName = path;
    }
    if ((Cfg.Output & LogOutputFile) == 0) return true;
    // A configured file name may use "\" between folders; it is read as "/".
    std::string fileName = Cfg.FileName;
    for (char& c : fileName)
        if (c == '\\') c = '/';
    if (!talvic::process::HasDrivePart(fileName)) fileName = moduleFolder + "/" + fileName;
    filePath_ = fileName;

    MutexHold hold(Mutex.get(), ownLock_);
    if (!hold.Held()) return false;
    FileWork work;
    const bool created = !FileExists(filePath_);
    FileHandle = OpenExclusive(filePath_, created);
    if (FileHandle < 0) return false;
    const off_t size = lseek(FileHandle, 0, SEEK_END);
    if (size < 0) {
        CloseFile();
        return false;
    }
    fileSize_ = static_cast<uint64_t>(size);
    if ((size != 0 && !AppendToFile("\r\n")) || !WriteHeader(created)) {
        CloseFile();
        return false;
    }
    OfferFileToSignalHandler();
    return true;
}

void TzuntLogger::Close() {
    Module = nullptr;
    if (FileHandle >= 0) {
        MutexHold hold(Mutex.get(), ownLock_);
        FileWork work;
        WriteFooter(true);
        CloseFile();
    }
    Mutex.reset();
    Cfg.SetDefaults();
}

void TzuntLogger::CloseFile() {
    signalFile_.store(-1);
    // A handler's write is short and never waits: on this thread it ends before the close.
    while (signalWriters_.load() != 0) sched_yield();
    if (FileHandle >= 0) close(FileHandle);
    FileHandle = -1;
}

// Hands the text to the system at once: a line is in the file (for readers, and after a
// crash of this process) when the log call returns; only the disk flush is left to Flush.
bool TzuntLogger::AppendToFile(std::string_view text) {
    const bool ok = WriteAll(FileHandle, text);
    fileSize_ += text.size();
    return ok;
}

void TzuntLogger::Write(int32_t level, std::string_view format, std::span<const TVarRec> args) {
    if (Cfg.Output == 0 || (Cfg.Level & level) == 0) return;
    std::string line;
    line.reserve(256);
    AppendLinePrefix(LineState(), LevelTag(level), line);
    const size_t messageStart = line.size();
    SysFormatAppend(line, format, args);
    if (NeedsEscaping(std::string_view(line).substr(messageStart))) {
        const std::string message = line.substr(messageStart);
        line.resize(messageStart);
        AppendEscaped(line, message);
    }
    line.append("\r\n");

    if ((Cfg.Output & LogOutputFile) != 0) {
        MutexHold hold(Mutex.get(), ownLock_);
        if (FileHandle >= 0) {
            FileWork work;
            if (static_cast<uint32_t>(fileSize_) > static_cast<uint32_t>(Cfg.MaxSize)) Rollover();
            if (FileHandle >= 0) AppendToFile(line);
        }
    }
    if ((Cfg.Output & LogOutputConsole) != 0 && talvic::process::HasConsole()) {
        std::string out = line + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    if ((Cfg.Output & LogOutputDebugger) != 0) talvic::process::DebugOutput(line);
}

void TzuntLogger::Error(std::string_view format, std::initializer_list<TVarRec> args) {
    Write(LogLevelError, format, std::span<const TVarRec>(args.begin(), args.size()));
    Flush();
}

void TzuntLogger::Warning(std::string_view format, std::initializer_list<TVarRec> args) {
    Write(LogLevelWarning, format, std::span<const TVarRec>(args.begin(), args.size()));
    Flush();
}

void TzuntLogger::Info(std::string_view format, std::initializer_list<TVarRec> args) {
    Write(LogLevelInfo, format, std::span<const TVarRec>(args.begin(), args.size()));
    if (Cfg.Flush) Flush();
}

void TzuntLogger::Verbose(std::string_view format, std::initializer_list<TVarRec> args) {
    Write(LogLevelVerbose, format, std::span<const TVarRec>(args.begin(), args.size()));
    if (Cfg.Flush) Flush();
}

void TzuntLogger::WriteFromSignalHandler(std::string_view message) noexcept {
    FixedLine time, line;
    AppendTime(time, NowWithoutLocks());
    AppendLine(line, time.view(), LevelTag(LogLevelError), static_cast<uint32_t>(getpid()),
               static_cast<uint32_t>(gettid()), message);
    const std::string_view text = line.Line();
    signalWriters_.fetch_add(1);
    if (const int file = signalFile_.load(); file >= 0) {
        while (write(file, text.data(), text.size()) < 0 && errno == EINTR) {
        }
    }
    signalWriters_.fetch_sub(1);
}

void TzuntLogger::Flush() {
    MutexHold hold(Mutex.get(), ownLock_);
    if (FileHandle < 0) return;
    FileWork work;
    fdatasync(FileHandle);
}

bool TzuntLogger::WriteHeader(bool created) {
    if (FileHandle < 0) return false;
    const std::string program = talvic::process::ProgramPath();
    const std::string module = talvic::process::ModulePath(Module);
    const uint32_t pid = talvic::process::CurrentProcessId();
    std::string block;
    block.append(kRule).append("\r\n");
    block.append("\tCorvane log file\r\n");
    block.append("\tSubject : ").append(Cfg.Title).append("\r\n");
    block.append(created ? "\tCreated-Time: " : "\tContinued-Time: ").append(TimeText(Now())).append("\r\n");
    block.append("\tApplication: ").append(program).append("\r\n");
    block.append("\tModule: ").append(module).append("\r\n");
    block.append(SysFormat("\tPID: %d (0x%4.4x) App ver: %s, Module ver: %s\r\n",
                           {pid, pid, GetFileVersionText(program), GetFileVersionText(module)}));
    block.append(kRule).append("\r\n");
    return AppendToFile(block);
}

void TzuntLogger::WriteFooter(bool ending) {
    if (FileHandle < 0) return;
    const uint32_t pid = talvic::process::CurrentProcessId();
    std::string block;
    block.append(kRule).append("\r\n");
    block.append("\t").append(Cfg.Title).append(ending ? " End-Time: " : " Continue-Time: ");
    block.append(TimeText(Now())).append("\r\n");
    block.append(SysFormat("\tPID: %d (0x%4.4x)\r\n", {pid, pid}));
    block.append(kRule).append("\r\n");
    AppendToFile(block);
}

void TzuntLogger::Rollover() {
    WriteFooter(false);
    CloseFile();
    if (Cfg.Overwrite) {
        unlink(filePath_.c_str());
    } else {
        const size_t slash = filePath_.rfind('/');
        const size_t dot = filePath_.rfind('.');
        const std::string stem =
            dot != std::string::npos && (slash == std::string::npos || dot > slash) ? filePath_.substr(0, dot)
                                                                                    : filePath_;
        // A taken name (two rollovers in one millisecond) moves the stamp on by a millisecond
        // rather than losing either file.
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        int64_t ms = int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
        int rc = -1;
        for (int attempt = 0; attempt < 1000 && rc != 0; ++attempt, ++ms) {
            const time_t sec = static_cast<time_t>(ms / 1000);
            struct tm tm;
            localtime_r(&sec, &tm);
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%02d%02d%02d_%02d%02d%02d%03d", tm.tm_year % 100, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
            const std::string rolled = stem + "_" + stamp + ".log";
            rc = renameat2(AT_FDCWD, filePath_.c_str(), AT_FDCWD, rolled.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && errno == EINVAL) {  // file system without the no-replace rename
                if (FileExists(rolled))
                    errno = EEXIST;
                else
                    rc = rename(filePath_.c_str(), rolled.c_str());
            }
            if (rc != 0 && errno != EEXIST) break;
        }
        if (rc != 0) unlink(filePath_.c_str());
    }
    FileHandle = OpenExclusive(filePath_, true);
    if (FileHandle < 0) return;
    fileSize_ = 0;
    WriteHeader(false);
    OfferFileToSignalHandler();
}

void TzuntLogger::OfferFileToSignalHandler() {
    const bool takesErrors = (Cfg.Output & LogOutputFile) != 0 && (Cfg.Level & LogLevelError) != 0;
    signalFile_.store(takesErrors ? FileHandle : -1);
}

// ---- the module's logger ----

namespace {

std::atomic<TzuntLogger*> g_logger{nullptr};

// Unit initialisation and finalisation of the module's logger.
struct GlobalLoggerUnit {
    GlobalLoggerUnit() { g_logger.store(new TzuntLogger()); }
    ~GlobalLoggerUnit() { delete g_logger.exchange(nullptr); }
} g_loggerUnit;

}  // namespace

TzuntLogger* GlobalLogger() { return g_logger.load(std::memory_order_acquire); }

bool OpenLog(const std::string& path, bool useCfg, const std::string& section, TModuleHandle module) {
    TzuntLogger* logger = GlobalLogger();
    return logger && logger->Open(path, useCfg, section, module);
}

void CloseLog() {
    if (TzuntLogger* logger = GlobalLogger()) logger->Close();
}

void LogError(std::string_view format, std::initializer_list<TVarRec> args) {
    if (TzuntLogger* logger = GlobalLogger()) logger->Error(format, args);
}

void LogWarning(std::string_view format, std::initializer_list<TVarRec> args) {
    if (TzuntLogger* logger = GlobalLogger()) logger->Warning(format, args);
}

void LogInfo(std::string_view format, std::initializer_list<TVarRec> args) {
    if (TzuntLogger* logger = GlobalLogger()) logger->Info(format, args);
}

void LogVerbose(std::string_view format, std::initializer_list<TVarRec> args) {
    if (TzuntLogger* logger = GlobalLogger()) logger->Verbose(format, args);
}
