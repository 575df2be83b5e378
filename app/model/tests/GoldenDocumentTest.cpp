// Every document and text a module can ask for, on the demo course with the demo learner
// in unit 301, compared byte for byte with its reviewed copy in golden/. The installation's
// folder reads "$ROOT" there, and a word's randomly drawn choice of meanings "RANDOM".
// TALVIC_UPDATE_GOLDEN=1 writes the copies afresh (review every change by hand).
#include <cstdlib>
#include <functional>
#include <regex>

#include "app/model/tests/ModelFixture.h"
#include "shared/foundation/uCommonFunction.h"

namespace model_test {
namespace {

struct GoldenRow {
    const char* Name;
    const char* File;  // in golden/
    std::function<void(TGxModel&, std::string&)> Operation;
};

void PrintTo(const GoldenRow& row, std::ostream* out) { *out << row.Name; }

const GoldenRow kRows[] = {
    {"course_select", "course_select.json", [](TGxModel& m, std::string& t) { m.GetCourseSelectContent(t); }},
    {"course_preview", "course_preview.json", [](TGxModel& m, std::string& t) { m.GetCoursePreviewContent(t); }},
    {"orn_shop", "orn_shop.json", [](TGxModel& m, std::string& t) { m.GetOrnShopContent(t); }},
    {"unit_report", "unit_report.json", [](TGxModel& m, std::string& t) { m.GetUnitReportContent(t); }},
    {"word_content", "word_content.json", [](TGxModel& m, std::string& t) { m.GetWordContent(t); }},
    {"word_paper", "word_paper.txt", [](TGxModel& m, std::string& t) { m.GenerateWordPaper(41, t); }},
    {"word_listen_content", "word_listen_content.json", [](TGxModel& m, std::string& t) { m.GetWordListenContent(t); }},
    {"word_completeness", "word_completeness.json", [](TGxModel& m, std::string& t) { m.GetWordCompleteness(t); }},
    {"word_study_records", "word_study_records.json", [](TGxModel& m, std::string& t) { m.GetWordStudyRecords(t); }},
    {"read_passage_content", "read_passage_content.json", [](TGxModel& m, std::string& t) { m.GetReadPassageContent(t); }},
    {"passage_script_text", "passage_script_text.txt", [](TGxModel& m, std::string& t) { m.GetPassageScriptText(t); }},
    {"passage_content", "passage_content.json", [](TGxModel& m, std::string& t) { m.GetPassageContent(t); }},
    {"questions", "questions.json", [](TGxModel& m, std::string& t) { m.GetQuestions(t); }},
    {"knowledge_content", "knowledge_content.json", [](TGxModel& m, std::string& t) { m.GetKnowledgeContent(t); }},
    {"record_path", "record_path.txt", [](TGxModel& m, std::string& t) { m.GetRecordPath(t); }},
    {"passage_content_file", "passage_content_file.txt", [](TGxModel& m, std::string& t) { m.GetPassageContentFile(t); }},
    {"passage_script_file", "passage_script_file.txt", [](TGxModel& m, std::string& t) { m.GetPassageScriptFile(t); }},
};

class GoldenDocumentTest : public ModelTest, public ::testing::WithParamInterface<GoldenRow> {
protected:
    // The document with the installation's folder and the random choices put in words.
    std::string Comparable(const std::string& text) {
        std::string escapedRoot;
        AppendJsonEscaped(escapedRoot, root_.string());
        std::string out = ReplaceAll(ReplaceAll(text, escapedRoot, "$ROOT"), root_.string(), "$ROOT");
        static const std::regex choice(R"("WordTranslateSelect":\{"Selecting":"[^"]*","Selectingkey":"[^"]*"\})");
        return std::regex_replace(out, choice, R"("WordTranslateSelect":{"Selecting":"RANDOM","Selectingkey":"RANDOM"})");
    }
};

TEST_P(GoldenDocumentTest, MatchesTheReviewedCopy) {
    AddLearner();
    Start();
    Model().SelectUnit(301);  // as a module's course selection does: the compulsory passage is current
    std::string text = "text left from an earlier call";
    GetParam().Operation(Model(), text);
    const std::string actual = Comparable(text);
    const fs::path golden = fs::path(TALVIC_SOURCE_DIR) / "app/model/tests/golden" / GetParam().File;
    const char* update = std::getenv("TALVIC_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") WriteFile(golden, actual);
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_EQ(actual, ReadFile(golden));
}

INSTANTIATE_TEST_SUITE_P(Documents, GoldenDocumentTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace model_test
