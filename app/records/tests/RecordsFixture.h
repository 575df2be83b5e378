#pragma once
// A private copy of the demo installation with the global resource store on it, a log file
// to read back, and direct access to the study-record database for checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/content/uDataOperate.h"
#include "app/content/uDirectoryStruct.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "content/DemoTree.h"
#include "platform/sqlite/SQLiteTable.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

namespace records_test {

namespace fs = std::filesystem;

// Demo course: book 1 "G7A_CG" (grade 1, publisher 1) with units 101..103, book 2 "G7B_CG"
// (same grade and publisher) with units 201..203.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No machine registry: the textbook folder is the installation's own.
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-records-test.reg", 1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = talvic::demo::CopyDemoTree(std::string("records_") + info->name());
        layout_ = std::make_unique<TDirectoryStruct>((root_ / "bin" / "talvicApp").string());
        logFile_ = (root_ / "log" / "records_test.log").string();
        OpenLog(logFile_, false, "");
    }

    void TearDown() override {
        store_.reset();
        CloseLog();
        fs::remove_all(root_);
    }

    TGlobalResource& Store() {
        if (!store_) store_ = std::make_unique<TGlobalResource>(*layout_);
        return *store_;
    }
    TStudyRecordManager& Records() { return *Store().StudyRecordManager; }
    TDataManager& Content() { return *Store().DataManager; }

    // A fresh store on the same installation, as after a restart.
    void Restart() {
        store_.reset();
        Store();
    }

    // Selects grade, publisher and book by position (each level's first entry by default), then the unit.
    void Select(int bookIndex, int unitIndex) {
        Content().SetGradeIndex(0);
        Content().SetPublisherIndex(0);
        Content().SetBookIndex(bookIndex);
        Content().SetUnitIndex(unitIndex);
    }

    std::string StudyRecordDb() const { return layout_->StudyRecordPath + "/studyrecord.db3"; }

    // Runs statements on the study-record database behind the managers' backs.
    void Sql(const std::string& sql) {
        TSQLiteDatabase db(StudyRecordDb());
        db.ExecSQL(sql);
    }
    // First column of the first row as text ("" without rows).
    std::string Scalar(const std::string& sql) {
        TSQLiteDatabase db(StudyRecordDb());
        auto table = db.GetTable(sql);
        return table->RowCount() > 0 ? table->FieldAsString(0) : std::string();
    }
    int64_t Count(const std::string& table, const std::string& where = "") {
        return std::stoll(Scalar("select count(*) from " + table + (where.empty() ? "" : " where " + where)));
    }

    std::string LogText() {
        if (GlobalLogger()) GlobalLogger()->Flush();
        std::ifstream in(logFile_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Occurrences of `needle` in the log.
    int LogCount(const std::string& needle) {
        const std::string text = LogText();
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

    fs::path root_;
    std::unique_ptr<TDirectoryStruct> layout_;
    std::unique_ptr<TGlobalResource> store_;
    std::string logFile_;
};

}  // namespace records_test
