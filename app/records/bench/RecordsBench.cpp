// Saving the word records of a 100-word unit and reloading them, against the same inserts
// run in one transaction through prepared statements (the floor).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/content/uDataOperate.h"
#include "app/content/uDirectoryStruct.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "content/DemoTree.h"
#include "ratio_main.h"
#include "shared/foundation/uGlobvar.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWords = 100;
constexpr int32_t kUnitId = 199;

// Runs one or more statements with sqlite3_exec and turns any failure into a runtime_error. The
// error carries SQLite's message, or "?" when none came back, followed by the statement text. The
// message is freed before the throw.
void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message + " in " + sql);
    }
}

// Opens the file for a single batch and closes it afterwards. The open's result is not checked, so
// a failure shows up only as the exception from Exec.
void ExecOn(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    Exec(db, sql);
    sqlite3_close(db);
}

// The demo installation with one more unit of the first book holding kWords new words.
struct Course {
    fs::path root;
    std::unique_ptr<TDirectoryStruct> layout;
    std::unique_ptr<TGlobalResource> store;

    Course() {
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-records-bench.reg", 1);
        // Works on a fresh copy of the demo tree, which the destructor deletes.
        root = talvic::demo::CopyDemoTree("records_bench");
        std::string words = "begin;";
        // Each batch is one transaction: words fills the textbook database with new rows, and
        // links adds the unit row plus one WordId/UnitId row per word to the book's database.
        std::string links = "begin; insert into Unit values (" + std::to_string(kUnitId) +
                            ", 'Unit100', 'Unit 100', 'Many Words', 9, '很多单词', 1, 99);";
        // Word ids run from 10001 to 10100 when kWords is 100; for example, i = 1 gives id "10001"
        // and text "word10001".
        for (int i = 1; i <= kWords; ++i) {
            const std::string id = std::to_string(10000 + i);
            words += "insert into word (Id, Text, Label, Translate, BaseTransIndex) values (" + id + ", 'word" + id +
                     "', 'core', '词\\字', '1');";
            links += "insert into word (WordId, UnitId) values (" + id + ", " + std::to_string(kUnitId) + ");";
        }
        ExecOn(root / "textbook" / TextBookDBName, words + "commit;");
        ExecOn(root / "textbook" / "G7A_CG" / BookDBName, links + "commit;");

        // The store is built only after both databases hold the new rows, so its content manager
        // lists the new unit.
        layout = std::make_unique<TDirectoryStruct>((root / "bin" / "talvicApp").string());
        store = std::make_unique<TGlobalResource>(*layout);
        TDataManager& content = *store->DataManager;
        content.SetGradeIndex(0);
        content.SetPublisherIndex(0);
        content.SetBookIndex(0);
        // The unit is found by looking up kUnitId's position in the first book, and selecting it
        // loads its word study list. The check below requires exactly kWords entries.
        content.SetUnitIndex(content.GetCurrentBook()->UnitHeadList.IndexOfId(kUnitId));
        if (store->StudyRecordManager->WordStudyList->Count() != kWords) throw std::runtime_error("unit not loaded");
    }
    // The store is released before its files are deleted.
    ~Course() {
        store.reset();
        fs::remove_all(root);
    }
    std::string RecordDb() const { return layout->StudyRecordPath + "/" + StudyRecordDBName; }
    // Back to a unit without stored rows, so that every save inserts.
    void Forget() {
        // Both halves are needed: the table loses its rows, and every in-memory record is flagged
        // DBFLAG_NEW to match.
        ExecOn(RecordDb(), "delete from Word");
        TWordStudyList& words = *store->StudyRecordManager->WordStudyList;
        for (int i = 0; i < words.Count(); ++i) words.Items(i)->DBFlag = DBFLAG_NEW;
    }
};

// One Course is shared by both benchmarks. It is built on first use as a function-local static and
// torn down at program exit.
Course& TheCourse() {
    static Course course;
    return course;
}

// Times the application's own save of the unit's word records, followed by the reload of the
// current unit's records.
void BM_RecordsSaveAndReload(benchmark::State& state) {
    Course& course = TheCourse();
    TStudyRecordManager& records = *course.store->StudyRecordManager;
    int round = 0;
    for (auto _ : state) {
        // Resetting rows and writing the Pronounce tag happen outside the timing. The counter
        // gives each round different text, e.g. "true 1", then "true 2".
        state.PauseTiming();
        course.Forget();
        const std::string tag = "true " + std::to_string(++round);
        for (int i = 0; i < records.WordStudyList->Count(); ++i) records.WordStudyList->Items(i)->Pronounce = tag;
        state.ResumeTiming();
        records.SaveWordStudyRecord();
        records.GetCurrentUnitWordStudyRecord();
    }
    // After the last round the reload should leave records flagged as stored; the last item is
    // checked as a sample.
    if (records.WordStudyList->Items(kWords - 1)->DBFlag != DBFLAG_STORED) state.SkipWithError("rows not reloaded");
}

// The reference the save is compared against. It writes the same 15 columns for every record in
// one transaction, with one prepared statement reused for each row.
void BM_PreparedInsertFloor(benchmark::State& state) {
    Course& course = TheCourse();
    const TWordStudyList& words = *course.store->StudyRecordManager->WordStudyList;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        course.Forget();
        const std::string tag = "true " + std::to_string(++round);
        state.ResumeTiming();
        // Opening and closing the database fall inside the timed part.
        sqlite3* db = nullptr;
        sqlite3_open(course.RecordDb().c_str(), &db);
        Exec(db, "BEGIN TRANSACTION");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse,"
                           " Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3)"
                           " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        for (int i = 0; i < words.Count(); ++i) {
            const TWordStudy& w = *words.Items(i);
            sqlite3_bind_text(insert, 1, w.Text().c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, w.Labels.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, w.BookId);
            sqlite3_bind_text(insert, 4, w.BookCode().c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 5, w.UnitId);
            sqlite3_bind_text(insert, 6, w.UnitCode().c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 7, w.WordId);
            sqlite3_bind_text(insert, 8, w.Browse.c_str(), -1, SQLITE_STATIC);
            // Pronounce takes the round's tag rather than the record's field, so each round writes
            // new text, as the save benchmark does.
            sqlite3_bind_text(insert, 9, tag.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 10, w.Meaning.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 11, w.Dictation.c_str(), -1, SQLITE_STATIC);
            // Every row is written already flagged as stored.
            sqlite3_bind_int(insert, 12, DBFLAG_STORED);
            sqlite3_bind_text(insert, 13, w.Reserve1.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 14, w.Reserve2.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 15, w.Reserve3.c_str(), -1, SQLITE_STATIC);
            // A failed row marks the benchmark as errored, but the loop still goes on through the
            // remaining records.
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
            // Reset readies the same prepared statement for the next record's binds.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
}

// UseRealTime reports wall time, which is the figure the ratio below compares.
BENCHMARK(BM_RecordsSaveAndReload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreparedInsertFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Runs both benchmarks and reports "records-save" as the save-and-reload real time set against the
// floor's real time.
int main(int argc, char** argv) {
    return talvic::bench::RunWithRatios(argc, argv,
                                        {{"records-save", "BM_RecordsSaveAndReload/real_time",
                                          "BM_PreparedInsertFloor/real_time", 3}});
}
