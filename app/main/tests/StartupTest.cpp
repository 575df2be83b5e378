// The learner's state as the start-up restores it, on copies of the demo installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/content/uDirectoryStruct.h"
#include "app/main/uStartup.h"
#include "app/model/tests/ModelFixture.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "content/DemoTree.h"
#include "platform/sqlite/SQLiteTable.h"
#include "shared/foundation/uGlobvar.h"

namespace {

namespace fs = std::filesystem;

// One row of the table: SQL run on the copy's study-record and theme databases before the
// start-up, the module the start-up must return, and book 1's character afterwards.
struct TLearnerCase {
    const char* Row;
    std::string StudyRecords;  // run on the copy's study-record database first
    std::string Theme;         // run on the copy's theme database first
    std::string StartModule;
    std::optional<int> StoredCharacter;  // of book 1; nullopt: no row stored
};

// The demo theme's characters by score: Lily (1, the first), Panda, Tom.
const TLearnerCase kLearnerCases[] = {
    {"new learner", "", "", "CourseSelect", std::nullopt},
    {"character unset", "insert into virtualcharacters (BookId, VirtualCharactersId, LastScore, TotalScore) "
                        "values (1, -1, 0, 0)",
     "", "CourseSelect", 1},
    {"character unset, theme without characters",
     "insert into virtualcharacters (BookId, VirtualCharactersId, LastScore, TotalScore) values (1, -1, 0, 0)",
     "delete from virtualcharacters", "CourseSelect", -1},
    {"stored course position", "<learner>", "", "CoursePreview", std::nullopt},
};

class RestoreLearnerStateTest : public ::testing::TestWithParam<TLearnerCase> {
protected:
    void SetUp() override {
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-startup-test.reg", 1);
        // A parameterized test's name holds a '/', e.g. "StartModuleAndCharacter/new_learner", so
        // it is replaced to keep the copy's label a single folder name.
        std::string label = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : label)
            if (c == '/') c = '_';
        root_ = talvic::demo::CopyDemoTree("startup_" + label);
    }
    // Each row gets its own copy of the demo tree, removed here so no row sees another's database
    // changes.
    void TearDown() override { fs::remove_all(root_); }

    // An empty script means nothing to run; "<learner>" is replaced by the demo learner script's
    // text.
    void Exec(const fs::path& db, const std::string& sql) {
        if (sql.empty()) return;
        model_test::ExecScript(db, sql == "<learner>" ? model_test::ReadFile(talvic::demo::DemoLearnerSql().string()) : sql);
    }
    // Gives the first field of the first row of the copy's study-record database, or "none" when
    // there is no row, so a missing row compares as text.
    std::string Scalar(const std::string& sql) {
        TSQLiteDatabase db((root_ / "studyrecord" / StudyRecordDBName).string());
        auto table = db.GetTable(sql);
        return table->RowCount() > 0 ? table->FieldAsString(0) : std::string("none");
    }

    fs::path root_;
};

TEST_P(RestoreLearnerStateTest, StartModuleAndCharacter) {
    const TLearnerCase& row = GetParam();
    Exec(root_ / "studyrecord" / StudyRecordDBName, row.StudyRecords);
    Exec(root_ / "theme" / "theme.db3", row.Theme);
    std::string module;
    {
        TDirectoryStruct directory((root_ / "bin" / "talvicApp").string());
        TGlobalResource resource(directory);
        // The inner block destroys the resource and directory objects before the checks below open
        // the database again.
        module = RestoreLearnerState(resource);
    }
    EXPECT_EQ(module, row.StartModule);
    EXPECT_EQ(Scalar("select VirtualCharactersId from virtualcharacters where BookId = 1"),
              row.StoredCharacter ? std::to_string(*row.StoredCharacter) : "none");
}

// gtest allows only letters, digits and '_' in names, so "character unset, theme without
// characters" becomes "character_unset__theme_without_characters".
INSTANTIATE_TEST_SUITE_P(Rows, RestoreLearnerStateTest, ::testing::ValuesIn(kLearnerCases),
                         [](const auto& info) {
                             std::string name = info.param.Row;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
