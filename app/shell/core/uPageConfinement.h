#pragma once
// What module content (pages, movies and what they start) may read: the files of the folders the
// installation hands to modules, and nothing else. Paths are judged once links and ".." are
// resolved; a SQLite database is never readable, whatever its name.
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The installation's folders that module content reads from (absolute paths; empty: none).
struct TPageFolders {
    // Read with everything below them: the theme's sounds and pictures, the textbook and its media.
    std::vector<std::string> Media;
    // Only the learner's recordings below it: the audio files (".wav", ".mp3") the program writes
    // into a unit's record folder.
    std::string StudyRecord;
};

class TPageConfinement {
public:
    explicit TPageConfinement(const TPageFolders& folders = {});

    // The page or movie the host opens (a file path; empty for an address that is no file): its own
    // folder and the shared module files beside it (the folder "common") become readable, and the
    // grants and refusals of the previous one are forgotten.
    void OpenPage(const std::string& pageFile);

    // A folder the program handed the open page with its content (the modules folder with a
    // passage's): readable with everything below it, databases aside, until the next page opens.
    // The program hands the same folder at every call: it is kept once.
    void Grant(const std::string& folder);
    // The folders granted to the open page, resolved.
    const std::set<std::string>& Granted() const { return granted_; }

    // Whether the open page may read the local file `path`. Never a database or a folder.
    bool MayRead(const std::string& path) const;

    // The program's own scheme that serves module pages their files: the address's path is the
    // file's absolute path.
    static constexpr std::string_view kPageScheme = "talvicpage";

    // Whether a page may load an address of `scheme` (lower case; a "file" or kPageScheme address
    // names `localPath`): files by MayRead and the page's own data ("data", "blob", "about"),
    // nothing from the network and no other scheme.
    bool MayLoad(std::string_view scheme, const std::string& localPath) const;

    // True the first time `kind` and `address` are refused since the page was opened: each
    // refusal is logged once per page.
    bool FirstRefusal(const std::string& kind, const std::string& address);

    // Whether the file at `path` is a SQLite database (its first bytes say so).
    static bool IsDatabase(const std::string& path);

private:
    std::vector<std::string> media_;  // resolved, as every folder below
    std::string studyRecord_;
    std::vector<std::string> page_;
    std::set<std::string> granted_;
    std::set<std::pair<std::string, std::string>> refused_;
};
