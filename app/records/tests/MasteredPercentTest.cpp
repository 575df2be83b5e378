/*
 * Checks TOrnStudyAnalyzer's mastery figures over a JSON list of result items. These are the
 * percentage of items counted as mastered, rounded to a whole number, and the two booleans for
 * fully and mostly mastered. The first test walks a table of counts through all three figures. The
 * second shows which Mastered values count, by pairing each kind of value with one JSON true.
 */
#include <gtest/gtest.h>

#include "app/records/uOrnStudyAnalyzer.h"

namespace {

// A result list of `total` items whose first `mastered` say JSON true, the rest JSON false.
TJsonValue Results(int mastered, int total) {
    TJsonValue list = TJsonValue::array();
    // Item i is mastered only when i < mastered.
    for (int i = 0; i < total; ++i) list.push_back({{"Id", i}, {"Mastered", i < mastered}});
    return list;
}

TEST(MasteredPercent, RoundsHalvesToEvenAndAppliesBothThresholds) {
    struct Row { int mastered, total, percent; bool fully, mostly; };
    const Row rows[] = {
        {0, 0, 0, false, false},     {1, 8, 12, false, false},    {3, 8, 38, false, false},
        {4, 5, 80, false, true},     {199, 200, 100, true, true}, {159, 200, 80, false, true},
        {157, 200, 78, false, false}, {1, 3, 33, false, false},   {2, 3, 67, false, false},
        {5, 5, 100, true, true},     {1, 200, 0, false, false},   {3, 200, 2, false, false},
    };
    for (const Row& row : rows) {
        const TJsonValue list = Results(row.mastered, row.total);
        EXPECT_EQ(TOrnStudyAnalyzer::GetMasteredPercent(list), row.percent) << row.mastered << "/" << row.total;
        EXPECT_EQ(TOrnStudyAnalyzer::IsFullyMastered(list), row.fully) << row.mastered << "/" << row.total;
        EXPECT_EQ(TOrnStudyAnalyzer::IsMostlyMastered(list), row.mostly) << row.mastered << "/" << row.total;
    }
}

TEST(MasteredPercent, CountsTrueAndTheExactTextTrueOnly) {
    struct Row { const char* name; TJsonValue item; bool counts; };
    const Row rows[] = {
        {"json true", {{"Mastered", true}}, true},
        {"text true", {{"Mastered", "true"}}, true},
        {"text True", {{"Mastered", "True"}}, false},
        {"json false", {{"Mastered", false}}, false},
        {"text false", {{"Mastered", "false"}}, false},
        {"number 1", {{"Mastered", 1}}, false},
        {"null", {{"Mastered", nullptr}}, false},
        {"no member", {{"Id", 3}}, false},
        {"not an object", TJsonValue::array({true}), false},
        {"plain string", "true", false},
    };
    for (const Row& row : rows) {
        // One item of the kind beside one JSON true: 100 when it counts, 50 when it does not.
        TJsonValue list = TJsonValue::array({row.item, {{"Mastered", true}}});
        EXPECT_EQ(TOrnStudyAnalyzer::GetMasteredPercent(list), row.counts ? 100 : 50) << row.name;
    }
    // A bare object rather than an array gives 0, even with a true Mastered member.
    EXPECT_EQ(TOrnStudyAnalyzer::GetMasteredPercent(TJsonValue::object({{"Mastered", true}})), 0);
}

}  // namespace
