/*
 * Checks how TDirectoryStruct lays out the program's folders from the path of its executable. Each
 * test builds a fresh temporary root with a bin folder and places the program in it. It points the
 * registry-file environment variable at a text file in registry-export form, whose resourcepath
 * value may move the textbook folders elsewhere.
 */
#include "app/content/uDirectoryStruct.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

class DirectoryStructTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs apart, and remove_all clears anything an aborted
        // earlier run left behind.
        root_ = fs::temp_directory_path() / ("directory_struct_test_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        // The registry file lies beside the root, not inside it, and is found only through the
        // variable set below. TearDown removes both.
        registry_ = root_.string() + ".reg";
        ::setenv("TALVIC_REGISTRY_FILE", registry_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TALVIC_REGISTRY_FILE");
        fs::remove_all(root_);
        fs::remove(registry_);
    }
    // Rewrites the file from scratch with the export header, the key section and one value line,
    // all with CRLF endings.
    void WriteRegistry(const std::string& valueLine) {
        std::ofstream out(registry_);
        out << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Talvic\\1.0]\r\n"
            << valueLine << "\r\n";
    }
    // The program sits inside bin, so the parent of its folder is root_, the start of every
    // expected path.
    std::string Program() const { return (root_ / "bin" / "talvicApp").string(); }

    fs::path root_;
    std::string registry_;
};

// Every folder is root_ plus a fixed suffix. Construction creates only log, temp and studyrecord,
// and a second construction must keep what those folders already hold.
TEST_F(DirectoryStructTest, LaysOutEveryFolderUnderTheProgramsParent) {
    TDirectoryStruct layout(Program());
    const std::string root = root_.string();
    const std::pair<const std::string*, std::string> expected[] = {
        {&layout.RootPath, root},
        {&layout.AddinPath, root + "/addin"},
        {&layout.BinPath, root + "/bin"},
        {&layout.LogPath, root + "/log"},
        {&layout.TempPath, root + "/temp"},
        {&layout.ResourcePath, root + "/resource"},
        {&layout.ResourceImagePath, root + "/resource/image"},
        {&layout.ResourceTextPath, root + "/resource/text"},
        {&layout.ResourceSoundPath, root + "/resource/sound"},
        {&layout.ModulesPath, root + "/modules"},
        {&layout.ThemePath, root + "/theme"},
        {&layout.VirtualCharactersPath, root + "/theme/virtualcharacters"},
        {&layout.VirtualTitlePath, root + "/theme/virtualtitle"},
        {&layout.TextBookPath, root + "/textbook"},
        {&layout.OutsideReadingPath, root + "/textbook/outsidereading"},
        {&layout.WordsPath, root + "/textbook/words"},
        {&layout.WordAudioPath, root + "/textbook/words/wordaudio"},
        {&layout.WordExamplePath, root + "/textbook/words/wordexample"},
        {&layout.StudyRecordPath, root + "/studyrecord"},
        {&layout.DefaultImagePath, root + "/theme/default/image"},
        {&layout.DefaultSoundPath, root + "/theme/default/sound"},
    };
    for (const auto& [field, path] : expected) EXPECT_EQ(*field, path);

    for (const char* made : {"log", "temp", "studyrecord"}) EXPECT_TRUE(fs::is_directory(root_ / made)) << made;
    for (const char* notMade : {"textbook", "theme", "addin", "resource", "modules"})
        EXPECT_FALSE(fs::exists(root_ / notMade)) << notMade;

    fs::path marker = root_ / "studyrecord" / "kept";
    std::ofstream(marker) << "x";
    TDirectoryStruct again(Program());
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(again.StudyRecordPath, layout.StudyRecordPath);
}

// A text resourcepath replaces only the textbook root and the folders under it. A trailing slash
// or backslash is dropped, a value of blanks only falls back to root_/textbook, and other blanks
// are kept. An expandable value is taken literally, and the theme folders never move.
TEST_F(DirectoryStructTest, RegistryValueMovesOnlyTheTextbookFolders) {
    struct Case {
        const char* name;
        std::optional<std::string> valueLine;
        std::string textBook;  // empty: <root>/textbook
    } cases[] = {
        {"no_file", std::nullopt, ""},
        {"trailing_separator", "\"resourcepath\"=\"/srv/books/\"", "/srv/books"},
        {"trailing_backslash", "\"resourcepath\"=\"/srv/books\\\\\"", "/srv/books"},
        {"blanks_only", "\"resourcepath\"=\"   \"", ""},
        {"blanks_kept", "\"resourcepath\"=\" /srv/b \"", " /srv/b "},
        {"expandable_not_expanded", "\"resourcepath\"=hex(2):24,00,48,00,4f,00,4d,00,45,00,00,00", "$HOME"},
        {"other_value", "\"unrelated\"=\"/x\"", ""},
    };
    for (const auto& c : cases) {
        // The file is removed in each case, so no value leaks into the next case and no_file runs
        // with no file at all.
        fs::remove(registry_);
        if (c.valueLine) WriteRegistry(*c.valueLine);
        TDirectoryStruct layout(Program());
        std::string textBook = c.textBook.empty() ? root_.string() + "/textbook" : c.textBook;
        EXPECT_EQ(layout.TextBookPath, textBook) << c.name;
        EXPECT_EQ(layout.WordAudioPath, textBook + "/words/wordaudio") << c.name;
        EXPECT_EQ(layout.OutsideReadingPath, textBook + "/outsidereading") << c.name;
        EXPECT_EQ(layout.DefaultSoundPath, root_.string() + "/theme/default/sound") << c.name;
    }
}

// A value of a non-text type makes the constructor throw instead of falling back.
TEST_F(DirectoryStructTest, NonTextRegistryValueRaises) {
    WriteRegistry("\"resourcepath\"=dword:00000001");
    EXPECT_ANY_THROW(TDirectoryStruct{Program()});
}

}  // namespace
