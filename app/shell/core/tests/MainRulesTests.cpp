/*
 * Checks the main window's pure rules: centring the panel, toolbar state, volume colour and stored
 * settings, the key filter, fixed places and paths, and the rank movie's variables. Each table row
 * carries its expected values, so a changed rule fails by name.
 */
#include <gtest/gtest.h>

#include "app/shell/core/uMainRules.h"

TEST(MainRules, FitScreenCentresThePanel) {
    // The panel is 1025 by 768. Left is (width - 1025) / 2 and top is (height - 768) / 2, cut
    // toward zero: 1920 gives 895 / 2 = 447, 800 gives -112 and 1023 gives -1.
    const struct {
        int width, height;
        int left, top;
    } rows[] = {
        {1024, 768, 0, 0},      // -0.5 cut toward zero
        {800, 600, -112, -84},  // smaller than the panel
        {1023, 767, -1, 0},
        {1280, 1024, 127, 128},
        {1920, 1080, 447, 156},
    };
    for (const auto& row : rows) {
        const TScreenFit fit = FitScreen(row.width, row.height);
        EXPECT_EQ(fit.Window, (TRect{0, 0, row.width, row.height}));
        EXPECT_EQ(fit.PanelAll, (TRect{row.left, row.top, 1025, 768})) << row.width << "x" << row.height;
        EXPECT_EQ(fit.BackgroundLeft, 1);
        EXPECT_EQ(fit.ContainerWidth, 1022);
    }
}

TEST(MainRules, ToolbarFollowsModeAndPassages) {
    // With the first argument false every part is off; otherwise only the third part follows the
    // second argument.
    EXPECT_EQ(ToolbarState(true, true), (TToolbarState{true, true, true, true, false}));
    EXPECT_EQ(ToolbarState(true, false), (TToolbarState{true, true, false, true, false}));
    EXPECT_EQ(ToolbarState(false, true), (TToolbarState{}));
    const struct {
        const char* params;
        bool enables;
    } rows[] = {{"mt=_home", true},        {"a=1,mt=_home", true}, {"MT=_home", true}, {"mt=_usual", false},
                {"mt=_init0", false},      {"", false},            {"mt=_home2", false}, {"x=mt=_home", false}};
    // mt=_home counts only as a whole comma-separated item, with the key in any case.
    for (const auto& row : rows) EXPECT_EQ(EnablesToolbar(row.params), row.enables) << row.params;
}

TEST(MainRules, VolumeAndStoredSettings) {
    // The colour changes above 70. The stored volume must be a whole number, and empty,
    // non-numeric or fractional text gives 0.
    EXPECT_EQ(VolumeBarColor(0), VolumeQuietColor);
    EXPECT_EQ(VolumeBarColor(70), VolumeQuietColor);
    EXPECT_EQ(VolumeBarColor(71), VolumeLoudColor);
    EXPECT_EQ(StoredRecordVolume("35"), 35);
    EXPECT_EQ(StoredRecordVolume(""), 0);
    EXPECT_EQ(StoredRecordVolume("abc"), 0);
    EXPECT_EQ(StoredRecordVolume("3.5"), 0);
    EXPECT_EQ(AppMessageParam("1"), 1);
    EXPECT_EQ(AppMessageParam("0\n"), 0);
    EXPECT_EQ(AppMessageParam("quit"), std::nullopt);
}

TEST(MainRules, KeyFilterDropsCopyKeysWhileCtrlIsDown) {
    TKeyFilter filter;
    // Without Ctrl only F5 is dropped; while Ctrl is down, A, C, V, X and R are dropped too.
    EXPECT_FALSE(filter.KeyDown(TFilterKey::C).Drop);
    EXPECT_TRUE(filter.KeyDown(TFilterKey::F5).Drop);
    EXPECT_FALSE(filter.KeyDown(TFilterKey::Ctrl).Drop);
    for (TFilterKey key : {TFilterKey::A, TFilterKey::C, TFilterKey::V, TFilterKey::X, TFilterKey::R})
        EXPECT_TRUE(filter.KeyDown(key).Drop);
    EXPECT_FALSE(filter.KeyDown(TFilterKey::Other).Drop);
    EXPECT_FALSE(filter.KeyUp(TFilterKey::Ctrl).Drop);
    EXPECT_FALSE(filter.KeyDown(TFilterKey::C).Drop);

    // Ctrl released while another program had the focus: the letters stay dropped until Ctrl
    // goes down and up here again.
    filter.KeyDown(TFilterKey::Ctrl);
    EXPECT_TRUE(filter.KeyDown(TFilterKey::V).Drop);
    EXPECT_TRUE(filter.KeyDown(TFilterKey::V).Drop);
    filter.KeyDown(TFilterKey::Ctrl);
    filter.KeyUp(TFilterKey::Ctrl);
    EXPECT_FALSE(filter.KeyDown(TFilterKey::V).Drop);

    // F1 opens help on release only and is not dropped.
    const TKeyVerdict f1 = filter.KeyUp(TFilterKey::F1);
    EXPECT_FALSE(f1.Drop);
    EXPECT_TRUE(f1.OpenHelp);
    EXPECT_FALSE(filter.KeyDown(TFilterKey::F1).Drop);
    EXPECT_FALSE(filter.KeyDown(TFilterKey::F1).OpenHelp);
}

TEST(MainRules, PlacesAndPaths) {
    EXPECT_EQ(RankMoviePlace(), (TRect{572, 48, 402, 42}));
    EXPECT_EQ(FindControlPlace("pnlContainer")->Place, (TRect{2, 93, 1020, 650}));
    EXPECT_EQ(FindControlPlace("nothing"), nullptr);
    EXPECT_EQ(HelpFilePath("/opt/talvic"), "/opt/talvic/help/Talvic.chm");
    // The path is joined as given, and the '..' is left unresolved.
    EXPECT_EQ(RankMoviePath("/opt/talvic/bin"), "/opt/talvic/bin/../modules/Rank/Rank.swf");
}

TEST(MainRules, RankInformationKeepsItsTextInTheMoviesVariables) {
    // Only &, + and % are escaped; '=', blanks and Chinese pass through unchanged.
    const struct {
        const char* info;
        const char* vars;
    } rows[] = {
        {R"({"TotalScore":5,"Name":"小明 = A"})", R"(rankinfo={"TotalScore":5,"Name":"小明 = A"})"},
        {R"({"Name":"Tom & Jerry+1 100%"})", R"(rankinfo={"Name":"Tom %26 Jerry%2B1 100%25"})"},
        {"", "rankinfo="},
    };
    for (const auto& row : rows) EXPECT_EQ(RankFlashVars(row.info), row.vars) << row.info;
}
