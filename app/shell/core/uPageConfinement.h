#pragma once
// What a module page may read: the files of the folders the installation hands to modules, and
// nothing else. The web view asks before every request of the page; the network it refuses
// whole. Paths are judged once links and ".." are resolved.
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The installation's folders that module pages read from (absolute paths; empty: none).
struct TPageFolders {
    // Read with everything below them: the theme's sounds and pictures, the textbook and its media.
    std::vector<std::string> Media;
    // Only the learner's recordings below it: ".wav" files in a unit's record folder.
    std::string StudyRecord;
};

class TPageConfinement {
public:
    explicit TPageConfinement(const TPageFolders& folders = {});

    // The page the host opens (a file path; empty for an address that is no file): its own
    // folder and the shared page files beside it (the folder "common") become readable, and
    // the refusals of the previous page are forgotten.
    void OpenPage(const std::string& pageFile);

    // Whether a page may read the local file `path`. Databases never: pages get their content
    // from the model.
    bool MayRead(const std::string& path) const;

    // Whether a page may load an address of `scheme` (lower case; a "file" address names
    // `localPath`): files by MayRead and the page's own data ("data", "blob", "about"), nothing
    // from the network.
    bool MayLoad(std::string_view scheme, const std::string& localPath) const;

    // True the first time `kind` and `address` are refused since the page was opened: each
    // refusal is logged once per page.
    bool FirstRefusal(const std::string& kind, const std::string& address);

private:
    std::vector<std::string> media_;  // resolved, as every folder below
    std::string studyRecord_;
    std::vector<std::string> page_;
    std::set<std::pair<std::string, std::string>> refused_;
};
