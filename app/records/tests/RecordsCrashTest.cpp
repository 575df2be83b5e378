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

// The text every record of a unit gets in one pass of one round.
std::string Tag(int round, int pass) { return "round " + std::to_string(round) + " pass " + std::to_string(pass); }

// The child's saves in order: each pass goes over the units starting at `round`, saving the word,
// passage and question records of each unit in that order.
struct SaveStep {
    int unit;   // position in the book
    int table;  // 0 words, 1 passages, 2 questions
    int pass;
};
SaveStep StepOf(int round, int save) {
    const int perPass = 3 * kUnits;
    return {(round + (save % perPass) / 3) % kUnits, save % 3, save / perPass};
}

// The child: saves until it is killed. Writes one byte to `progressFd` when it is ready to save
// and one after each save, so the parent can time its kill by progress, not by clock, and knows
// afterwards which saves had returned.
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
        for (int save = 0;; ++save) {
            const SaveStep step = StepOf(round, save);
            const std::string tag = Tag(round, step.pass);
            if (step.table == 0) {
                content.SetUnitIndex(step.unit);
                for (int i = 0; i < records.WordStudyList->Count(); ++i) {
                    records.WordStudyList->Items(i)->Browse = tag;
                    records.WordStudyList->Items(i)->Reserve1 = tag;
                }
                records.SaveWordStudyRecord();
            } else if (step.table == 1) {
                for (int i = 0; i < records.PassageStudyList->Count(); ++i) {
                    records.PassageStudyList->Items(i)->SetReadaloudScore(static_cast<float>(step.pass));
                    records.PassageStudyList->Items(i)->Reserve1 = tag;
                }
                records.SavePassageStudyRecord();
            } else {
                for (int i = 0; i < records.QuestionStudyList->Count(); ++i)
                    records.QuestionStudyList->Items(i)->Answer = tag;
                records.SaveQuestionRecord();
            }
            if (::write(progressFd, &tick, 1) != 1) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

TEST_F(RecordsCrashTest, KilledSavesLeaveEachUnitWholeAndTheDatabaseSound) {
    // The child must not share the parent's open log file.
    CloseLog();

    // Per unit and table: the records a save writes, and what the database held after the last round.
    struct Stored {
        const char* table;
        const char* tagColumn;  // the save's tag
        const char* allFields;  // every field the save wrote
        int records = 0;
        std::string tag;  // empty: no rows
    };
    std::vector<std::vector<Stored>> units(kUnits);
    std::vector<int32_t> unitIds;
    Select(0, 0);
    for (int unit = 0; unit < kUnits; ++unit) {
        Content().SetUnitIndex(unit);
        unitIds.push_back(Content().CurrentUnit->UnitHead->Id);
        units[unit] = {{"Word", "Browse", "Browse || '/' || Reserve1", Records().WordStudyList->Count(), {}},
                       {"Passage", "Reserve1", "Reserve1 || '/' || ReadaloudLastScore",
                        Records().PassageStudyList->Count(), {}},
                       {"Question", "Answer", "Answer", Records().QuestionStudyList->Count(), {}}};
    }
    store_.reset();

    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> savesDone(0, 5);
    std::uniform_real_distribution<double> partOfASave(0, 1);
    // Mean time from one save's end to the next one's end, measured as the rounds go.
    double tickSeconds = 0.002;
    double tickTotal = 0;
    int tickCount = 0;
    int savesReturned = 0;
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
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own, status " << status;
        ASSERT_TRUE(running) << "the child did not get ready";
        // Every byte the child wrote: the saves that had returned before the kill.
        int returned = saves;
        while (::read(progress[0], &byte, 1) == 1) ++returned;
        ::close(progress[0]);
        savesReturned += returned;
        // A journal left behind means the kill came inside a write transaction.
        std::error_code ec;
        if (fs::file_size(StudyRecordDb() + "-journal", ec) > 0 && !ec) ++killedInsideTransaction;

        // What each unit must hold now: the last returned save's rows, or those of the save the
        // kill interrupted (its commit may have landed before its byte was written).
        for (int save = 0; save < returned; ++save) {
            const SaveStep step = StepOf(round, save);
            units[step.unit][step.table].tag = Tag(round, step.pass);
        }
        const SaveStep interrupted = StepOf(round, returned);

        EXPECT_EQ(Scalar("PRAGMA integrity_check"), "ok");
        for (int unit = 0; unit < kUnits; ++unit) {
            const std::string where = "BookId = 1 and UnitId = " + std::to_string(unitIds[unit]);
            for (int table = 0; table < 3; ++table) {
                Stored& expected = units[unit][table];
                SCOPED_TRACE(std::string(expected.table) + " of unit " + std::to_string(unitIds[unit]));
                // All rows of the unit come from one save ...
                EXPECT_LE(std::stoll(Scalar(std::string("select count(distinct ") + expected.allFields + ") from " +
                                            expected.table + " where " + where)),
                          1);
                // ... the previous one or the interrupted one.
                const std::string tag = Scalar(std::string("select ") + expected.tagColumn + " from " +
                                               expected.table + " where " + where + " limit 1");
                const bool isInterrupted = interrupted.unit == unit && interrupted.table == table &&
                                           tag == Tag(round, interrupted.pass);
                EXPECT_TRUE(tag == expected.tag || isInterrupted) << "holds \"" << tag << "\", expected \""
                                                                  << expected.tag << "\"";
                // ... with one row per record, or none before the first save.
                EXPECT_EQ(Count(expected.table, where), tag.empty() ? 0 : expected.records);
                expected.tag = tag;
            }
        }
    }
    // The saves did reach the database.
    EXPECT_GT(savesReturned, 0);
    std::printf("killed inside a write transaction in %d of %d rounds, %d saves returned\n", killedInsideTransaction,
                kRounds, savesReturned);
}

}  // namespace
}  // namespace records_test
