/*
 * Answers questions about the running process. Module paths come from a walk over the dynamic
 * loader's loaded objects, or from /proc/self/exe for the main program. A version stamp is read
 * from a named ELF section by parsing the file's headers, without loading the file. Debugger
 * presence comes from the TracerPid line of /proc/self/status, checked at most once every 250 ms.
 * Debug text goes to a test sink while one is set, and otherwise to an out-of-line function a
 * debugger can watch. The process and thread ids are cached, and an atfork handler clears the
 * cache in a forked child.
 */
#include "platform/process/Process.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <vector>

extern "C" {
// The debugger output channel: a debugger sees each text by breaking on (or tracing) this
// function. Kept out of line and observable so the call is never optimised away.
__attribute__((noinline, used)) void talvic_debug_output(const char* text, size_t length) {
    // The empty asm takes the pointer and the length as inputs and clobbers memory. The compiler
    // must therefore treat the text as read, and can neither drop the call nor drop the stores
    // that filled the buffer.
    asm volatile("" : : "r"(text), "r"(length) : "memory");
}
}

namespace talvic::process {

namespace {

// Cached process id. Zero means not fetched yet, so the first CurrentProcessId call asks getpid
// and later calls reuse the value until a fork clears it.
std::atomic<uint32_t> g_pid{0};
// Per-thread cache of the kernel thread id; it stays zero until this thread first calls
// CurrentThreadId.
thread_local uint32_t t_tid = 0;

// Runs in the child after fork. The child has a new pid and its single thread has a new tid, so
// both caches go back to zero and are fetched again on next use.
void ResetIdsInChild() {
    g_pid.store(0, std::memory_order_relaxed);
    t_tid = 0;
}

std::once_flag g_atforkOnce;

// Installs the child handler at most once per process, however many threads ask for an id first.
void EnsureAtFork() {
    std::call_once(g_atforkOnce, [] { pthread_atfork(nullptr, nullptr, ResetIdsInChild); });
}

// The replacement channel of the tests; never destroyed, so late log lines stay safe.
struct Sink {
    std::mutex lock;
    std::function<void(std::string_view)> sink;
};
// The Sink is built by placement new into static storage and is never destroyed. Its mutex and
// function therefore stay usable for DebugOutput calls made by other static destructors at exit.
Sink& TheSink() {
    alignas(Sink) static unsigned char storage[sizeof(Sink)];
    static Sink* sink = new (storage) Sink;
    return *sink;
}
// Lets DebugOutput skip the mutex when no sink is set. It is stored with release under the lock
// and loaded with acquire.
std::atomic<bool> g_hasSink{false};

struct FindContext {
    uintptr_t address = 0;
    bool found = false;
    bool isProgram = false;
    std::string name;
};

// Callback for dl_iterate_phdr. It checks each PT_LOAD segment of one object and returns 1, which
// ends the walk, at the first segment that covers the address. Example: base 0x7f0000 plus p_vaddr
// 0x1000 with p_memsz 0x500 covers 0x7f1000 up to 0x7f14ff.
int FindObject(struct dl_phdr_info* info, size_t, void* data) {
    auto* ctx = static_cast<FindContext*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ctx->address >= start && ctx->address < start + ph.p_memsz) {
            ctx->found = true;
            // The main program has a null or empty name, so it is flagged instead of named, and
            // its path is taken from /proc/self/exe.
            ctx->isProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
            if (!ctx->isProgram) ctx->name = info->dlpi_name;
            return 1;
        }
    }
    return 0;
}

// Resolves symlinks and relative parts; when realpath fails, the loader's name is returned
// unchanged.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    return path;
}

// Reads `size` bytes at `offset`; false when the file is too short.
bool ReadAt(std::ifstream& f, uint64_t offset, void* out, size_t size) {
    // Clears any eof or fail state left by an earlier short read; otherwise the seek and read that
    // follow would do nothing.
    f.clear();
    f.seekg(static_cast<std::streamoff>(offset));
    f.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<size_t>(f.gcount()) == size;
}

template <typename Ehdr, typename Shdr>
std::string ReadStampSection(std::ifstream& f, uint64_t fileSize) {
    Ehdr eh;
    if (!ReadAt(f, 0, &eh, sizeof eh)) return {};
    // Rejects a header whose section-entry size does not match the struct, that has no sections,
    // or whose name-table index is out of range.
    if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) return {};
    // Compares against fileSize minus the offset, so offset plus length cannot overflow 64 bits.
    if (eh.e_shoff > fileSize || uint64_t(eh.e_shnum) * sizeof(Shdr) > fileSize - eh.e_shoff) return {};
    std::vector<Shdr> sections(eh.e_shnum);
    if (!ReadAt(f, eh.e_shoff, sections.data(), sections.size() * sizeof(Shdr))) return {};
    const Shdr& names = sections[eh.e_shstrndx];
    // Caps the name table at 16 MiB (1 << 24) so a forged size cannot force a huge allocation.
    if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset || names.sh_size > (1u << 24))
        return {};
    std::string nameTable(names.sh_size, '\0');
    if (!ReadAt(f, names.sh_offset, nameTable.data(), nameTable.size())) return {};
    for (const Shdr& s : sections) {
        // A name offset past the table is skipped. std::string's own terminator ends strcmp even
        // when the table has no final NUL.
        if (s.sh_name >= nameTable.size()) continue;
        if (std::strcmp(nameTable.c_str() + s.sh_name, ".talvic_version") != 0) continue;
        // The first section with the stamp name decides the result. A NOBITS section has no bytes
        // in the file, and contents over 4096 bytes are refused.
        if (s.sh_type == SHT_NOBITS || s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset ||
            s.sh_size > 4096)
            return {};
        std::string content(s.sh_size, '\0');
        if (!ReadAt(f, s.sh_offset, content.data(), content.size())) return {};
        return content;
    }
    return {};
}

