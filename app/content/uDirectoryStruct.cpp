/*
 * Derives every folder of the installation from the program file's path. The root is two levels
 * above the program file, and every other path is joined onto it with "/". Only the textbook
 * folder may come from the machine-wide registry value instead. The log, temp and study-record
 * folders are created as their paths are set, with errors dropped, so a root that cannot be
 * written leaves them absent without failing construction.
 */
#include "app/content/uDirectoryStruct.h"

#include "platform/registry/Registry.h"

#include <filesystem>
#include <system_error>

const char* const ResourcePathKey = "SOFTWARE\\Corvane\\Talvic\\1.0";
const char* const ResourcePathValue = "resourcepath";

namespace {

// No separator check is made: an empty parent gives "/child", so an empty RootPath puts every
// folder at the filesystem root.
std::string Join(const std::string& parent, const char* child) {
    return parent + "/" + child;
}

// create_directory makes only the last level. Through the error_code overload, a missing parent or
// a refused write is swallowed, and an existing folder is left as it is.
void MakeFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directory(path, ignored);
}

// Any byte at or below space counts as blank, control bytes included. Bytes of 0x80 and up are
// compared unsigned and so are not blank. Empty text is blank.
bool IsBlank(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// When /proc/self/exe cannot be read this returns empty text, which leads to an empty RootPath.
std::string RunningProgram() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace

TDirectoryStruct::TDirectoryStruct() : TDirectoryStruct(RunningProgram()) {}

TDirectoryStruct::TDirectoryStruct(const std::string& programFile) {
    // The program's folder, then its parent: <root>/bin/talvicApp gives <root>.
    std::string folder = programFile.substr(0, programFile.rfind('/') == std::string::npos ? 0 : programFile.rfind('/'));
    // Example: "/opt/t/bin/talvicApp" gives folder "/opt/t/bin", cut 6, root "/opt/t". A bare file
    // name gives an empty folder and an empty root; "/bin/app" also gives an empty root.
    std::size_t cut = folder.rfind('/');
    RootPath = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    if (!RootPath.empty() && RootPath.back() == '/') RootPath.pop_back();

    // An absent value becomes empty text, which IsBlank treats as no value.
    std::string resource = ReadMachineText(ResourcePathKey, ResourcePathValue).value_or(std::string());
    // One trailing separator is dropped; blanks inside or around the value stay as written.
    if (!IsBlank(resource) && (resource.back() == '/' || resource.back() == '\\')) resource.pop_back();

    AddinPath = Join(RootPath, "addin");
    BinPath = Join(RootPath, "bin");
    LogPath = Join(RootPath, "log");
    MakeFolder(LogPath);
    TempPath = Join(RootPath, "temp");
    MakeFolder(TempPath);

    ResourcePath = Join(RootPath, "resource");
    ResourceImagePath = Join(ResourcePath, "image");
    ResourceTextPath = Join(ResourcePath, "text");
    ResourceSoundPath = Join(ResourcePath, "sound");
    ModulesPath = Join(RootPath, "modules");
    ThemePath = Join(RootPath, "theme");
    VirtualCharactersPath = Join(ThemePath, "virtualcharacters");
    VirtualTitlePath = Join(ThemePath, "virtualtitle");
    DefaultImagePath = ThemePath + "/default/image";
    DefaultSoundPath = ThemePath + "/default/sound";

    // A registry value is used as written, not joined onto RootPath, so a relative value stays
    // relative.
    TextBookPath = IsBlank(resource) ? Join(RootPath, "textbook") : resource;
    OutsideReadingPath = Join(TextBookPath, "outsidereading");
    WordsPath = Join(TextBookPath, "words");
    WordAudioPath = Join(WordsPath, "wordaudio");
    WordExamplePath = Join(WordsPath, "wordexample");

    StudyRecordPath = Join(RootPath, "studyrecord");
    MakeFolder(StudyRecordPath);
}
