#include "platform/modulefiles/ModuleReadRule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The absolute path with links and ".." resolved; empty when it cannot be.
std::string Resolved(const std::string& path) {
    if (path.empty() || path.front() != '/') return {};
    std::error_code error;
    const fs::path real = fs::canonical(fs::path(path), error);
    return error ? std::string() : real.string();
}

// The part of `path` below `folder`; false when it lies elsewhere (or is the folder itself).
bool Below(const std::string& folder, std::string_view path, std::string_view& rest) {
    if (folder.empty() || !path.starts_with(folder)) return false;
    rest = path.substr(folder.size());
    if (folder.back() != '/') {
        if (rest.empty() || rest.front() != '/') return false;
        rest.remove_prefix(1);
    }
    return !rest.empty();
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - end.size(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The kinds of file module content is made of: pages, scripts, styles, pictures, sounds, movies,
// fonts, texts, XML and JSON. Databases, their journals and everything else are never served.
bool IsModuleContentKind(std::string_view path) {
    static constexpr std::string_view kKinds[] = {
        ".htm",  ".html", ".js",   ".mjs",  ".css",  ".png",  ".jpg", ".jpeg", ".gif",  ".bmp",
        ".svg",  ".webp", ".ico",  ".mp3",  ".wav",  ".ogg",  ".oga", ".m4a",  ".aac",  ".swf",
        ".flv",  ".mp4",  ".webm", ".ogv",  ".ttf",  ".ttc",  ".otf", ".woff", ".woff2", ".txt",
        ".xml",  ".json"};
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](std::string_view kind) { return EndsWithNoCase(path, kind); });
}

