// Documents from a module that are broken, of the wrong shape or carry hostile texts: nothing
// already stored is lost or changed by them, texts are stored exactly as given; only a result
// whose detail is misshapen is refused with an error.
#include <functional>

#include "app/model/tests/ModelFixture.h"

namespace model_test {
namespace {

// Every test starts with the learner added, the model started and unit 301 selected, so each save
// targets that unit.
class HostileInputTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        AddLearner();
        Start();
        Model().SelectUnit(301);  // the compulsory passage is current
    }

    // Every stored row of the learner, without the row numbers a rewrite renews.
    std::string Snapshot() {
        // Opens its own connection on each call, so it reads only what the model has stored.
        // Fields are joined by '|' and rows end with a newline.
        std::string all;
        TSQLiteDatabase db(StudyRecordDb().string());
        for (const char* sql :
             {"select WordId, Browse, Pronounce, Meaning, Dictation, Text, BookId, UnitId from Word order by Id",
              "select PassageId, Identity, ReadaloudLastScore, MemorizeLastScore, MemorizeMaxScore from Passage",
              "select QuestionId, IsRight, Key from Question order by Id",
              "select BookId, VirtualCharactersId, LastScore, TotalScore, Gender, CustomNickName from virtualcharacters",
              "select FunctionName, Comment from StudyProgress order by Id", "select * from Progress",
              "select * from Dictionary"}) {
            auto table = db.GetTable(sql);
            for (; !table->Eof(); table->Next()) {
                for (int i = 0; i < table->ColumnCount(); ++i) all += table->FieldAsString(i) + "|";
                all += "\n";
            }
        }
        return all;
    }
};

using SaveOperation = std::function<void(TGxModel&, const std::string&)>;

// One entry for each save entry point, with a fixed module number. Entries 0, 2 and 5 take a
// ResultDetail and are reused in the refusal test.
const std::pair<const char*, SaveOperation> kSaves[] = {
    {"word study", [](TGxModel& m, const std::string& j) { m.SaveWordStudyResult(j, 2); }},
    {"word explore", [](TGxModel& m, const std::string& j) { m.SaveWordExploreResult(j); }},
    {"word listen", [](TGxModel& m, const std::string& j) { m.SaveWordListenResult(j); }},
    {"passage result", [](TGxModel& m, const std::string& j) { m.SavePassageStudyResult(j); }},
    {"passage completeness", [](TGxModel& m, const std::string& j) { m.SavePassageStudyCompleteness(j, 8); }},
    {"question result", [](TGxModel& m, const std::string& j) { m.SaveQuestionStudyResult(j, 0); }},
    {"character settings", [](TGxModel& m, const std::string& j) { m.SaveCharacterSettings(j); }},
};

