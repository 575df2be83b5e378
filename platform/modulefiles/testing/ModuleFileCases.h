#pragma once
// One table of what module content asks its server for, run against the page server and the
// movie server alike, so that the two cannot drift: the files, links and pipes of the cases in an
// installation, and whether each is served.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace module_file_cases {

// What the served files hold: the server's reply shows it.
inline constexpr char kContent[] = "module content of the cases";

struct TCase {
    const char* name;
    std::string address;  // the absolute path as the address names it (percent-encoded)
    bool served;
};

// Makes the cases' files below the installation `root`, whose module folder is modules/`module`
// (the theme's pictures and the records are folders handed to modules).
inline void Make(const std::filesystem::path& root, const std::string& module) {
    namespace fs = std::filesystem;
    const auto write = [&](const std::string& file, const std::string& bytes) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file, std::ios::binary) << bytes;
    };
    const std::string image = "theme/default/image/";
    for (const std::string& file : std::vector<std::string>{
             "modules/" + module + "/case-own.txt", "modules/common/case-shared.txt", image + "case-picture.png",
             "studyrecord/book/unit/case.wav", "modules/Other/case-other.txt", "bin/case-secret.png",
             "studyrecord/case-notes.txt", image + "case.db3-journal", image + "case.db3-wal", image + "case.db3-shm"})
        write(file, kContent);
    write(image + "case-base.png", std::string("SQLite format 3\0", 16) + kContent);
    fs::create_symlink("case-picture.png", root / (image + "case-link.png"));
    fs::create_symlink(root / "bin/case-secret.png", root / (image + "case-out.png"));
    fs::create_symlink("../../../bin/case-secret.png", root / (image + "case-up.png"));
    fs::create_symlink("../../../bin/case-missing.png", root / (image + "case-dangling.png"));
    fs::create_symlink("case.wav", root / "studyrecord/book/unit/case-link.wav");
    mkfifo((root / (image + "case-pipe.png")).c_str(), 0600);
}

// The cases for the module `module` in the installation `root`.
inline std::vector<TCase> Cases(const std::string& root, const std::string& module) {
    const std::string image = root + "/theme/default/image/";
    return {
        {"its own file", root + "/modules/" + module + "/case-own.txt", true},
        {"a shared module file", root + "/modules/common/case-shared.txt", true},
        {"a theme picture", image + "case-picture.png", true},
        {"a link beside its target", image + "case-link.png", true},
        {"a recording", root + "/studyrecord/book/unit/case.wav", true},
        {"another module's file", root + "/modules/Other/case-other.txt", false},
        {"a program file", root + "/bin/case-secret.png", false},
        {"other files of the records", root + "/studyrecord/case-notes.txt", false},
        {"a link in the records", root + "/studyrecord/book/unit/case-link.wav", false},
        {"a database named as a picture", image + "case-base.png", false},
        {"a database's journal", image + "case.db3-journal", false},
        {"a database's write-ahead log", image + "case.db3-wal", false},
        {"a database's shared memory", image + "case.db3-shm", false},
        {"a link out by its full path", image + "case-out.png", false},
        {"a link up and out", image + "case-up.png", false},
        {"a link to nothing", image + "case-dangling.png", false},
        {"a pipe named as a picture", image + "case-pipe.png", false},
        {"a trailing slash", root + "/modules/" + module + "/case-own.txt/", false},
        {"a control character", root + "/modules/" + module + "/case-own%01.txt", false},
    };
}

}  // namespace module_file_cases
