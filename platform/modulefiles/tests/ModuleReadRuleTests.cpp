/*
 * Builds a small installation in a temporary folder and checks TModuleReadRule against it: which
 * paths a shown page may open, which address schemes it may load, how refusals are logged, and how
 * tokens change from one shown module to the next. Each test opens a module first, because grants,
 * tokens and the module's own folder all follow from OpenModule. Most cases are tables of paths or
 * schemes with the expected answer, so a new case is one more row. Reads go through the descriptor
 * Open returned, so a test sees exactly the file that was judged, including while another thread
 * swaps the file's name.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/modulefiles/ModuleReadRule.h"

namespace {

namespace fs = std::filesystem;

// What the installation's files hold: enough to be told from a database's first bytes.
constexpr char kContent[] = "a file of the installation";

// What the file `file` opened holds.
std::string Read(const TModuleFile& file) {
    // 256 bytes is more than kContent holds, so one pread takes it all; reading at offset 0
    // ignores the descriptor's position, and a failed read (n = -1) or an empty file gives an
    // empty text, which then fails the comparison with kContent instead of resizing to a huge
    // size.
    std::string text(256, '\0');
    const ssize_t n = pread(file.Descriptor(), text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// An installation on disk, the page "Page" open in it.
class ModuleReadRuleTest : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of the writable buffer in place; the ASSERT ends the test before
    // any file is written below a folder that was never made.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "confine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The ".db3" names and their upper- and mixed-case variants hold plain text, not a
        // database header, so the rows that expect them refused test the name alone, whatever its
        // case.
        for (const char* file :
             {"modules/Page/Page.htm", "modules/Page/Page.so", "modules/common/page.js", "modules/Other/Other.htm",
              "theme/default/sound/right.mp3", "theme/default/image/star.png", "theme/virtualcharacters/1/a.png",
              "theme/theme.db3", "theme/wqy.ttc", "textbook/textbook.db3", "textbook/B/book.db3",
              "textbook/B/U/p.mp3", "studyrecord/studyrecord.db3", "studyrecord/B/U/apple.wav",
              "studyrecord/B/U/a/an.wav", "studyrecord/B/U/notes.txt", "studyrecord/B/book.wav", "bin/LogCfg.ini",
              "textbook/B/BOOK.DB3", "textbook/B/Textbook.Db3", "studyrecord/B/U/APPLE.WAV",
              "studyrecord/B/U/apple.mp3", "modules/Page/sub/x.js"}) {
            fs::create_directories((root_ / file).parent_path());
            std::ofstream(root_ / file) << kContent;
        }
        // Nine bytes is fewer than the 16-byte database header, so MayBeDatabase counts the file
        // as none and it is expected readable; its text is not kContent, which is why the content
        // check below skips it.
        std::ofstream(root_ / "textbook/B/U/short.txt") << "too short";
        // A database's journal, write-ahead log and shared memory files, also holding plain text:
        // they are expected refused by their names.
        for (const char* side : {"textbook/B/book.db3-journal", "textbook/B/book.db3-wal", "textbook/B/book.db3-shm"})
            std::ofstream(root_ / side) << kContent;
        // A pipe, not a plain file, under a picture's name; opening it for reading could wait for
        // a writer, and the rows expect it refused.
        ASSERT_EQ(mkfifo(In("theme/default/image/pipe.png").c_str(), 0600), 0);
        // A relative link that stays in its own folder, expected readable like its target.
        fs::create_symlink("star.png", root_ / "theme/default/image/also-star.png");
        // A link out of the textbook to a file in "bin" that is absent until a later test writes
        // it.
        fs::create_symlink("../../../bin/later.mp3", root_ / "textbook/B/U/elsewhere.mp3");
        // A database under a name that does not say so.
        std::ofstream(root_ / "textbook/B/U/probe.sqlite", std::ios::binary)
            << std::string("SQLite format 3\0", 16) << "pages";
        // A folder link from inside the textbook to a system folder, so "system/passwd" below it
        // lies outside every readable folder.
        fs::create_directory_symlink("/etc", root_ / "textbook/B/U/system");
        // An absolute link with a media name that leads to the study-record database.
        fs::create_symlink(root_ / "studyrecord/studyrecord.db3", root_ / "textbook/B/U/records.mp3");
        // A second name for the textbook folder, used when the textbook is handed as "books".
        fs::create_directory_symlink(root_ / "textbook", root_ / "books");
    }
    // remove_all removes links themselves without following them, so the linked system folder is
    // left alone.
    void TearDown() override { fs::remove_all(root_); }

    // Four media folders and the record folder; `textbook` names the folder the textbook is handed
    // under, as itself or through a link.
    TModuleFolders Folders(const std::string& textbook = "textbook") const {
        return {{In("theme/default/sound"), In("theme/default/image"), In("theme/virtualcharacters"), In(textbook)},
                In("studyrecord")};
    }
    std::string In(const std::string& relative) const { return (root_ / relative).string(); }

    fs::path root_;
};

}  // namespace

TEST_F(ModuleReadRuleTest, PagesReadOnlyTheFoldersHandedToModules) {
    TModuleReadRule confinement(Folders());
    confinement.OpenModule(In("modules/Page/Page.htm"));
    const struct {
        const char* name;
        std::string path;
        bool readable;
    } rows[] = {
        {"the page itself", In("modules/Page/Page.htm"), true},
        {"its own folder's library", In("modules/Page/Page.so"), false},
        {"its own folder's script", In("modules/Page/sub/x.js"), true},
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
        {"a database's journal", In("textbook/B/book.db3-journal"), false},
        {"a database's write-ahead log", In("textbook/B/book.db3-wal"), false},
        {"a database's shared memory", In("textbook/B/book.db3-shm"), false},
        {"a file too short to be a database", In("textbook/B/U/short.txt"), true},
        {"a FIFO named as a picture", In("theme/default/image/pipe.png"), false},
        {"a link beside its target", In("theme/default/image/also-star.png"), true},
        {"a link out of the textbook to nothing yet", In("textbook/B/U/elsewhere.mp3"), false},
        {"a trailing slash", In("modules/Page/Page.htm/"), false},
        {"a dot segment", In("modules/Page/./Page.htm"), false},
        {"an empty segment", In("modules/Page//Page.htm"), false},
        {"a control character", In("modules/Page/Page.htm\n.js"), false},
        {"a NUL", std::string(In("modules/Page/Page.htm")) + std::string(1, '\0') + ".js", false},
        {"nothing", "", false},
    };
    // Every row is checked both ways: MayRead for the verdict, and Open, whose descriptor must
    // hold the expected bytes when it succeeds.
    for (const auto& row : rows) {
        EXPECT_EQ(confinement.MayRead(row.path), row.readable) << row.name;
        const TModuleFile file = confinement.Open(row.path);
        // short.txt is skipped only because its bytes are not kContent.
        if (file && row.path.find("short") == std::string::npos) {
            EXPECT_EQ(Read(file), kContent) << row.name;
        }
    }
}

TEST_F(ModuleReadRuleTest, EachPageHasOnlyItsOwnFolder) {
    TModuleReadRule confinement(Folders());
    confinement.OpenModule(In("modules/Other/Other.htm"));
    EXPECT_TRUE(confinement.MayRead(In("modules/Other/Other.htm")));
    EXPECT_FALSE(confinement.MayRead(In("modules/Page/Page.htm")));
    EXPECT_TRUE(confinement.MayRead(In("modules/common/page.js")));

    // An address that is no file: no folder of a page at all, the installation's stay.
    confinement.OpenModule("");
    EXPECT_FALSE(confinement.MayRead(In("modules/Other/Other.htm")));
    EXPECT_FALSE(confinement.MayRead(In("modules/common/page.js")));
    EXPECT_TRUE(confinement.MayRead(In("theme/default/sound/right.mp3")));

    // Without an installation only the page's folders.
    TModuleReadRule alone;
    alone.OpenModule(In("modules/Page/Page.htm"));
    EXPECT_TRUE(alone.MayRead(In("modules/Page/Page.htm")));
    EXPECT_FALSE(alone.MayRead(In("theme/default/sound/right.mp3")));
}

TEST_F(ModuleReadRuleTest, FoldersHandedToAPageAreItsUntilTheNextOpens) {
    TModuleReadRule confinement(Folders());
    confinement.OpenModule(In("modules/Page/Page.htm"));
    EXPECT_FALSE(confinement.MayRead(In("modules/Other/Other.htm")));
    // Handed at every call of the page, by any of its names: kept once.
    for (const char* name : {"modules", "modules/", "modules/Page/..", "modules"}) confinement.Grant(In(name));
    EXPECT_EQ(confinement.Granted(), std::set<std::string>{std::filesystem::canonical(In("modules")).string()});
    EXPECT_TRUE(confinement.MayRead(In("modules/Other/Other.htm")));
    // The granted folder itself is no file and stays refused, and a database stays refused even
    // below the grant.
    EXPECT_FALSE(confinement.MayRead(In("modules")));
    EXPECT_FALSE(confinement.MayRead(In("studyrecord/studyrecord.db3")));
    // Opening the same page again still forgets the grants.
    confinement.OpenModule(In("modules/Page/Page.htm"));
    EXPECT_FALSE(confinement.MayRead(In("modules/Other/Other.htm")));
    EXPECT_TRUE(confinement.Granted().empty());
}

TEST_F(ModuleReadRuleTest, FoldersReachedThroughLinksAreJudgedWhereTheyLie) {
    // A textbook folder moved elsewhere and named through a link.
    TModuleReadRule confinement(Folders("books"));
    confinement.OpenModule(In("modules/Page/Page.htm"));
    // Both names are readable because each is judged where its folder really lies; the link below
    // still leads out and is refused.
    EXPECT_TRUE(confinement.MayRead(In("books/B/U/p.mp3")));
    EXPECT_TRUE(confinement.MayRead(In("textbook/B/U/p.mp3")));
    EXPECT_FALSE(confinement.MayRead(In("books/B/U/system/passwd")));
}

TEST_F(ModuleReadRuleTest, AddressesLoadOnlyFromFilesAndThePagesOwnData) {
    TModuleReadRule confinement(Folders());
    confinement.OpenModule(In("modules/Page/Page.htm"));
    const struct {
        const char* scheme;
        std::string path;
        bool loads;
    } rows[] = {
        {"file", In("modules/Page/Page.htm"), false}, {"file", "/etc/passwd", false},
        {"talvicpage", In("modules/Page/Page.htm"), true}, {"talvicpage", "/etc/passwd", false},
        {"mailto", "", false}, {"ssh", "", false},
        {"data", "", true},  {"blob", "", true},  {"about", "", true},
        {"http", "", false}, {"https", "", false}, {"ws", "", false},    {"wss", "", false},
        {"ftp", "", false},  {"qrc", "", false},   {"chrome", "", false}, {"filesystem", "", false},
        {"trig", "", false}, {"", "", false},
    };
    // Only kPageScheme, naming a readable file, and "data", "blob" and "about" may load; every
    // other scheme in the rows, including an empty one, is refused.
    for (const auto& row : rows) EXPECT_EQ(confinement.MayLoad(row.scheme, row.path), row.loads) << row.scheme;
}

TEST_F(ModuleReadRuleTest, RefusalsAreLoggedOncePerModuleAndOfEachKindOnlyAFew) {
    TModuleReadRule rule(Folders());
    rule.OpenModule(In("modules/Page/Page.htm"));
    // The first refusal of a kind and address is logged; the same pair again is not.
    EXPECT_EQ(rule.Refusal("fetch", "file:///etc/passwd"), TRefusalLine::Line);
    EXPECT_EQ(rule.Refusal("fetch", "file:///etc/passwd"), TRefusalLine::None);
    // A different kind starts its own count.
    EXPECT_EQ(rule.Refusal("frame", "file:///etc/passwd"), TRefusalLine::Line);
    // Nineteen more "fetch" addresses bring the kind to 20, kLoggedRefusals, each logged.
    for (size_t i = 1; i < TModuleReadRule::kLoggedRefusals; ++i)
        EXPECT_EQ(rule.Refusal("fetch", "/etc/" + std::to_string(i)), TRefusalLine::Line);
    // The 21st "fetch" address gets the single Dropping line, and any after it get nothing.
    EXPECT_EQ(rule.Refusal("fetch", "/etc/more"), TRefusalLine::Dropping);
    EXPECT_EQ(rule.Refusal("fetch", "/etc/yet-more"), TRefusalLine::None);
    // "image" is counted apart from "fetch", so its first refusal is still logged.
    EXPECT_EQ(rule.Refusal("image", "/etc/more"), TRefusalLine::Line);
    // A new OpenModule forgets earlier refusals, so the first pair is logged again.
    rule.OpenModule(In("modules/Page/Page.htm"));
    EXPECT_EQ(rule.Refusal("fetch", "file:///etc/passwd"), TRefusalLine::Line);
}

TEST_F(ModuleReadRuleTest, EachModuleShownHasATokenOfItsOwn) {
    TModuleReadRule rule(Folders());
    // Before any OpenModule the token is empty, and even an empty token does not count as shown.
    EXPECT_FALSE(rule.IsShown(""));
    rule.OpenModule(In("modules/Page/Page.htm"));
    const std::string first = rule.ShownToken();
    // A token is 32 lower-case hex digits.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(rule.IsShown(first));
    rule.OpenModule(In("modules/Page/Page.htm"));
    // Reopening the same page gives a new token, so requests carrying the old one are refused.
    EXPECT_FALSE(rule.IsShown(first));
    EXPECT_TRUE(rule.IsShown(rule.ShownToken()));
}

// A program file shown alone (the loader movie in "bin") reads itself, not its folder.
TEST_F(ModuleReadRuleTest, AFileShownAloneReadsOnlyItself) {
    std::ofstream(In("bin/loader.swf")) << kContent;
    TModuleReadRule rule(Folders());
    // FileAlone makes only this file readable, not the "bin" folder around it.
    rule.OpenModule(In("bin/loader.swf"), TModuleScope::FileAlone);
    EXPECT_TRUE(rule.MayRead(In("bin/loader.swf")));
    EXPECT_FALSE(rule.MayRead(In("bin/LogCfg.ini")));
    std::ofstream(In("bin/settings.txt")) << kContent;
    // A file written after OpenModule in the same folder is refused too.
    EXPECT_FALSE(rule.MayRead(In("bin/settings.txt")));
    EXPECT_FALSE(rule.MayRead(In("common/x.js")));
    // The media folders stay readable whatever the module's scope.
    EXPECT_TRUE(rule.MayRead(In("theme/default/sound/right.mp3")));
}

// A link whose target is missing is judged by where it leads, not where it lies: the target
// appearing later is no more readable.
TEST_F(ModuleReadRuleTest, ADanglingLinkOutStaysRefusedWhenItsTargetAppears) {
    TModuleReadRule rule(Folders());
    rule.OpenModule(In("modules/Page/Page.htm"));
    // The link leads out of the textbook, so it is refused whether or not its target exists.
    EXPECT_FALSE(rule.MayRead(In("textbook/B/U/elsewhere.mp3")));
    std::ofstream(In("bin/later.mp3")) << kContent;
    EXPECT_FALSE(rule.MayRead(In("textbook/B/U/elsewhere.mp3")));
    // Open is refused as well, not only MayRead.
    EXPECT_FALSE(rule.Open(In("textbook/B/U/elsewhere.mp3")));
}

// A local process swaps a media file for a link out (to a file of the program, to the learner's
// database) while the module reads it: what is opened is what is judged, never the other.
TEST_F(ModuleReadRuleTest, ALinkSwappedInWhileReadingIsNeverRead) {
    std::ofstream(In("bin/secret.mp3")) << "the program's own secret file";
    // A file whose header marks it as a database, under a recording's name.
    std::ofstream(In("studyrecord/B/U/real.wav"), std::ios::binary) << std::string("SQLite format 3\0", 16) << kContent;
    fs::create_symlink(In("bin/secret.mp3"), In("textbook/B/U/out-file"));
    fs::create_symlink(In("studyrecord/B/U/real.wav"), In("textbook/B/U/out-base"));
    std::ofstream(In("textbook/B/U/in-file")) << kContent;
    // swapped.mp3 starts as a plain copy inside the textbook, and the first read below confirms it
    // is served.
    fs::copy(In("textbook/B/U/in-file"), In("textbook/B/U/swapped.mp3"));
    TModuleReadRule rule(Folders());
    rule.OpenModule(In("modules/Page/Page.htm"));
    ASSERT_EQ(Read(rule.Open(In("textbook/B/U/swapped.mp3"))), kContent);

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        // Each a whole replacement of the name, as rename makes it.
        for (int round = 0; !done; ++round) {
            // Rounds rotate among a link out to a program file, a link to the database, and a
            // plain file.
            const char* from = round % 3 == 0 ? "out-file" : round % 3 == 1 ? "out-base" : "in-file";
            // copy_symlinks copies a link as a link, so "next" is a link or a file like its
            // source; rename then replaces swapped.mp3 in one step.
            fs::copy(In("textbook/B/U/") + from, In("textbook/B/U/next"), fs::copy_options::copy_symlinks);
            fs::rename(In("textbook/B/U/next"), In("textbook/B/U/swapped.mp3"));
        }
    });
    // An Open may be refused while a link is in place; any that succeeds must read kContent, never
    // the secret text or the database's bytes.
    for (int i = 0; i < 3000; ++i) {
        if (const TModuleFile file = rule.Open(In("textbook/B/U/swapped.mp3"))) {
            ASSERT_EQ(Read(file), kContent);
        }
    }
    // The swapper stops and is joined before TearDown removes the folder it writes into.
    done = true;
    swapper.join();
}
