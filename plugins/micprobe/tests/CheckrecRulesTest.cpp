/*
 * Table-driven checks of the device test's pure rules: the recording length taken from a sample's
 * length, the energy notice and the meter cover height derived from it, and how a check result and
 * its detail are packed into one notice and read back.
 */
#include <gtest/gtest.h>

#include "plugins/micprobe/uCheckrecRules.h"

TEST(CheckrecRules, RecordingIsOneSecondShorterThanTheSampleAndAtMostEight) {
    const struct {
        int32_t sample, record;
    } rows[] = {{0, -1}, {3, 2}, {5, 4}, {8, 7}, {9, 8}, {10, 8}, {60, 8}};
    for (const auto& r : rows) EXPECT_EQ(RecordSecondsFor(r.sample), r.record) << r.sample << " s";
}

// Energy 9 gives 50 - 9/2 = 46 by integer division, so the cover is 138 pixels. Energy 120 gives
// -10, and the cover is held at 0.
TEST(CheckrecRules, LouderEnergyShrinksTheMetersCover) {
    const struct {
        int32_t energy;
        intptr_t notice;
        int cover;
    } rows[] = {{0, 50, 150}, {7, 50, 150}, {8, 46, 138}, {9, 46, 138}, {51, 25, 75}, {100, 0, 0}, {120, -10, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(EnergyNotice(r.energy), r.notice) << "energy " << r.energy;
        EXPECT_EQ(CoverHeight(EnergyNotice(r.energy)), r.cover) << "energy " << r.energy;
    }
}

// The result travels in the high half, the detail's low 16 bits in the low half.
TEST(CheckrecRules, CheckNoticeKeepsTheResultApartFromTheDetail) {
    // Detail -4500 keeps only its low 16 bits, 0xEE6C. Detail 0x12345 loses its 0x10000 bit, so it
    // never spills into the result half.
    const struct {
        int32_t result, detail;
        intptr_t notice;
    } rows[] = {{0, 0, 0}, {1, 0, 0x10000}, {0, -4500, 0xEE6C}, {1, 0x12345, 0x12345}, {1, -1, 0x1FFFF}};
    for (const auto& r : rows) {
        EXPECT_EQ(CheckedNotice(r.result, r.detail), r.notice);
        EXPECT_EQ(CheckedResult(CheckedNotice(r.result, r.detail)), r.result);
    }
    // The 0x80 bit lies above the 7-bit mask, so it is dropped and only the kind remains.
    EXPECT_EQ(NoticeKind(0x80 | snRecordChecked), snRecordChecked);  // only the low 7 bits count
}
