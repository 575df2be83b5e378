// Unit selection on a large generated course (10,000 words, 200 units) against the same
// queries run on connections opened once (the floor).
#include "app/content/uDataOperate.h"
#include "ratio_main.h"
#include "shared/foundation/uGlobvar.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The three sizes are linked: 200 units of 50 words each give exactly 10,000 links. Unit u links
// word ids (u-1)*50+1 through u*50, so unit 1 gets 1..50 and unit 200 gets 9951..10000, and every
// word belongs to exactly one unit.
constexpr int kWords = 10000;
constexpr int kUnits = 200;
constexpr int kWordsPerUnit = 50;

// Any statement SQLite rejects becomes a std::runtime_error carrying SQLite's message, or "?" when
// none came back. The message is copied before sqlite3_free, so a broken setup stops the run
// instead of leaving a half-built course.
void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Lays out <root>/bin, a textbook with one book of kUnits units and kWords words.
const fs::path& LargeCourse() {
    // The lambda runs once per process, on the first call, and later calls reuse the cached path.
    // The process id in the folder name keeps parallel runs apart, and remove_all clears any
    // leftover folder with the same name.
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("talvic_content_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "textbook" / "BIG");
        sqlite3* db = nullptr;
        // The textbook database holds one grade, one publisher and one book, so index 0 at each
        // selection level reaches the only book.
        sqlite3_open((dir / "textbook" / TextBookDBName).c_str(), &db);
        Exec(db, "create table grade (Id INTEGER, Name TEXT)");
        Exec(db, "create table publisher (Id INTEGER, Name TEXT)");
        Exec(db, "create table book (id INTEGER, code TEXT, title TEXT, volume TEXT, gradeId INTEGER, PublisherId "
                 "INTEGER, CoverPicture TEXT, SerialNumber INTEGER)");
        Exec(db, "create table word (Id INTEGER PRIMARY KEY, Text TEXT, Label TEXT, flag INTEGER, spell TEXT, Property "
                 "TEXT, Translate TEXT, AudioFile TEXT, Phonetic TEXT, Period TEXT, Level TEXT, Classify TEXT, "
                 "BaseTransIndex TEXT, ExampleTranslateBaseIndex INTEGER, Example TEXT, ExampleTranslate TEXT, "
                 "ExampleAudio TEXT)");
        Exec(db, "insert into grade values (1, '七年级')");
        Exec(db, "insert into publisher values (1, '出版社')");
        Exec(db, "insert into book values (1, 'BIG', 'Big Book', '上册', 1, 1, 'cover.png', 1)");
        // All 10,000 word inserts share one transaction, so SQLite commits to disk once instead of
        // once per row.
        Exec(db, "begin");
        for (int id = 1; id <= kWords; ++id) {
            std::string w = "word" + std::to_string(id);
            // Translate, Example, ExampleTranslate and ExampleAudio are backslash-separated lists
            // of three, two, two and two parts. The number at the end of Classify is id % 40, so
            // the words fall into 40 distinct Classify values of 250 words each.
            Exec(db, "insert into word values (" + std::to_string(id) + ", '" + w + "', 'core', 1, '" + w +
                         "', 'n.', '释义一\\释义二\\释义三', '" + w + ".mp3', '" + w + "/wɜːd/', '七年级上', '1', '名词\\类" +
                         std::to_string(id % 40) + "', '2', 1, 'This is " + w + ".\\I like " + w +
                         ".', '这是例句一。\\我喜欢它。', '" + w + "_example_1.mp3\\" + w + "_example_2.mp3')");
        }
        Exec(db, "commit");
        sqlite3_close(db);

        // The book database sits in a folder named after the book code 'BIG' inserted above.
        sqlite3_open((dir / "textbook" / "BIG" / BookDBName).c_str(), &db);
        Exec(db, "create table Unit (Id INTEGER, Code TEXT, Name TEXT, Title TEXT, UnitIndex INTEGER, TitleTranslate "
                 "TEXT, BookId INTEGER, Sort INTEGER)");
        Exec(db, "create table word (Id INTEGER PRIMARY KEY, WordId INTEGER, UnitId INTEGER)");
        Exec(db, "create table passage (Id INTEGER, Identity TEXT, Title TEXT, Content TEXT, Classify TEXT, "
                 "ContentTranslate TEXT, AudioFile TEXT, PhoneticFile TEXT, SyncopateFile TEXT, WordCount INTEGER, "
                 "TitleTranslate TEXT, UnitId INTEGER)");
        Exec(db, "create table OutsideReading (Unitid INTEGER, OutsideReadingIdentity TEXT)");
        Exec(db, "create table OutsideReadingList (Identity TEXT, Title TEXT, Content TEXT, Classify TEXT, "
                 "ContentTranslate TEXT, AudioFile TEXT, PhoneticFile TEXT, SyncopateFile TEXT, WordCount INTEGER, "
                 "TitleTranslate TEXT)");
        Exec(db, "create table question (Id INTEGER, type TEXT, text TEXT, Option TEXT, key TEXT, UnitId INTEGER)");
        Exec(db, "create table Knowledge (Id INTEGER, title TEXT, text TEXT, UnitId INTEGER)");
        Exec(db, "begin");
        const std::string text = "'This is a short passage.\nIt has three lines.\nIt is read aloud.'";
        for (int unit = 1; unit <= kUnits; ++unit) {
            std::string u = std::to_string(unit);
            Exec(db, "insert into Unit values (" + u + ", 'Unit" + u + "', 'Unit " + u + "', 'Title " + u + "', " + u +
                         ", '标题', 1, " + u + ")");
            // Leaving out Id lets the INTEGER PRIMARY KEY take SQLite's next rowid. The WordId
            // formula gives unit 2 the ids 51..100.
            for (int k = 0; k < kWordsPerUnit; ++k)
                Exec(db, "insert into word (WordId, UnitId) values (" +
                             std::to_string((unit - 1) * kWordsPerUnit + k + 1) + ", " + u + ")");
            for (int p = 1; p <= 2; ++p)
                Exec(db, "insert into passage values (" + u + std::to_string(p) + ", 'P" + u + "_" + std::to_string(p) +
                             "', 'Title', " + text + ", '必修内容', '译文', 'a.mp3', 'a.txt', 'a.json', 12, '标题', " +
                             u + ")");
            // Every unit points at the same outside reading OR1, whose single list row is inserted
            // after the loop. Each unit's IN subquery therefore returns one row.
            Exec(db, "insert into OutsideReading values (" + u + ", 'OR1')");
            // Question Ids 1..3 repeat in every unit; the rows differ only by UnitId.
            for (int q = 1; q <= 3; ++q)
                Exec(db, "insert into question values (" + std::to_string(q) + ", '选择题', 'Question?', 'A\\B\\C', 'A', " +
                             u + ")");
            Exec(db, "insert into Knowledge values (1, 'Point', 'Explanation of the point.', " + u + ")");
        }
        Exec(db, "insert into OutsideReadingList values ('OR1', 'Outside', " + text +
                     ", '课外阅读', '译文', 'o.mp3', 'o.txt', 'o.json', 12, '标题')");
        Exec(db, "commit");
        sqlite3_close(db);
        ::setenv("TALVIC_REGISTRY_FILE", (dir / "none.reg").c_str(), 1);
        return dir;
    }();
    return root;
}

