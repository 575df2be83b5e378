/*
 * Checks which files and addresses a page may read: its own folder, the shared modules/common
 * folder, the folders handed over at construction, and the folders granted while the page is open.
 * Every test builds a real installation in a fresh temporary folder, with links leading out and a
 * database under another name, so the rules are judged against resolved paths on disk. The tests
 * cover read rules, switching pages, grants, folders reached through links, address schemes and
 * repeated refusals.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/shell/core/uPageConfinement.h"

namespace {

namespace fs = std::filesystem;

// An installation on disk, the page "Page" open in it.
class PageConfinementTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so the folder name is read back from pattern once the
    // call succeeds.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "confine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* file :
             {"modules/Page/Page.htm", "modules/Page/Page.so", "modules/common/page.js", "modules/Other/Other.htm",
              "theme/default/sound/right.mp3", "theme/default/image/star.png", "theme/virtualcharacters/1/a.png",
              "theme/theme.db3", "theme/wqy.ttc", "textbook/textbook.db3", "textbook/B/book.db3",
              "textbook/B/U/p.mp3", "studyrecord/studyrecord.db3", "studyrecord/B/U/apple.wav",
              "studyrecord/B/U/a/an.wav", "studyrecord/B/U/notes.txt", "studyrecord/B/book.wav", "bin/LogCfg.ini",
              "textbook/B/BOOK.DB3", "textbook/B/Textbook.Db3", "studyrecord/B/U/APPLE.WAV",
              "studyrecord/B/U/apple.mp3", "modules/Page/sub/x.js"}) {
            fs::create_directories((root_ / file).parent_path());
            // Each file holds one character of text. Only the probe below carries a SQLite header,
            // so the other database refusals come from the name or the place alone.
            std::ofstream(root_ / file) << "x";
        }
        // A database under a name that does not say so.
        std::ofstream(root_ / "textbook/B/U/probe.sqlite", std::ios::binary)
            << std::string("SQLite format 3\0", 16) << "pages";
        // One link leaves the tree for /etc, one gives the study-record database a media name, and
        // one names the textbook folder a second way.
        fs::create_directory_symlink("/etc", root_ / "textbook/B/U/system");
        fs::create_symlink(root_ / "studyrecord/studyrecord.db3", root_ / "textbook/B/U/records.mp3");
        fs::create_directory_symlink(root_ / "textbook", root_ / "books");
    }
    void TearDown() override { fs::remove_all(root_); }

    TPageFolders Folders(const std::string& textbook = "textbook") const {
        // These are four read folders and the record folder; the textbook folder can be swapped
        // for the linked "books" name.
        return {{In("theme/default/sound"), In("theme/default/image"), In("theme/virtualcharacters"), In(textbook)},
                In("studyrecord")};
    }
    std::string In(const std::string& relative) const { return (root_ / relative).string(); }

    fs::path root_;
};

}  // namespace

TEST_F(PageConfinementTest, PagesReadOnlyTheFoldersHandedToModules) {
    TPageConfinement confinement(Folders());
    confinement.OpenPage(In("modules/Page/Page.htm"));
    // Only files directly in the page's folder are readable, not its subfolders. In the record
    // folder only .wav and .mp3 files below a book and unit folder are readable, in any case.
    // Databases are refused by extension in any case or by content. Paths are judged after
    // resolving '..' and links, and a media path that does not exist yet is still readable.
    const struct {
        const char* name;
        std::string path;
        bool readable;
    } rows[] = {
        {"the page itself", In("modules/Page/Page.htm"), true},
        {"its own folder's files", In("modules/Page/Page.so"), true},
        {"the shared page files", In("modules/common/page.js"), true},
        {"a theme sound", In("theme/default/sound/right.mp3"), true},
        {"a theme picture", In("theme/default/image/star.png"), true},
        {"a character picture", In("theme/virtualcharacters/1/a.png"), true},
        {"textbook media", In("textbook/B/U/p.mp3"), true},
        {"a media file not there yet", In("textbook/B/U/later.mp3"), true},
        {"a recording of a unit", In("studyrecord/B/U/apple.wav"), true},
        {"a recording of a word with a slash", In("studyrecord/B/U/a/an.wav"), true},
        {"a recording named in capitals", In("studyrecord/B/U/APPLE.WAV"), true},
        {"a recording made into mp3", In("studyrecord/B/U/apple.mp3"), true},
        {"another module's page", In("modules/Other/Other.htm"), false},
        {"the modules folder", In("modules"), false},
        {"the study-record database", In("studyrecord/studyrecord.db3"), false},
        {"the database by a way round", In("modules/Page/../../studyrecord/studyrecord.db3"), false},
        {"the database through a link", In("textbook/B/U/records.mp3"), false},
        {"other files of the records", In("studyrecord/B/U/notes.txt"), false},
        {"a wave file outside a unit folder", In("studyrecord/B/book.wav"), false},
        {"the record folder", In("studyrecord/B/U"), false},
        {"the textbook database", In("textbook/textbook.db3"), false},
        {"a book database", In("textbook/B/book.db3"), false},
        {"a database named in capitals", In("textbook/B/BOOK.DB3"), false},
        {"a database named in mixed case", In("textbook/B/Textbook.Db3"), false},
        {"a database under another name", In("textbook/B/U/probe.sqlite"), false},
        {"a folder of the page's", In("modules/Page/sub"), false},
        {"the theme database", In("theme/theme.db3"), false},
        {"the theme folder", In("theme/wqy.ttc"), false},
        {"the log settings", In("bin/LogCfg.ini"), false},
        {"up and out of the textbook", In("textbook/B/U/../../../../../../../../etc/passwd"), false},
        {"a link out of the textbook", In("textbook/B/U/system/passwd"), false},
        {"a system file", "/etc/passwd", false},
        {"a relative path", "modules/Page/Page.htm", false},
        {"nothing", "", false},
    };
    for (const auto& row : rows) EXPECT_EQ(confinement.MayRead(row.path), row.readable) << row.name;
}

TEST_F(PageConfinementTest, EachPageHasOnlyItsOwnFolder) {
    TPageConfinement confinement(Folders());
    confinement.OpenPage(In("modules/Other/Other.htm"));
    EXPECT_TRUE(confinement.MayRead(In("modules/Other/Other.htm")));
    EXPECT_FALSE(confinement.MayRead(In("modules/Page/Page.htm")));
    EXPECT_TRUE(confinement.MayRead(In("modules/common/page.js")));

    // An address that is no file: no folder of a page at all, the installation's stay.
    confinement.OpenPage("");
    // An empty page address clears both the page folder and the shared page folder.
    EXPECT_FALSE(confinement.MayRead(In("modules/Other/Other.htm")));
    EXPECT_FALSE(confinement.MayRead(In("modules/common/page.js")));
    EXPECT_TRUE(confinement.MayRead(In("theme/default/sound/right.mp3")));

    // Without an installation only the page's folders.
    TPageConfinement alone;
    // Built without folders, the confinement reads only from the page's own folders.
    alone.OpenPage(In("modules/Page/Page.htm"));
    EXPECT_TRUE(alone.MayRead(In("modules/Page/Page.htm")));
    EXPECT_FALSE(alone.MayRead(In("theme/default/sound/right.mp3")));
}

TEST_F(PageConfinementTest, FoldersHandedToAPageAreItsUntilTheNextOpens) {
    TPageConfinement confinement(Folders());
    confinement.OpenPage(In("modules/Page/Page.htm"));
    EXPECT_FALSE(confinement.MayRead(In("modules/Other/Other.htm")));
    // Handed at every call of the page, by any of its names: kept once.
    for (const char* name : {"modules", "modules/", "modules/Page/..", "modules"}) confinement.Grant(In(name));
    // Grants are stored canonical, so the four spellings collapse into one entry.
    EXPECT_EQ(confinement.Granted(), std::set<std::string>{std::filesystem::canonical(In("modules")).string()});
    EXPECT_TRUE(confinement.MayRead(In("modules/Other/Other.htm")));
    // A grant opens the files under it but not the granted folder itself, and the database stays
    // refused.
    EXPECT_FALSE(confinement.MayRead(In("modules")));
    EXPECT_FALSE(confinement.MayRead(In("studyrecord/studyrecord.db3")));
    // Opening a page, even the same one again, drops every grant.
    confinement.OpenPage(In("modules/Page/Page.htm"));
    EXPECT_FALSE(confinement.MayRead(In("modules/Other/Other.htm")));
    EXPECT_TRUE(confinement.Granted().empty());
}

TEST_F(PageConfinementTest, FoldersReachedThroughLinksAreJudgedWhereTheyLie) {
    // A textbook folder moved elsewhere and named through a link.
    TPageConfinement confinement(Folders("books"));
    confinement.OpenPage(In("modules/Page/Page.htm"));
    // Paths through the link and through the real folder both resolve inside the handed folder,
    // while the /etc link below it still leads out.
    EXPECT_TRUE(confinement.MayRead(In("books/B/U/p.mp3")));
    EXPECT_TRUE(confinement.MayRead(In("textbook/B/U/p.mp3")));
    EXPECT_FALSE(confinement.MayRead(In("books/B/U/system/passwd")));
}

TEST_F(PageConfinementTest, AddressesLoadOnlyFromFilesAndThePagesOwnData) {
    TPageConfinement confinement(Folders());
    confinement.OpenPage(In("modules/Page/Page.htm"));
    // The file scheme and the custom page scheme are judged by path as in MayRead. data, blob and
    // about load with no path, and every other scheme is refused, the empty one included.
    const struct {
        const char* scheme;
        std::string path;
        bool loads;
    } rows[] = {
        {"file", In("modules/Page/Page.htm"), true}, {"file", "/etc/passwd", false},
        {"talvicpage", In("modules/Page/Page.htm"), true}, {"talvicpage", "/etc/passwd", false},
        {"mailto", "", false}, {"ssh", "", false},
        {"data", "", true},  {"blob", "", true},  {"about", "", true},
        {"http", "", false}, {"https", "", false}, {"ws", "", false},    {"wss", "", false},
        {"ftp", "", false},  {"qrc", "", false},   {"chrome", "", false}, {"filesystem", "", false},
        {"trig", "", false}, {"", "", false},
    };
    for (const auto& row : rows) EXPECT_EQ(confinement.MayLoad(row.scheme, row.path), row.loads) << row.scheme;
}

TEST_F(PageConfinementTest, RefusalsAreNewOncePerPage) {
    TPageConfinement confinement(Folders());
    confinement.OpenPage(In("modules/Page/Page.htm"));
    // Each pair of kind and address is new once. Changing either part makes a new refusal, and
    // reopening the page starts over.
    EXPECT_TRUE(confinement.FirstRefusal("fetch", "file:///etc/passwd"));
    EXPECT_FALSE(confinement.FirstRefusal("fetch", "file:///etc/passwd"));
    EXPECT_TRUE(confinement.FirstRefusal("frame", "file:///etc/passwd"));
    EXPECT_TRUE(confinement.FirstRefusal("fetch", "file:///etc/shadow"));
    confinement.OpenPage(In("modules/Page/Page.htm"));
    EXPECT_TRUE(confinement.FirstRefusal("fetch", "file:///etc/passwd"));
}
