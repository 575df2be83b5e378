// The documents a unit's modules ask for first: selecting a unit, then its words, reading
// passages, questions and passages, against reading the same rows with plain SQLite
// statements into JSON objects and writing them out (the floor).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/content/uDataOperate.h"
#include "app/content/uDirectoryStruct.h"
#include "app/model/uGxModel.h"
#include "app/records/uGlobalResource.h"
#include "content/DemoTree.h"
#include "ratio_main.h"
#include "shared/foundation/uGlobvar.h"

namespace fs = std::filesystem;

namespace {

// Must match the demo course's current book: the Course constructor throws otherwise.
constexpr int32_t kBookId = 1;
constexpr int32_t kUnitId = 101;  // three passages (one outside reading), eight words, three questions

// A model window with no speech manager, whose rank calls do nothing, so the model runs without
// any interface.
class TNullWindow final : public TGxModelWindow {
public:
    TSpeechMgr* SpeechMgr() override { return nullptr; }
    void SetRankInfo(const std::string&) override {}
    void AddRankScore(const std::string&) override {}
    void ReceiveRankScore(const std::string&) override {}
};

// Works on a fresh copy of the demo tree. layout is declared before store because store is built
// from *layout.
struct Course {
    fs::path root;
    std::unique_ptr<TDirectoryStruct> layout;
    std::unique_ptr<TGlobalResource> store;
    TNullWindow window;
    TGxModel model;

    Course() {
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-model-bench.reg", 1);
        // Copies the demo tree under the name model_bench. Both benchmarks then read this copy,
        // and the destructor deletes it.
        root = talvic::demo::CopyDemoTree("model_bench");
        layout = std::make_unique<TDirectoryStruct>((root / "bin" / "talvicApp").string());
        store = std::make_unique<TGlobalResource>(*layout);
        model.ConfigFile = (root / "bin" / "talvicApp.config").string();
        model.Init(&window, store.get());
        // Progress is loaded before the book check, so the check sees the restored current book.
        model.LoadStudyProgress();
        if (store->DataManager->GetCurrentBook()->Id != kBookId) throw std::runtime_error("demo course changed");
    }
    ~Course() {
        // Resets the store inside the destructor body, before remove_all, so the store is gone
        // before its files are deleted. Members would otherwise be destroyed only after the body
        // runs.
        store.reset();
        fs::remove_all(root);
    }
};

// A function-local static, built on first use and shared by both benchmarks. The first call sits
// before each timing loop, so the copy and set-up are never timed.
Course& TheCourse() {
    static Course course;
    return course;
}

void BM_ModelUnitDocuments(benchmark::State& state) {
    TGxModel& model = TheCourse().model;
    std::string words, reading, questions, passages;
    // Each iteration selects the unit again and rebuilds all four documents into the same reused
    // strings.
    for (auto _ : state) {
        model.SelectUnit(kUnitId);
        model.GetWordContent(words);
        model.GetReadPassageContent(reading);
        model.GetQuestions(questions);
        model.GetPassageContent(passages);
        // The summed sizes keep the four calls from being optimised away.
        benchmark::DoNotOptimize(words.size() + reading.size() + questions.size() + passages.size());
    }
    // Checked after timing: the last passages document must name passage index 0, as a fresh
    // SelectUnit leaves it.
    if (passages.find("\"CurrentIndex\":0") == std::string::npos) state.SkipWithError("unexpected document");
}

// Every row of a statement as an object of its columns, appended to `rows`.
void ReadRows(sqlite3* db, const std::string& sql, TJsonValue& rows) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    // Stops at the first step result that is not SQLITE_ROW.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        TJsonValue row = TJsonValue::object();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const char* name = sqlite3_column_name(statement, i);
            switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER: row[name] = sqlite3_column_int64(statement, i); break;
                case SQLITE_FLOAT: row[name] = sqlite3_column_double(statement, i); break;
                case SQLITE_NULL: row[name] = nullptr; break;
                // The default case covers SQLITE_TEXT and SQLITE_BLOB, both read through
                // sqlite3_column_text.
                default: row[name] = reinterpret_cast<const char*>(sqlite3_column_text(statement, i)); break;
            }
        }
        // Rows are appended, not replaced, so two calls on the same key build one array.
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
}

sqlite3* Open(const fs::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
    return db;
}

// The floor: the same rows read by hand. Each iteration opens and closes the three databases, so
// open cost is timed here as in the model.
void BM_PlainSqliteUnitRows(benchmark::State& state) {
    const Course& course = TheCourse();
    const fs::path textbook = course.root / "textbook";
    const std::string unit = std::to_string(kUnitId);
    // A shared filter on book and unit, used for the record tables below.
    const std::string ofUnit = " where BookId = " + std::to_string(kBookId) + " and UnitId = " + unit;
    std::string text;
    for (auto _ : state) {
        TJsonValue doc = TJsonValue::object();
        sqlite3* book = Open(textbook / "G7A_CG" / BookDBName);
        ReadRows(book, "select * from word where UnitId = " + unit, doc["links"]);
        ReadRows(book, "select * from passage where UnitId = " + unit, doc["passages"]);
        // Outside-reading passages are appended to the same passages array as the unit's own
        // passages.
        ReadRows(book,
                 "select l.* from OutsideReading o join OutsideReadingList l on l.Identity = o.OutsideReadingIdentity"
                 " where o.Unitid = " + unit,
                 doc["passages"]);
        ReadRows(book, "select * from question where UnitId = " + unit, doc["questions"]);
        ReadRows(book, "select * from Knowledge where UnitId = " + unit, doc["knowledge"]);
        sqlite3_close(book);
        sqlite3* words = Open(textbook / TextBookDBName);
        std::string ids;
        // Joins the WordId of each link into an id list. For example, WordIds 5 and 9 give "5,9".
        for (const TJsonValue& link : doc["links"]) ids += (ids.empty() ? "" : ",") + std::to_string(link["WordId"].get<int>());
        ReadRows(words, "select * from word where Id in (" + ids + ")", doc["words"]);
        sqlite3_close(words);
        sqlite3* records = Open(course.root / "studyrecord" / StudyRecordDBName);
        // Word, Passage and Question records of the unit all land in one records array.
        for (const char* table : {"Word", "Passage", "Question"})
            ReadRows(records, std::string("select * from ") + table + ofUnit, doc["records"]);
        ReadRows(records, "select FunctionName, count(*) from StudyProgress" + ofUnit + " group by FunctionName",
                 doc["completions"]);
        sqlite3_close(records);
        // Serialising the document is part of the timed work, as the model also returns text.
        text = doc.dump();
        benchmark::DoNotOptimize(text.size());
    }
}

// Both are timed in milliseconds of wall-clock time. UseRealTime adds the /real_time suffix that
// the ratio entry in main names.
BENCHMARK(BM_ModelUnitDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSqliteUnitRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Pairs the model benchmark with the plain SQLite floor under the name model-unit-documents.
    return talvic::bench::RunWithRatios(argc, argv,
                                        {{"model-unit-documents", "BM_ModelUnitDocuments/real_time",
                                          "BM_PlainSqliteUnitRows/real_time", 3}});
}
