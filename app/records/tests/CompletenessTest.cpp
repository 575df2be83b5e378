/*
 * Tests the completeness JSON that TOrnStudyAnalyzer builds for one unit and for a whole book from
 * the function completions the record manager saves. Each test selects a unit through the fixture
 * and saves completions with SaveFuncStudyComplete. It then compares the analyzer's JSON, either
 * as whole text or member by member. Unit summaries are taken from the content manager itself, so
 * the expected text follows whatever it reports.
 */
#include "app/records/tests/RecordsFixture.h"

#include "app/records/uOrnStudyAnalyzer.h"

namespace records_test {
namespace {

using CompletenessTest = RecordsTest;

// Renders the content manager's own summary for a unit as JSON text, to splice into the expected
// output.
std::string SummaryText(TDataManager& content, int32_t bookId, int32_t unitId) {
    return JsonToText(content.GetUnitSummaryInfo(bookId, unitId)->ToJSON());
}

// The whole text is compared, so the key order must match exactly, as well as the zero counts and
// the empty group list.
TEST_F(CompletenessTest, UnitWithoutCompletionsHasZerosInIndexOrder) {
    Select(0, 0);
    const TJsonValue info = TOrnStudyAnalyzer::GetCurrentUnitCompletenessInfo(Store());
    EXPECT_EQ(JsonToText(info),
              R"({"WordCompletenessInfo":{"WordExplore":0,"WordFollowRead":0,"WordChoose":0,"WordTranslate":0},)"
              R"("PassageCompletenessInfo":{"PassageExplore":0,"SentenceFollowRead":0,"PassageRead":0,)"
              R"("PassageRecite":0},"WordListenGroupStates":[],"QuizpadCompleted":0,"UnitSummaryInfo":)" +
                  SummaryText(Content(), 1, 101) + "}");
}

TEST_F(CompletenessTest, CountsAndGroupStatesComeFromTheStoredCompletions) {
    Select(0, 1);
    // Three WordListen completions with numeric comments come back as group states in save order.
    for (const char* comment : {"2", "0", "-1"}) Records().SaveFuncStudyComplete("WordListen", comment);
    Records().SaveFuncStudyComplete("WordChoose", "");
    Records().SaveFuncStudyComplete("WordChoose", "");
    Records().SaveFuncStudyComplete("PassageRecite", "");
    Records().SaveFuncStudyComplete("Quizpad", "");
    // A comment that is not a number is left out of the groups.
    Records().SaveFuncStudyComplete("WordListen", "group 4");

    // The unit is addressed by id here: book 1, unit 102 is the unit at position 1 selected above.
    const TJsonValue info = TOrnStudyAnalyzer::GetUnitCompletenessInfo(Store(), 1, 102);
    EXPECT_EQ(JsonToText(info["WordListenGroupStates"]), "[2,0,-1]");
    // Two saves of the same function count as 2.
    EXPECT_EQ(info["WordCompletenessInfo"]["WordChoose"], 2);
    EXPECT_EQ(info["PassageCompletenessInfo"]["PassageRecite"], 1);
    EXPECT_EQ(info["QuizpadCompleted"], 1);

    // The book list has one object per unit, in the book's order; only the second has completions.
    Select(0, 0);
    const TJsonValue book = TOrnStudyAnalyzer::GetBookCompletenessList(Store());
    ASSERT_EQ(book.size(), Content().GetCurrentBook()->UnitHeadList.Count());
    EXPECT_EQ(book[0]["QuizpadCompleted"], 0);
    // The second unit's entry matches, text for text, the one fetched by id.
    EXPECT_EQ(JsonToText(book[1]), JsonToText(info));
    EXPECT_EQ(JsonToText(book[2]["UnitSummaryInfo"]), SummaryText(Content(), 1, 103));
}

// Grade, publisher and book are set but no unit, so the current-unit call must let the content
// manager's EListError through.
TEST_F(CompletenessTest, WithoutASelectedUnitTheContentManagersErrorReachesTheCaller) {
    Content().SetGradeIndex(0);
    Content().SetPublisherIndex(0);
    Content().SetBookIndex(0);
    EXPECT_THROW(TOrnStudyAnalyzer::GetCurrentUnitCompletenessInfo(Store()), EListError);
    // The book's list needs no unit.
    EXPECT_EQ(TOrnStudyAnalyzer::GetBookCompletenessList(Store()).size(),
              Content().GetCurrentBook()->UnitHeadList.Count());
}

}  // namespace
}  // namespace records_test