// The order matters: each selection fills the list the next one indexes. The manager comes back
// with the book chosen and no unit current.
std::unique_ptr<TDataManager> ManagerOnBook(TDirectoryStruct& layout) {
    auto manager = std::make_unique<TDataManager>(&layout);
    manager->SetGradeIndex(0);
    manager->SetPublisherIndex(0);
    manager->SetBookIndex(0);
    return manager;
}

// Steps through every row reading each column as the access layer would.
void ReadAll(sqlite3* db, const std::string& sql, benchmark::State& state) {
    sqlite3_stmt* statement = nullptr;
    // A length of -1 makes SQLite read the SQL up to its terminating NUL.
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    int columns = sqlite3_column_count(statement);
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // sqlite3_column_text converts integers to text too, so every non-NULL column adds its
            // byte length. A NULL yields a null pointer and adds 0.
            bytes += text ? static_cast<std::size_t>(sqlite3_column_bytes(statement, i)) : 0;
        }
    }
    sqlite3_finalize(statement);
    // An empty read marks the benchmark as errored, so a query that read nothing does not report a
    // fast time.
    if (bytes == 0) state.SkipWithError(("no rows: " + sql).c_str());
    benchmark::DoNotOptimize(bytes);
}

// These are the five per-unit selects in the same text form the manager logs. The Knowledge query
// matches the SQL shown in DataManagerTest's logged error.
void UnitQueries(sqlite3* book, int unitId, benchmark::State& state) {
    const std::string id = std::to_string(unitId);
    ReadAll(book, " select * from passage where UnitId = " + id + " order by Classify ", state);
    ReadAll(book,
            " select * from  OutsideReadingList where Identity in (select OutsideReadingIdentity from OutsideReading "
            "where Unitid = " + id + ") ",
            state);
    ReadAll(book, " select * from word where UnitId = " + id + " ", state);
    ReadAll(book, " select * from question where UnitId = " + id + " ", state);
    ReadAll(book, " select * from Knowledge where UnitId = " + id + " ", state);
}

