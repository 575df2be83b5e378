#pragma once
// A private copy of the demo installation with the global resource store and an initialised
// model on it, a main window that records what the model tells the rank movie, and direct
// access to the study-record database and the log for checks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/content/uDataOperate.h"
#include "app/content/uDirectoryStruct.h"
#include "app/model/uGxModel.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "content/DemoTree.h"
#include "platform/sqlite/SQLiteTable.h"
#include "shared/foundation/tests/LogTestSupport.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/speech/uSpeechMgr.h"

namespace model_test {

namespace fs = std::filesystem;

using logtest::ReadFile;
using logtest::WriteFile;

// Runs every statement of `sql` on a database file.
inline void ExecScript(const fs::path& dbFile, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(dbFile.c_str(), &db);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(message + " in " + sql);
}

// The main window: hands out a speech manager and records the rank movie's calls.
class TTestWindow final : public TGxModelWindow {
public:
    struct TCall {
        std::string Name;
        std::string Text;
    };
    TSpeechMgr* SpeechMgr() override { return &Speech; }
    void SetRankInfo(const std::string& RankInfo) override { Calls.push_back({"SetRankInfo", RankInfo}); }
    void AddRankScore(const std::string& Points) override { Calls.push_back({"AddRankScore", Points}); }
    void ReceiveRankScore(const std::string& RankInfo) override { Calls.push_back({"ReceiveRankScore", RankInfo}); }
    void GrantModuleFolder(const std::string& Folder) override { Calls.push_back({"GrantModuleFolder", Folder}); }

    int CountOf(const std::string& name) const {
        int n = 0;
        for (const TCall& call : Calls) n += call.Name == name;
        return n;
    }

    TSpeechMgr Speech;
    std::vector<TCall> Calls;
};

// Demo course: grade 1 / publisher 1 with books 1 "G7A_CG" (units 101..103) and 2 "G7B_CG"
// (201..203); grade 2 / publisher 2 with book 3 "G8A_QH" (301..303). The demo learner has
// records in unit 301 and the stored position 301.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-model-test.reg", 1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string label = std::string("model_") + info->name();
        for (char& c : label)
            if (c == '/') c = '_';
        root_ = talvic::demo::CopyDemoTree(label);
        logFile_ = (root_ / "log" / "model_test.log").string();
        OpenLog(logFile_, false, "");
    }

    void TearDown() override {
        model_.reset();
        store_.reset();
        CloseLog();
        fs::remove_all(root_);
    }

    fs::path ProgramFile() const { return root_ / "bin" / "talvicApp"; }
    fs::path ConfigFile() const { return root_ / "bin" / "talvicApp.config"; }
    fs::path StudyRecordDb() const { return root_ / "studyrecord" / StudyRecordDBName; }
    fs::path TextbookDb() const { return root_ / "textbook" / TextBookDBName; }
    fs::path BookDb(const std::string& code) const { return root_ / "textbook" / code / BookDBName; }

    void AddLearner() { ExecScript(StudyRecordDb(), ReadFile(talvic::demo::DemoLearnerSql())); }
    // Unit 104 of book 1: a header without words, passages, questions or knowledge points.
    void AddEmptyUnit() {
        ExecScript(BookDb("G7A_CG"), "insert into Unit values (104, 'Unit4', 'Unit 4', 'Review', 4, '复习', 1, 4)");
    }

    // Creates the store and the model as the start-up does: store, stored position, model Init.
    TGxModel& Start() {
        layout_ = std::make_unique<TDirectoryStruct>(ProgramFile().string());
        store_ = std::make_unique<TGlobalResource>(*layout_);
        store_->StudyRecordManager->GetStudyProgress();
        model_ = std::make_unique<TGxModel>();
        model_->ConfigFile = ConfigFile().string();
        model_->Init(&window_, store_.get());
        return *model_;
    }

    TGxModel& Model() { return *model_; }
    TGlobalResource& Store() { return *store_; }
    TDataManager& Content() { return *store_->DataManager; }
    TStudyRecordManager& Records() { return *store_->StudyRecordManager; }
    TTestWindow& Window() { return window_; }

    // First column of the first row as text ("" without rows).
    std::string Scalar(const std::string& sql) {
        TSQLiteDatabase db(StudyRecordDb().string());
        auto table = db.GetTable(sql);
        return table->RowCount() > 0 ? table->FieldAsString(0) : std::string();
    }
    int64_t Count(const std::string& table, const std::string& where = "") {
        return std::stoll(Scalar("select count(*) from " + table + (where.empty() ? "" : " where " + where)));
    }
    // Completion rows of a function in a unit.
    int64_t Completions(const std::string& function, int unitId) {
        return Count("StudyProgress", "FunctionName = '" + function + "' and UnitId = " + std::to_string(unitId));
    }

    std::string LogText() {
        if (GlobalLogger()) GlobalLogger()->Flush();
        return ReadFile(logFile_);
    }
    int LogCount(const std::string& needle) {
        const std::string text = LogText();
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

    // A document of the model, parsed.
    template <class Operation>
    TJsonValue Document(Operation operation) {
        std::string text;
        (Model().*operation)(text);
        return JsonParse(text);
    }

    fs::path root_;
    std::string logFile_;
    TTestWindow window_;
    std::unique_ptr<TDirectoryStruct> layout_;
    std::unique_ptr<TGlobalResource> store_;
    std::unique_ptr<TGxModel> model_;
};

}  // namespace model_test
