#include "app/shell/core/uPageConfinement.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The absolute path with links and ".." resolved as far as it exists; empty when it cannot be.
std::string Resolved(const std::string& path) {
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
    if (rest.front() != '/') return false;
    rest.remove_prefix(1);
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - end.size(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A recording in a unit's record folder: book/unit/name.wav (a word's name may hold a "/").
bool IsRecording(std::string_view rest) {
    return std::count(rest.begin(), rest.end(), '/') >= 2 && EndsWithNoCase(rest, ".wav");
}

}  // namespace

TPageConfinement::TPageConfinement(const TPageFolders& folders) : studyRecord_(Resolved(folders.StudyRecord)) {
    for (const std::string& folder : folders.Media)
        if (std::string real = Resolved(folder); !real.empty()) media_.push_back(std::move(real));
}

void TPageConfinement::OpenPage(const std::string& pageFile) {
    page_.clear();
    refused_.clear();
    const std::string real = Resolved(pageFile);
    if (real.empty()) return;
    const fs::path own = fs::path(real).parent_path();
    page_.push_back(own.string());
    if (own.has_parent_path() && own != own.parent_path()) page_.push_back((own.parent_path() / "common").string());
}

bool TPageConfinement::MayRead(const std::string& path) const {
    const std::string real = Resolved(path);
    if (real.empty() || EndsWithNoCase(real, ".db3")) return false;
    std::string_view rest;
    if (Below(studyRecord_, real, rest)) return IsRecording(rest);
    const auto inside = [&](const std::string& folder) { return Below(folder, real, rest); };
    return std::any_of(page_.begin(), page_.end(), inside) || std::any_of(media_.begin(), media_.end(), inside);
}

bool TPageConfinement::MayLoad(std::string_view scheme, const std::string& localPath) const {
    if (scheme == "file") return MayRead(localPath);
    return scheme == "data" || scheme == "blob" || scheme == "about";
}

bool TPageConfinement::FirstRefusal(const std::string& kind, const std::string& address) {
    return refused_.emplace(kind, address).second;
}