// An absolute path of plain segments: no control character, no empty, "." or ".." segment.
bool IsPlainPath(std::string_view path) {
    if (path.size() < 2 || path.front() != '/') return false;
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return false;
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// A recording in a unit's record folder: book/unit/name.wav, or the mp3 made from it (a word's
// name may hold a "/").
bool IsRecording(std::string_view rest) {
    return std::count(rest.begin(), rest.end(), '/') >= 2 && (EndsWithNoCase(rest, ".wav") || EndsWithNoCase(rest, ".mp3"));
}

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO must not block the server

// Opens `rest` below the folder open at `folder` without a link that leads out of it (with
// `followLinks` false, without any link), on kernels without openat2 one segment at a time.
int OpenBeneath(int folder, std::string_view rest, bool followLinks) {
    const std::string relative(rest);
    open_how how{};
    how.flags = kOpenFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (followLinks ? 0 : RESOLVE_NO_SYMLINKS);
    const long opened = syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (opened >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(opened);
    int at = folder;
    for (size_t start = 0;;) {
        const size_t end = relative.find('/', start);
        const std::string segment = relative.substr(start, end - start);
        const bool last = end == std::string::npos;
        const int next = openat(at, segment.c_str(), last ? kOpenFlags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (at != folder) close(at);
        if (next < 0 || last) return next;
        at = next;
        start = end + 1;
    }
}

std::string NewToken() {
    std::array<unsigned char, 16> bytes{};
    for (size_t got = 0; got < bytes.size();) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    std::string token;
    for (const unsigned char byte : bytes) {
        token += "0123456789abcdef"[byte >> 4];
        token += "0123456789abcdef"[byte & 15];
    }
    return token;
}

}  // namespace

TModuleFile& TModuleFile::operator=(TModuleFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

TModuleFile::~TModuleFile() {
    if (descriptor_ >= 0) close(descriptor_);
}

TModuleReadRule::TFolder TModuleReadRule::OpenFolder(const std::string& folder) {
    TFolder opened{folder, Resolved(folder), -1};
    if (!opened.real.empty()) opened.handle = open(opened.real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened.handle < 0) opened.real.clear();
    return opened;
}

void TModuleReadRule::Close(std::vector<TFolder>& folders) {
    for (const TFolder& folder : folders)
        if (folder.handle >= 0) close(folder.handle);
    folders.clear();
}

TModuleReadRule::TModuleReadRule(const TModuleFolders& folders) : studyRecord_(OpenFolder(folders.StudyRecord)) {
    for (const std::string& folder : folders.Media) media_.push_back(OpenFolder(folder));
}

TModuleReadRule::~TModuleReadRule() {
    Close(media_);
    Close(module_);
    Close(granted_);
    if (studyRecord_.handle >= 0) close(studyRecord_.handle);
}

void TModuleReadRule::OpenModule(const std::string& file, TModuleScope scope) {
    // A folder of the installation that was not there yet (made since) is opened now.
    if (studyRecord_.handle < 0) studyRecord_ = OpenFolder(studyRecord_.named);
    for (TFolder& folder : media_)
        if (folder.handle < 0) folder = OpenFolder(folder.named);
    Close(module_);
    Close(granted_);
    alone_.clear();
    refused_.clear();
    refusedOfKind_.clear();
    token_ = NewToken();
    const std::string real = Resolved(file);
    if (real.empty()) return;
    if (scope == TModuleScope::FileAlone) {
        alone_ = real;
        return;
    }
    const fs::path own = fs::path(real).parent_path();
    for (const fs::path& folder : {own, own.parent_path() / "common"})
        if (TFolder opened = OpenFolder(folder.string()); opened.handle >= 0) module_.push_back(std::move(opened));
}

void TModuleReadRule::Grant(const std::string& folder) {
    TFolder opened = OpenFolder(folder);
    if (opened.handle < 0) return;
    const bool known = std::any_of(granted_.begin(), granted_.end(), [&](const TFolder& f) { return f.real == opened.real; });
    if (known) {
        close(opened.handle);
        return;
    }
    granted_.push_back(std::move(opened));
}

std::set<std::string> TModuleReadRule::Granted() const {
    std::set<std::string> folders;
    for (const TFolder& folder : granted_) folders.insert(folder.real);
    return folders;
}

bool TModuleReadRule::MayBeDatabase(int descriptor) {
    static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    std::array<char, sizeof kHeader> start{};
    size_t got = 0;
    while (got < start.size()) {
        const ssize_t n = pread(descriptor, start.data() + got, start.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return true;
        if (n == 0) return false;  // shorter than a database's header: none
        got += static_cast<size_t>(n);
    }
    return std::equal(start.begin(), start.end(), kHeader);
}

int TModuleReadRule::OpenBelow(const TFolder& folder, std::string_view path, bool followLinks) {
    std::string_view rest;
    if (folder.handle < 0 || (!Below(folder.named, path, rest) && !Below(folder.real, path, rest))) {
        errno = EACCES;
        return -1;
    }
    return OpenBeneath(folder.handle, rest, followLinks);
}

TModuleFile TModuleReadRule::Open(std::string_view path, TModuleRead* outcome) const {
    TModuleRead unused{};
    TModuleRead& result = outcome ? *outcome : unused;
    result = TModuleRead::Refused;
    if (!IsPlainPath(path) || !IsModuleContentKind(path)) return {};
    // Missing: no file where a readable folder holds the path, and no folder where it is.
    bool missing = false;
    const auto open = [&](int descriptor) {
        missing = missing || (descriptor < 0 && errno == ENOENT);
        return TModuleFile(descriptor);
    };
    TModuleFile file;
    std::string_view rest;
    if (studyRecord_.handle >= 0 && (Below(studyRecord_.named, path, rest) || Below(studyRecord_.real, path, rest))) {
        // The records hold the learner's databases: recordings only, and no link.
        if (IsRecording(rest)) file = open(OpenBelow(studyRecord_, path, false));
    } else if (!alone_.empty() && path == alone_) {
        file = open(::open(alone_.c_str(), kOpenFlags | O_NOFOLLOW));
    } else {
        for (const std::vector<TFolder>* folders : {&module_, &media_, &granted_}) {
            for (const TFolder& folder : *folders)
                if ((file = open(OpenBelow(folder, path, true)))) break;
            if (file) break;
        }
    }
    if (!file) {
        if (missing) result = TModuleRead::Missing;
        return {};
    }
    // Judged on what was opened: a plain file, no database, read as any file from here on.
    struct stat status{};
    if (fstat(file.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode) || MayBeDatabase(file.Descriptor()) ||
        fcntl(file.Descriptor(), F_SETFL, fcntl(file.Descriptor(), F_GETFL) & ~O_NONBLOCK) != 0)
        return {};
    result = TModuleRead::Opened;
    return file;
}

bool TModuleReadRule::MayLoad(std::string_view scheme, std::string_view localPath) const {
    if (scheme == kPageScheme) return MayRead(localPath);
    return scheme == "data" || scheme == "blob" || scheme == "about";
}

TRefusalLine TModuleReadRule::Refusal(const std::string& kind, const std::string& address) {
    // Past the count nothing more is kept either: a page may make refusals without end.
    size_t& count = refusedOfKind_[kind];
    if (count > kLoggedRefusals || !refused_.emplace(kind, address).second) return TRefusalLine::None;
    return ++count <= kLoggedRefusals ? TRefusalLine::Line : TRefusalLine::Dropping;
}
