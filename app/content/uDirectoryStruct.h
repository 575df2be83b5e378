#pragma once
// The installation's folder layout, computed once from the program's own path. The program lies
// in <root>/bin; the machine-wide registry value "resourcepath" may move the textbook folder.
// Paths are absolute, joined with "/", none with a trailing separator.
#include <string>

// Registry entry under HKEY_LOCAL_MACHINE that may name the textbook folder.
extern const char* const ResourcePathKey;    // "SOFTWARE\Corvane\Talvic\1.0"
extern const char* const ResourcePathValue;  // "resourcepath"

class TDirectoryStruct {
public:
    // Lays out the paths for the running program (/proc/self/exe).
    TDirectoryStruct();
    // Lays out the paths for a program at programFile; creates the log, temp and study-record
    // folders when missing (failures are ignored). A registry value of a non-text type raises.
    explicit TDirectoryStruct(const std::string& programFile);

    std::string RootPath;
    std::string AddinPath;
    std::string BinPath;
    std::string LogPath;
    std::string TempPath;
    std::string ResourcePath;
    std::string ResourceImagePath;
    std::string ResourceTextPath;
    std::string ResourceSoundPath;
    std::string ModulesPath;
    std::string ThemePath;
    std::string VirtualCharactersPath;
    std::string VirtualTitlePath;
    std::string TextBookPath;
    std::string OutsideReadingPath;
    std::string WordsPath;
    std::string WordAudioPath;
    std::string WordExamplePath;
    std::string StudyRecordPath;
    std::string DefaultImagePath;
    std::string DefaultSoundPath;
};
