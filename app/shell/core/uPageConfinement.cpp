/*
 * Decides which local files module content may read. Folders are resolved once: media folders in
 * the constructor, the page's own folder and its "common" sibling in OpenPage, others through
 * Grant. MayRead resolves each asked path the same way before comparing. Each new page needs
 * OpenPage, which clears the page folders, grants and refusals together.
 */
#include "app/shell/core/uPageConfinement.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The absolute path with links and ".." resolved as far as it exists; empty when it cannot be.
std::string Resolved(const std::string& path) {
    // Relative paths give empty, so they match no folder and are never readable.
    if (path.empty() || path.front() != '/') return {};
    std::error_code error;
    const fs::path real = fs::weakly_canonical(fs::path(path), error);
    return error ? std::string() : real.string();
}

// The part of `path` below `folder` ("" for the folder itself); false when it lies elsewhere.
bool Below(const std::string& folder, const std::string& path, std::string_view& rest) {
    if (folder.empty() || !path.starts_with(folder)) return false;
    rest = std::string_view(path).substr(folder.size());
    if (folder.back() == '/') return true;
    if (rest.empty()) return true;
    // This rejects a sibling that only shares the prefix: "/a/bc" is not below "/a/b".
    if (rest.front() != '/') return false;
    rest.remove_prefix(1);
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - end.size(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// A recording in a unit's record folder: book/unit/name.wav, or the mp3 made from it (a word's
// name may hold a "/").
bool IsRecording(std::string_view rest) {
    // At least two "/" are needed: "b1/u2/hello.wav" passes, "hello.wav" at the top does not; the
    // extension check ignores case.
    return std::count(rest.begin(), rest.end(), '/') >= 2 &&
           (EndsWithNoCase(rest, ".wav") || EndsWithNoCase(rest, ".mp3"));
}

// Something other than a plain file is there (a folder, a device, a socket): never served.
bool IsNoPlainFile(const std::string& real) {
    std::error_code error;
    const fs::file_status status = fs::status(real, error);
    return !error && fs::exists(status) && !fs::is_regular_file(status);
}

}  // namespace

TPageConfinement::TPageConfinement(const TPageFolders& folders) : studyRecord_(Resolved(folders.StudyRecord)) {
    for (const std::string& folder : folders.Media)
        if (std::string real = Resolved(folder); !real.empty()) media_.push_back(std::move(real));
}

void TPageConfinement::OpenPage(const std::string& pageFile) {
    page_.clear();
    granted_.clear();
    refused_.clear();
    const std::string real = Resolved(pageFile);
    if (real.empty()) return;
    const fs::path own = fs::path(real).parent_path();
    page_.push_back(own.string());
    // For "/m/mod/page.html" this adds "/m/mod" and "/m/common"; a page in the root folder adds no
    // "common".
    if (own.has_parent_path() && own != own.parent_path()) page_.push_back((own.parent_path() / "common").string());
}

void TPageConfinement::Grant(const std::string& folder) {
    if (std::string real = Resolved(folder); !real.empty()) granted_.insert(std::move(real));
}

bool TPageConfinement::IsDatabase(const std::string& path) {
    static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    std::array<char, sizeof kHeader> start{};
    std::ifstream file(path, std::ios::binary);
    // The first 16 bytes must match the SQLite header exactly; a shorter or unopenable file does
    // not count as a database.
    return file.read(start.data(), start.size()) && std::equal(start.begin(), start.end(), kHeader);
}

bool TPageConfinement::MayRead(const std::string& path) const {
    const std::string real = Resolved(path);
    // The ".db3" name is refused before any folder check, and so are folders and devices, even
    // below a readable folder.
    if (real.empty() || EndsWithNoCase(real, ".db3") || IsNoPlainFile(real)) return false;
    std::string_view rest;
    bool readable = false;
    if (Below(studyRecord_, real, rest)) {
        // Below the study record only recordings are readable, even where that folder also lies
        // inside a media or granted folder.
        readable = IsRecording(rest);
    } else {
        const auto inside = [&](const std::string& folder) { return Below(folder, real, rest); };
        readable = std::any_of(page_.begin(), page_.end(), inside) || std::any_of(media_.begin(), media_.end(), inside) ||
                   std::any_of(granted_.begin(), granted_.end(), inside);
    }
    // The header is read last, so a database is refused whatever its name or folder; a missing
    // file is judged by its folder alone.
    return readable && !IsDatabase(real);
}

bool TPageConfinement::MayLoad(std::string_view scheme, const std::string& localPath) const {
    if (scheme == "file" || scheme == kPageScheme) return MayRead(localPath);
    // Every other scheme, network ones included, is refused.
    return scheme == "data" || scheme == "blob" || scheme == "about";
}

bool TPageConfinement::FirstRefusal(const std::string& kind, const std::string& address) {
    return refused_.emplace(kind, address).second;
}
