/*
 * Tests TGxConfig against a temporary installation from TTestInstall: how a module's configured
 * type gives its kind and module file, how a missing config still gives defaults, which names and
 * symbolic links are refused before any path is made, and how ExtractParentPath climbs folders. A
 * refusal is checked by GetModuleInfo's false result with both paths left empty and by the exact
 * line written to the installation's log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/host/tests/HostTestSupport.h"
#include "app/host/uGxConfig.h"
#include "shared/foundation/uModuleLog.h"

using hosttest::TTestInstall;

// The rows show the type compared without case ("HTM", "Otd"), while an unknown or absent type
// falls back to the swf kind with an empty extension, so the module file ends in a bare dot; in
// every row the library is the module name with ".so".
TEST(GxConfig, ModuleTypesGiveKindAndFiles) {
    TTestInstall install;
    install.WriteConfig("Home", {{"Movie", "swf"}, {"Page", "HTM"}, {"Alone", "ind"}, {"Over", "Otd"}, {"Odd", "exe"}});
    TGxConfig config(install.ProgramPath());
    const std::string modules = install.Root() + "modules/";
    const struct {
        const char* name;
        uint8_t kind;
        std::string moduleFile;
    } rows[] = {
        {"Movie", ModuleKindSwf, modules + "Movie/Movie.swf"},
        {"Page", ModuleKindHtm, modules + "Page/Page.htm"},
        {"Alone", ModuleKindInd, modules + "Alone/Alone.so"},
        {"Over", ModuleKindOtd, modules + "Over/Over.so"},
        {"Odd", ModuleKindSwf, modules + "Odd/Odd."},          // unknown type: a bare dot
        {"Missing", ModuleKindSwf, modules + "Missing/Missing."},  // no entry at all
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TGxViewLoadInfo info;
        // Set beforehand so that the check below shows GetModuleInfo leaves Params untouched.
        info.Params = "kept";
        ASSERT_TRUE(config.GetModuleInfo(r.name, info));
        EXPECT_EQ(info.Kind, r.kind);
        EXPECT_EQ(info.ModuleFile, r.moduleFile);
        EXPECT_EQ(info.LibraryFile, modules + r.name + "/" + r.name + ".so");
        EXPECT_EQ(info.Params, "kept");
    }
    EXPECT_EQ(config.GetHomeModule(), "Home");
}

TEST(GxConfig, MissingFileLeavesEverythingEmpty) {
    TTestInstall install;
    // Nothing was written, so the home module is empty, yet a safe name still resolves with the
    // swf default.
    TGxConfig config(install.ProgramPath());
    EXPECT_EQ(config.GetHomeModule(), "");
    TGxViewLoadInfo info;
    ASSERT_TRUE(config.GetModuleInfo("CourseSelect", info));
    EXPECT_EQ(info.Kind, ModuleKindSwf);
    EXPECT_EQ(info.ModuleFile, install.Root() + "modules/CourseSelect/CourseSelect.");
    EXPECT_EQ(info.LibraryFile, install.Root() + "modules/CourseSelect/CourseSelect.so");
}

// Module names come from course content and pages: none may lead outside the modules folder.
TEST(GxConfig, NamesThatCouldLeaveTheModulesFolderNeverBecomePaths) {
    TTestInstall install;
    install.WriteConfig("Home", {});
    TGxConfig config(install.ProgramPath());
    // The empty name, either separator, any "..", a name that is or starts with a dot, and an
    // embedded NUL, built with an explicit length because a C string would end at it.
    const std::string refused[] = {"", "/", "a/b", "/etc/x", "a\\b", "\\", "..", "../x", "a..b", ".", ".hidden",
                                   std::string("a\0b", 3)};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        TGxViewLoadInfo info;
        EXPECT_FALSE(config.GetModuleInfo(name, info));
        EXPECT_EQ(info.ModuleFile, "");
        EXPECT_EQ(info.LibraryFile, "");
    }
    // Dots inside a name, hyphens, underscores, spaces and non-ASCII letters stay allowed.
    for (const char* name : {"CourseSelect", "a.b", "Zureridi", "x-y_z", "a b", "课程"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(TGxConfig::IsSafeModuleName(name));
    }
    const auto log = install.LogMessages();
    // The refusal line quotes the name in brackets.
    EXPECT_NE(std::find(log.begin(), log.end(), "TGxConfig.GetModuleInfo refused module name [a/b]"), log.end());
    // The name is the module's: a page asking for a huge one writes a line cut short.
    TGxViewLoadInfo info;
    // A name three times the line limit is still refused and logged, but the line may exceed the
    // limit by at most a small margin.
    EXPECT_FALSE(config.GetModuleInfo("a/" + std::string(3 * kModuleLineLimit, 'x'), info));
    const std::string line = install.LogMessages().back();
    EXPECT_TRUE(line.starts_with("TGxConfig.GetModuleInfo refused module name [a/xxx")) << line.substr(0, 80);
    EXPECT_LE(line.size(), kModuleLineLimit + 64);
}

// A module folder or file inside the modules folder may be a symbolic link, but only to a place
// inside it: one that leads elsewhere is refused like an unsafe name.
TEST(GxConfig, ModuleFoldersAndFilesLinkedOutsideTheModulesFolderAreRefused) {
    namespace fs = std::filesystem;
    TTestInstall install;
    install.WriteConfig("Home", {{"Away", "swf"}, {"Lib", "swf"}, {"Movie", "swf"}, {"Alias", "swf"}});
    const fs::path modules = install.Root() + "modules";
    const fs::path outside = install.Root() + "elsewhere";
    // Each target file gets content, so that only where a link leads can explain a refusal: a
    // folder, a library and a movie lead outside, and Alias points to a folder inside.
    fs::create_directories(outside / "Away");
    for (const char* file : {"Away/Away.swf", "Away/Away.so", "Lib.so", "Movie.swf"}) std::ofstream(outside / file) << "x";
    fs::create_directories(modules / "Lib");
    fs::create_directories(modules / "Movie");
    fs::create_directories(modules / "Real");
    std::ofstream(modules / "Real" / "Alias.swf") << "x";
    std::ofstream(modules / "Movie" / "Movie.so") << "x";
    fs::create_directory_symlink(outside / "Away", modules / "Away");          // the folder
    fs::create_symlink(outside / "Lib.so", modules / "Lib" / "Lib.so");        // the library
    fs::create_symlink(outside / "Movie.swf", modules / "Movie" / "Movie.swf");  // the movie
    fs::create_directory_symlink(modules / "Real", modules / "Alias");         // a link that stays inside
    TGxConfig config(install.ProgramPath());
    // Linking just one of the two files is enough for a refusal, and each one is logged with the
    // module's name.
    for (const char* name : {"Away", "Lib", "Movie"}) {
        SCOPED_TRACE(name);
        TGxViewLoadInfo info;
        EXPECT_FALSE(config.GetModuleInfo(name, info));
        EXPECT_EQ(info.ModuleFile, "");
        EXPECT_EQ(info.LibraryFile, "");
        const auto log = install.LogMessages();
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("TGxConfig.GetModuleInfo refused module name [") + name + "]"),
                  log.end());
    }
    TGxViewLoadInfo info;
    ASSERT_TRUE(config.GetModuleInfo("Alias", info));
    // The module file keeps the path through the link, not the Real folder it resolves to.
    EXPECT_EQ(info.ModuleFile, install.Root() + "modules/Alias/Alias.swf");
    // The modules folder itself may be a link.
    fs::rename(modules, install.Root() + "modules-real");
    fs::create_directory_symlink(install.Root() + "modules-real", modules);
    EXPECT_TRUE(config.GetModuleInfo("Alias", info));
    EXPECT_FALSE(config.GetModuleInfo("Away", info));
}

// Level 0 gives the path's folder with its trailing slash, and each further level drops one more
// folder; a file at the root gives "/", and a bare name without a slash gives an empty text.
TEST(GxConfig, ExtractParentPath) {
    const struct {
        const char* path;
        int levels;
        const char* parent;
    } rows[] = {
        {"/opt/talvic/bin/talvicApp", 0, "/opt/talvic/bin/"},
        {"/opt/talvic/bin/talvicApp", 1, "/opt/talvic/"},
        {"/opt/talvic/bin/talvicApp", 2, "/opt/"},
        {"/talvicApp", 1, "/"},
        {"talvicApp", 1, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(TGxConfig::ExtractParentPath(r.path, r.levels), r.parent);
    }
}