// "TALVIC-VERSION:a.b.c.d" with four numbers of 0..65535 -> "a.b.c.d".
std::string ParseStamp(const std::string& content) {
    static constexpr std::string_view kPrefix = "TALVIC-VERSION:";
    const size_t at = content.find(kPrefix);
    if (at == std::string::npos) return {};
    const char* p = content.c_str() + at + kPrefix.size();
    unsigned parts[4];
    for (int i = 0; i < 4; ++i) {
        if (*p < '0' || *p > '9') return {};
        unsigned v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + unsigned(*p - '0');
            // Checked after each digit, so v never goes past 655359 and cannot wrap; "65536"
            // fails.
            if (v > 65535) return {};
            ++p;
        }
        parts[i] = v;
        // A dot must follow each of the first three numbers but not the fourth.
        if (i < 3 && *p++ != '.') return {};
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) +
           "." + std::to_string(parts[3]);
}

}  // namespace

std::string ProgramPath() {
    char buf[PATH_MAX];
    // readlink does not add a NUL, so the returned length builds the string.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string ModulePath(TModuleHandle module) {
    // A null handle stands for the program file itself.
    if (module == nullptr) return ProgramPath();
    FindContext ctx;
    ctx.address = reinterpret_cast<uintptr_t>(module);
    // A stack or heap address lies in no loaded segment, so found stays false and the result is
    // empty.
    dl_iterate_phdr(FindObject, &ctx);
    if (!ctx.found) return {};
    if (ctx.isProgram) return ProgramPath();
    return RealPath(ctx.name);
}

std::string FolderOf(std::string_view path) {
    // Examples: "/a/b" gives "/a", "/b" gives "/", and "b" gives "".
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Only a leading '/' counts as absolute; an empty path is false.
bool HasDrivePart(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string FileVersionText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    f.seekg(0, std::ios::end);
    const auto end = f.tellg();
    // An empty file, or one where tellg fails, gives an empty result before any header read.
    if (end <= 0) return {};
    const uint64_t fileSize = static_cast<uint64_t>(end);
    unsigned char ident[EI_NIDENT];
    if (!ReadAt(f, 0, ident, sizeof ident)) return {};
    // Only little-endian ELF is accepted, because the header structs are then filled straight from
    // the bytes in host order.
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return {};
    std::string content;
    if (ident[EI_CLASS] == ELFCLASS64)
        content = ReadStampSection<Elf64_Ehdr, Elf64_Shdr>(f, fileSize);
    else if (ident[EI_CLASS] == ELFCLASS32)
        content = ReadStampSection<Elf32_Ehdr, Elf32_Shdr>(f, fileSize);
    // For any other ELF class the content stays empty, and ParseStamp of "" returns "".
    return ParseStamp(content);
}

bool HasConsole() { return isatty(STDOUT_FILENO) == 1; }

bool IsDebuggerAttached() {
    // Cached for a short while: the status file is read at most a few times a second.
    static std::atomic<int64_t> checkedAt{-1};  // -1: never
    static std::atomic<bool> attached{false};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t at = checkedAt.load(std::memory_order_relaxed);
    // Within 250 ms of the last read, the cached answer is returned without opening the file.
    if (at >= 0 && now - at < 250) return attached.load(std::memory_order_relaxed);
    bool result = false;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            // Skips the 10 characters of "TracerPid:"; atol skips the following whitespace. A
            // nonzero tracer pid means a tracer is attached.
            result = std::atol(line.c_str() + 10) != 0;
            break;
        }
    }
    attached.store(result, std::memory_order_relaxed);
    checkedAt.store(now, std::memory_order_relaxed);
    return result;
}

void DebugOutput(std::string_view text) {
    // While a sink is set, texts go only to the sink and the debugger check is skipped.
    if (g_hasSink.load(std::memory_order_acquire)) {
        Sink& s = TheSink();
        std::lock_guard lock(s.lock);
        // Checked again under the lock, because the sink may have been cleared between the flag
        // load and taking the lock.
        if (s.sink) {
            s.sink(text);
            return;
        }
    }
    if (!IsDebuggerAttached()) return;
    // A string_view need not end in NUL, so a copy supplies one.
    std::string copy(text);  // NUL-terminated for the debugger
    talvic_debug_output(copy.c_str(), copy.size());
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
    Sink& s = TheSink();
    std::lock_guard lock(s.lock);
    // The flag and the sink change under the same lock. A DebugOutput that sees the flag early
    // still waits for the lock and then finds the stored sink.
    g_hasSink.store(static_cast<bool>(sink), std::memory_order_release);
    s.sink = std::move(sink);
}

uint32_t CurrentProcessId() {
    uint32_t pid = g_pid.load(std::memory_order_relaxed);
    // Threads that race here each see zero and store the same pid.
    if (pid == 0) {
        EnsureAtFork();
        pid = static_cast<uint32_t>(getpid());
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

uint32_t CurrentThreadId() {
    if (t_tid == 0) {
        EnsureAtFork();
        // gettid through syscall gives the kernel id, which differs between threads of one
        // process.
        t_tid = static_cast<uint32_t>(syscall(SYS_gettid));
    }
    return t_tid;
}

}  // namespace talvic::process