void BM_FirstUnitSelect(benchmark::State& state) {
    TDirectoryStruct layout((LargeCourse() / "bin" / "talvicApp").string());
    for (auto _ : state) {
        // Timing is paused around building and destroying the manager, so only SetUnitIndex(0) is
        // measured. On a fresh manager that first select also loads the word list, which the check
        // below expects to hold all 10,000 words.
        state.PauseTiming();
        auto manager = ManagerOnBook(layout);
        state.ResumeTiming();
        manager->SetUnitIndex(0);
        state.PauseTiming();
        if (manager->AllWordList->Count() != kWords) state.SkipWithError("words missing");
        // The reset runs while paused, so destruction is not timed and the next iteration again
        // starts without a loaded word list.
        manager.reset();
        state.ResumeTiming();
    }
}

void BM_FirstUnitSelectFloor(benchmark::State& state) {
    const fs::path& root = LargeCourse();
    sqlite3* textbook = nullptr;
    sqlite3* book = nullptr;
    sqlite3_open((root / "textbook" / TextBookDBName).c_str(), &textbook);
    sqlite3_open((root / "textbook" / "BIG" / BookDBName).c_str(), &book);
    for (auto _ : state) {
        // This mirrors the timed first select: the whole word table, then unit 1's five queries.
        // Both connections are opened once, outside the loop.
        ReadAll(textbook, " select * from word ", state);
        UnitQueries(book, 1, state);
    }
    sqlite3_close(book);
    sqlite3_close(textbook);
}

void BM_UnitSelect(benchmark::State& state) {
    TDirectoryStruct layout((LargeCourse() / "bin" / "talvicApp").string());
    // Unit 0 is loaded before the loop, so the word list is already in memory and only unit
    // switches are timed.
    auto manager = ManagerOnBook(layout);
    manager->SetUnitIndex(0);
    int unit = 0;
    for (auto _ : state) {
        // The index cycles 1, 2, ..., 199, 0, so no iteration reselects the unit just loaded.
        unit = (unit + 1) % kUnits;
        manager->SetUnitIndex(unit);
    }
    // The check runs after the loop on whichever unit was loaded last, which must have its 50 word
    // links.
    if (manager->CurrentUnit->UnitContent.WordList.Count() != kWordsPerUnit) state.SkipWithError("unit words missing");
}

void BM_UnitSelectFloor(benchmark::State& state) {
    sqlite3* book = nullptr;
    sqlite3_open((LargeCourse() / "textbook" / "BIG" / BookDBName).c_str(), &book);
    int unit = 0;
    for (auto _ : state) {
        unit = (unit + 1) % kUnits;
        // Unit Ids start at 1 while indexes start at 0, so index 0 is Id 1.
        UnitQueries(book, unit + 1, state);
    }
    sqlite3_close(book);
}

// Wall-clock time is reported because the work is mostly SQLite file reads, not CPU time in this
// thread.
BENCHMARK(BM_FirstUnitSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstUnitSelectFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnitSelect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UnitSelectFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Each entry pairs a timed benchmark with its floor under a name. The "/real_time" suffix is
    // the name Google Benchmark reports for runs set with UseRealTime.
    int rc = talvic::bench::RunWithRatios(
        argc, argv,
        {{"unit-select", "BM_UnitSelect/real_time", "BM_UnitSelectFloor/real_time", 2},
         {"first-unit-select", "BM_FirstUnitSelect/real_time", "BM_FirstUnitSelectFloor/real_time", 4}});
    // If no benchmark ran, for example under a filter, this call builds the course first and then
    // removes it.
    fs::remove_all(LargeCourse());
    return rc;
}