TEST_F(HostileInputTest, BrokenOrMisshapenDocumentsChangeNothingStored) {
    // 100,000 opening brackets, to test how deep the parser nests.
    const std::string deep(100000, '[');
    const std::string documents[] = {
        "",
        "not json",
        "{",
        "null",
        "[]",
        "\"Score\"",
        "85",
        deep,
        R"({"Score":"99","Count":"8","GroupIndex":"1","Completeness":"1","RealScore":"85","CharacterId":"2"})",
        R"({"Score":1e300,"Completeness":-5,"AllCompleteness":1,"GroupIndex":2})",
        R"({"ResultDetail":[{"Id":"41","Mastered":true},{"Id":41},{"Id":41,"Mastered":null},)"
        R"({"Id":41,"Mastered":{"v":1}},{"Id":4100000000,"Mastered":"True"},{"Id":9999,"Mastered":"True"}]})",
        R"({"CustomNickName":["x"],"Gender":{"a":1},"CharacterId":0.4})",
    };
    // Taken once. The stored rows must equal it after every document has gone through every save.
    const std::string before = Snapshot();
    for (const auto& [name, save] : kSaves) {
        for (const std::string& json : documents) {
            SCOPED_TRACE(std::string(name) + ": " + json.substr(0, 60));
            EXPECT_NO_THROW(save(Model(), json));
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // A broken document may still send a rank score, but it must be "0".
    for (const TTestWindow::TCall& call : Window().Calls) {
        if (call.Name == "AddRankScore") {
            EXPECT_EQ(call.Text, "0");
        }
    }
    // Checks the in-memory total as well as the stored rows.
    EXPECT_EQ(Records().VirtualCharactersStudy->TotalScore, 185);
}

// A detail that is not an array of objects refuses the whole result before anything is
// counted: no points, no completion, no record.
TEST_F(HostileInputTest, AMisshapenResultDetailIsRefusedWhole) {
    const std::string details[] = {
        R"({"Id":41,"Mastered":true})",
        R"("all")",
        R"([{"Id":41,"Mastered":"True"},1])",
        R"([{"Id":41,"Mastered":"True"},[]])",
    };
    // These are word study, word listen and question result.
    const std::pair<const char*, SaveOperation> results[] = {kSaves[0], kSaves[2], kSaves[5]};
    const std::string before = Snapshot();
    const int32_t points = Records().VirtualCharactersStudy->TotalScore;
    for (const auto& [name, save] : results) {
        for (const std::string& detail : details) {
            SCOPED_TRACE(std::string(name) + ": " + detail);
            // Everything but the detail is well formed, so the refusal can come only from the
            // detail.
            const std::string json = R"({"Score":30,"GroupIndex":1,"Completeness":1,"AllCompleteness":1,)"
                                     R"("ResultDetail":)" + detail + "}";
            EXPECT_THROW(save(Model(), json), EInvalidCast);
            EXPECT_EQ(Snapshot(), before);
        }
    }
    EXPECT_EQ(Records().VirtualCharactersStudy->TotalScore, points);
    // The refused saves sent no rank score at all.
    EXPECT_EQ(Window().CountOf("AddRankScore"), 0);
}

TEST_F(HostileInputTest, StudyFunctionsAboveNineStoreNothing) {
    const std::string before = Snapshot();
    const size_t calls = Window().Calls.size();
    const std::string result = R"({"Score":50,"Completeness":1,"RealScore":99,"ResultDetail":[{"Id":41,"Mastered":"x"}]})";
    // All three values lie above nine, the highest study function.
    for (uint8_t module : {10, 200, 255}) {
        // Resets the current passage so every round starts alike.
        Model().SetCurrentPassageIndex(0);
        Model().SaveWordStudyResult(result, module);
        Model().SavePassageStudyCompleteness(result, module);
        Model().SaveQuestionStudyResult(result, module);
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Window().Calls.size(), calls);
    // Module 255 logs once for each of the three save calls.
    EXPECT_EQ(LogCount("Module[255] is no study function"), 3);
    // No progress row is written with an empty function name.
    EXPECT_EQ(Count("StudyProgress", "FunctionName = ''"), 0);
}

TEST_F(HostileInputTest, HostileTextsAreStoredExactlyAndNothingElseChanges) {
    // Quotes, backslashes, SQL-like text, markup, and 1 MiB of text ending in a multibyte
    // character.
    const std::string texts[] = {
        "O'Brien \"quoted\"",
        "C:\\path\\\\end\\",
        "'; drop table Word; --",
        "掌握了 </script><b>",
        std::string(1 << 20, 'x') + "末",
    };
    const std::string otherRows = Snapshot();
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        // The text appears as the Mastered value and also as an extra key and value of the
        // document.
        TJsonValue word = {{"ResultDetail", {{{"Id", 44}, {"Mastered", text}}}}, {text, text}};
        Model().SaveWordStudyResult(JsonToText(word), 3);
        TJsonValue question = {{"Score", 0}, {"ResultDetail", {{{"Id", 3003}, {"Mastered", text}}}}};
        Model().SaveQuestionStudyResult(JsonToText(question), 0);
        TJsonValue settings = {{"CustomNickName", text}, {"Gender", text}, {"CharacterId", 0}};
        Model().SaveCharacterSettings(JsonToText(settings));

        // With module 3 the Mastered text lands in the Meaning column. For questions it lands in
        // IsRight.
        EXPECT_EQ(Scalar("select Meaning from Word where WordId = 44"), text);
        EXPECT_EQ(Scalar("select IsRight from Question where QuestionId = 3003"), text);
        EXPECT_EQ(Scalar("select CustomNickName from virtualcharacters where BookId = 3"), text);
        EXPECT_EQ(Scalar("select Gender from virtualcharacters where BookId = 3"), text);
        // The texts overwrite existing rows and never add new ones.
        EXPECT_EQ(Count("Word"), 8);
        EXPECT_EQ(Count("Question"), 3);
        EXPECT_EQ(Count("virtualcharacters"), 1);
    }
    // The rest of the learner's rows are as they were.
    Model().SaveWordStudyResult(R"({"ResultDetail":[{"Id":44,"Mastered":"True"}]})", 3);
    Model().SaveQuestionStudyResult(R"({"ResultDetail":[{"Id":3003,"Mastered":"True"}]})", 0);
    Model().SaveCharacterSettings(R"({"CustomNickName":"小雨","Gender":"女"})");
    EXPECT_EQ(Snapshot(), otherRows);
}

}  // namespace
}  // namespace model_test
