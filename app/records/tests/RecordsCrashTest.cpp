// A learner's saves killed at random moments: the database stays sound and every unit holds
// either the rows of its previous save or those of its new one, never a mix.
#include "app/records/tests/RecordsFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace records_test {
namespace {

constexpr int kRounds = 30;
constexpr int kUnits = 3;

using RecordsCrashTest = RecordsTest;

// The child: saves every unit of the first book over and over, each pass with a new tag in
// every record, until it is killed. Writes one byte to `progressFd` when it is ready to save
// and one after each save, so the parent can time its kill by progress, not by clock.
[[noreturn]] void SaveUntilKilled(TDirectoryStruct& layout, int round, int progressFd) {
    try {
        TGlobalResource store(layout);
        TDataManager& content = *store.DataManager;
        TStudyRecordManager& records = *store.StudyRecordManager;
        content.SetGradeIndex(0);
        content.SetPublisherIndex(0);
        content.SetBookIndex(0);
        const char tick = 1;
        if (::write(progressFd, &tick, 1) != 1) ::_exit(3);
        for (int pass = 0;; ++pass) {
            // Each round starts at another unit, so that every unit sees its first save killed.
            for (int step = 0; step < kUnits; ++step) {
                content.SetUnitIndex((round + step) % kUnits);
                const std::string tag = "round " + std::to_string(round) + " pass " + std::to_string(pass);
                for (int i = 0; i < records.WordStudyList->Count(); ++i) {
                    records.WordStudyList->Items(i)->Browse = tag;
                    records.WordStudyList->Items(i)->Reserve1 = tag;
                }
                for (int i = 0; i < records.PassageStudyList->Count(); ++i) {
                    records.PassageStudyList->Items(i)->SetReadaloudScore(static_cast<float>(pass));
                    records.PassageStudyList->Items(i)->Reserve1 = tag;
                }
                for (int i = 0; i < records.QuestionStudyList->Count(); ++i)
                    records.QuestionStudyList->Items(i)->Answer = tag;
                records.SaveWordStudyRecord();
                if (::write(progressFd, &tick, 1) != 1) ::_exit(3);
                records.SavePassageStudyRecord();
                if (::write(progressFd, &tick, 1) != 1) ::_exit(3);
                records.SaveQuestionRecord();
                if (::write(progressFd, &tick, 1) != 1) ::_exit(3);
            }
        }
    } catch (...) {
        ::_exit(2);
    }
}

TEST_F(RecordsCrashTest, KilledSavesLeaveEachUnitWholeAndTheDatabaseSound) {
    // The child must not share the parent's open log file.
    CloseLog();

    // Records per unit and table, from the content itself.
    struct UnitCounts { int32_t unitId; int words, passages, questions; };
    std::vector<UnitCounts> units;
    Select(0, 0);
    for (int unit = 0; unit < kUnits; ++unit) {
        Content().SetUnitIndex(unit);
        units.push_back({Content().CurrentUnit->UnitHead->Id, Records().WordStudyList->Count(),
                         Records().PassageStudyList->Count(), Records().QuestionStudyList->Count()});
    }
    store_.reset();

    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> savesDone(0, 5);
    std::uniform_real_distribution<double> partOfASave(0, 1);
    // Mean time from one save's end to the next one's, measured as the rounds go.
    double tickSeconds = 0.002;
    double tickTotal = 0;
    int tickCount = 0;
    int roundsWithRows = 0;
    int killedInsideTransaction = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            SaveUntilKilled(*layout_, round, progress[1]);
        }
        ::close(progress[1]);
        // Wait until the child is ready and has made a random number of saves, then kill it at a
        // random moment of the next one.
        char byte = 0;
        bool running = ::read(progress[0], &byte, 1) == 1;
        const auto start = std::chrono::steady_clock::now();
        const int saves = savesDone(random);
        for (int i = 0; running && i < saves; ++i) running = ::read(progress[0], &byte, 1) == 1;
        if (running && saves > 0) {
            tickTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            tickCount += saves;
            tickSeconds = tickTotal / tickCount;
        }
        if (running) std::this_thread::sleep_for(std::chrono::duration<double>(tickSeconds * partOfASave(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own, status " << status;
        // A journal left behind means the kill came inside a write transaction.
        std::error_code ec;
        if (fs::file_size(StudyRecordDb() + "-journal", ec) > 0 && !ec) ++killedInsideTransaction;

        EXPECT_EQ(Scalar("PRAGMA integrity_check"), "ok");
        for (const UnitCounts& u : units) {
            SCOPED_TRACE("unit " + std::to_string(u.unitId));
            const std::string where = "BookId = 1 and UnitId = " + std::to_string(u.unitId);
            const struct { const char* table; const char* column; int records; } checks[] = {
                {"Word", "Browse || '/' || Reserve1", u.words},
                {"Passage", "Reserve1 || '/' || ReadaloudLastScore", u.passages},
                {"Question", "Answer", u.questions},
            };
            for (const auto& check : checks) {
                const int64_t rows = Count(check.table, where);
                // Nothing saved yet, or exactly one row per record.
                EXPECT_TRUE(rows == 0 || rows == check.records) << check.table << " rows " << rows;
                // All rows of the unit come from one save.
                EXPECT_LE(std::stoll(Scalar(std::string("select count(distinct ") + check.column + ") from " +
                                            check.table + " where " + where)),
                          1)
                    << check.table;
                if (rows > 0 && std::string(check.table) == "Word") ++roundsWithRows;
            }
        }
    }
    // The saves did reach the database.
    EXPECT_GT(roundsWithRows, 0);
    RecordProperty("KilledInsideTransaction", killedInsideTransaction);
    std::printf("killed inside a write transaction in %d of %d rounds\n", killedInsideTransaction, kRounds);
}

}  // namespace
}  // namespace records_test
