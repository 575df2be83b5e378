#pragma once
// What module content (pages, movies and what they start) may read, and the one way it reads:
// a file is opened once, below a folder handed to modules without following a link out of it,
// and judged on what was opened (a plain file of a kind module content is made of, never a SQLite
// database, whatever its name); the reply is read from that same descriptor. Each page or movie
// shown gets a token of its own, which its requests carry: those of one no longer shown are
// refused.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The installation's folders that module content reads from (absolute paths; empty: none).
struct TModuleFolders {
    // Read with everything below them: the theme's sounds and pictures, the textbook and its media.
    std::vector<std::string> Media;
    // Only the learner's recordings below it: the audio files (".wav", ".mp3") the program writes
    // into a unit's record folder.
    std::string StudyRecord;
};

// A file opened for module content; its descriptor is closed with it.
class TModuleFile {
public:
    TModuleFile() = default;
    explicit TModuleFile(int descriptor) : descriptor_(descriptor) {}
    TModuleFile(TModuleFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    TModuleFile& operator=(TModuleFile&& other) noexcept;
    ~TModuleFile();

    explicit operator bool() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    // Hands the descriptor over: the caller closes it.
    int Release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_ = -1;
};

// What of a shown module's own place becomes readable.
enum class TModuleScope {
    Folder,     // the module's folder and the shared module files beside it ("common")
    FileAlone,  // the file itself only (a program file, such as the loader movie in "bin")
};

// What became of a file asked for: opened, missing where the module may read, or refused.
enum class TModuleRead { Opened, Missing, Refused };

// How a refusal is logged: its line, the line saying that further ones of its kind are dropped,
// or nothing (logged before, or dropped).
enum class TRefusalLine { Line, Dropping, None };

class TModuleReadRule {
public:
    explicit TModuleReadRule(const TModuleFolders& folders = {});
    ~TModuleReadRule();
    TModuleReadRule(const TModuleReadRule&) = delete;
    TModuleReadRule& operator=(const TModuleReadRule&) = delete;

    // The page or movie `file` (a file path; empty for an address that is no file) is shown from
    // now on, with a new token: what `scope` names becomes readable, and the grants, refusals and
    // token of the previous one are forgotten.
    void OpenModule(const std::string& file, TModuleScope scope = TModuleScope::Folder);

    // A folder the program handed the shown module with its content (the modules folder with a
    // passage's): readable with everything below it, databases aside, until the next module.
    // The program hands the same folder at every call: it is kept once.
    void Grant(const std::string& folder);
    // The folders granted to the shown module, resolved.
    std::set<std::string> Granted() const;

    // The shown module's token: a fresh random text of lower-case hex digits at each OpenModule
    // (a host name too), empty before the first.
    const std::string& ShownToken() const { return token_; }
    // Whether `token` is the shown module's: a request carrying another is of a page or movie no
    // longer shown.
    bool IsShown(std::string_view token) const { return !token_.empty() && token == token_; }

    // Opens the file at the absolute `path` as named (links resolved below the folder it names
    // alone) when the shown module may read it; nothing otherwise: a path with a control
    // character, an empty, "." or ".." segment (a trailing "/" too), of a kind module content is
    // not made of, outside every readable folder, no plain file, a database, or a file whose
    // first bytes cannot be read.
    // `outcome`, when given, tells a missing file (below a readable folder) from a refusal.
    TModuleFile Open(std::string_view path, TModuleRead* outcome = nullptr) const;
    // Whether the shown module may read `path`: opened, or missing where it may read.
    bool MayRead(std::string_view path) const {
        TModuleRead outcome{};
        Open(path, &outcome);
        return outcome != TModuleRead::Refused;
    }

    // The program's own scheme that serves module pages their files: the address's host is the
    // page's token, its path the file's absolute path.
    static constexpr std::string_view kPageScheme = "talvicpage";

    // Whether a page may load an address of `scheme` (lower case; a kPageScheme address names
    // `localPath`): files by MayRead and the page's own data ("data", "blob", "about"), nothing
    // from the network and no other scheme, no "file:" address.
    bool MayLoad(std::string_view scheme, std::string_view localPath) const;

    // How the refusal of `kind` and `address` is logged: once per shown module, and of each kind
    // only the first kLoggedRefusals addresses, then one line that further ones are dropped.
    TRefusalLine Refusal(const std::string& kind, const std::string& address);
    static constexpr size_t kLoggedRefusals = 20;

    // Whether the file open at `descriptor` is a SQLite database, or cannot be told apart from
    // one (its first bytes cannot be read). A file shorter than a database's header is none.
    static bool MayBeDatabase(int descriptor);

private:
    struct TFolder {
        std::string named;  // as handed
        std::string real;   // links resolved
        int handle = -1;    // open on `real`
    };
    static TFolder OpenFolder(const std::string& folder);
    static void Close(std::vector<TFolder>& folders);
    static int OpenBelow(const TFolder& folder, std::string_view path, bool followLinks);

    std::vector<TFolder> media_;
    TFolder studyRecord_;
    std::vector<TFolder> module_;
    std::vector<TFolder> granted_;
    std::string alone_;  // the file shown alone
    std::string token_;
    std::set<std::pair<std::string, std::string>> refused_;
    std::map<std::string, size_t> refusedOfKind_;
};
