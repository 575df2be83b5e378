// The model across a library boundary: a library built apart, knowing only the model
// interface, reaches the right operations by slot and gets its out-texts replaced.
#include <dlfcn.h>

#include <cstring>

#include "app/model/tests/ModelFixture.h"
#include "app/model/tests/probe/ModelProbe.h"

namespace model_test {
namespace {

// The slot a pointer to a virtual operation names (Itanium C++ ABI: 1 + the byte offset in
// the table of virtual operations).
template <class Operation>
std::ptrdiff_t SlotOf(Operation operation) {
    // On the Itanium ABI a pointer to a member function is two words: the pointer or 1 + table
    // offset, then the this-adjustment.
    static_assert(sizeof(operation) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &operation, sizeof words);
    // For example, on 64-bit, slot 3 gives words[0] = 1 + 24 = 25, and (25 - 1) / 8 = 3.
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// The entries are listed in slot order, so each one's slot must equal its position in the array.
TEST(ModelInterfaceTest, EveryOperationHoldsItsSlot) {
    using B = TGxModelBase;
    const std::pair<const char*, std::ptrdiff_t> slots[] = {
        {"GetSharedObject", SlotOf(&B::GetSharedObject)},
        {"LogError", SlotOf(&B::LogError)},
        {"LogWarning", SlotOf(&B::LogWarning)},
        {"LogInfo", SlotOf(&B::LogInfo)},
        {"LogVerbose", SlotOf(&B::LogVerbose)},
        {"AddScore", SlotOf(&B::AddScore)},
        {"AdjustScore", SlotOf(&B::AdjustScore)},
        {"AdjustScore5", SlotOf(&B::AdjustScore5)},
        {"SelectGrade", SlotOf(&B::SelectGrade)},
        {"SelectPublisher", SlotOf(&B::SelectPublisher)},
        {"SelectBook", SlotOf(&B::SelectBook)},
        {"SelectUnit", SlotOf(&B::SelectUnit)},
        {"GetCourseSelectContent", SlotOf(&B::GetCourseSelectContent)},
        {"LoadStudyProgress", SlotOf(&B::LoadStudyProgress)},
        {"GetWordContent", SlotOf(&B::GetWordContent)},
        {"GenerateWordPaper", SlotOf(&B::GenerateWordPaper)},
        {"GetWordListenContent", SlotOf(&B::GetWordListenContent)},
        {"SaveWordStudyResult", SlotOf(&B::SaveWordStudyResult)},
        {"SaveWordExploreResult", SlotOf(&B::SaveWordExploreResult)},
        {"SaveWordListenResult", SlotOf(&B::SaveWordListenResult)},
        {"GetReadPassageContent", SlotOf(&B::GetReadPassageContent)},
        {"GetPassageScriptText", SlotOf(&B::GetPassageScriptText)},
        {"SavePassageStudyResult", SlotOf(&B::SavePassageStudyResult)},
        {"SavePassageStudyCompleteness", SlotOf(&B::SavePassageStudyCompleteness)},
        {"GetQuestions", SlotOf(&B::GetQuestions)},
        {"SaveQuestionStudyResult", SlotOf(&B::SaveQuestionStudyResult)},
        {"GetCoursePreviewContent", SlotOf(&B::GetCoursePreviewContent)},
        {"GetOrnShopContent", SlotOf(&B::GetOrnShopContent)},
        {"SaveCharacterSettings", SlotOf(&B::SaveCharacterSettings)},
        {"GetUnitReportContent", SlotOf(&B::GetUnitReportContent)},
        {"GetKnowledgeContent", SlotOf(&B::GetKnowledgeContent)},
        {"GetWordCompleteness", SlotOf(&B::GetWordCompleteness)},
        {"GetPassageContent", SlotOf(&B::GetPassageContent)},
        {"SetCurrentPassageIndex", SlotOf(&B::SetCurrentPassageIndex)},
        {"GetWordStudyRecords", SlotOf(&B::GetWordStudyRecords)},
        {"Reserved35", SlotOf(&B::Reserved35)},
        {"GetRecordPath", SlotOf(&B::GetRecordPath)},
        {"GetPassageContentFile", SlotOf(&B::GetPassageContentFile)},
        {"GetPassageScriptFile", SlotOf(&B::GetPassageScriptFile)},
        {"SetLastRecVolume", SlotOf(&B::SetLastRecVolume)},
    };
    // 40 is the number of entries above.
    for (std::ptrdiff_t position = 0; position < 40; ++position)
        EXPECT_EQ(slots[position].second, position) << slots[position].first;
    // One pointer in size: the table pointer and no data members.
    EXPECT_EQ(sizeof(TGxModelBase), sizeof(void*)) << "no fields, one table";
}

class ModelBoundaryTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps
        // the probe's symbols out of the global scope.
        library_ = dlopen(TALVIC_MODEL_PROBE_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        probe_ = reinterpret_cast<TProbeModel>(dlsym(library_, "ProbeModel"));
        ASSERT_NE(probe_, nullptr);
    }
    void TearDown() override {
        // The library is unloaded before the fixture tears down its model.
        if (library_) dlclose(library_);
        ModelTest::TearDown();
    }

    void* library_ = nullptr;
    TProbeModel probe_ = nullptr;
};

TEST_F(ModelBoundaryTest, ALibraryBuiltApartReachesTheLastSlotsAndGetsItsTextsReplaced) {
    AddLearner();
    AddEmptyUnit();
    Start();
    Model().SelectUnit(301);
    TModelProbeReport report;
    // The probe calls the model's operations through the interface, passing 77 as the recording
    // volume.
    probe_(&Model(), 77, &report);
    std::string expected;
    // The expected path comes from a direct call, so the two routes must agree.
    Model().GetRecordPath(expected);
    EXPECT_EQ(report.RecordPath, expected);
    EXPECT_EQ(report.RecordPath, root_.string() + "/studyrecord/G8A_QH/Unit1");
    EXPECT_EQ(report.ContentFile, root_.string() + "/textbook/G8A_QH/Unit1/G8A_QH_U1_P1.json");
    EXPECT_EQ(report.ScriptFile, root_.string() + "/textbook/G8A_QH/Unit1/G8A_QH_U1_P1.txt");
    // Index 0 is the window's speech object, 1 is the store, and 2 is unknown, which gives null.
    EXPECT_EQ(report.SharedObjects[0], &Window().Speech);
    EXPECT_EQ(report.SharedObjects[1], &Store());
    EXPECT_EQ(report.SharedObjects[2], nullptr);
    EXPECT_EQ(Scalar("select Value from Dictionary where Key = 'LastRecVolume'"), "77");

    // In a unit without records or passages every text comes back empty, not as it was.
    Model().SelectGrade(1);  // book 1
    Model().SelectUnit(104);
    // The report still holds the texts from the first call, so empty results show they were
    // replaced and not left as they were.
    probe_(&Model(), 0, &report);
    EXPECT_EQ(report.RecordPath, "");
    EXPECT_EQ(report.ContentFile, "");
    EXPECT_EQ(report.ScriptFile, "");
    // The volume passed as 0 is stored as "0".
    EXPECT_EQ(Store().GetDictionary("LastRecVolume"), "0");
}

}  // namespace
}  // namespace model_test
