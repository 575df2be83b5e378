#pragma once
// The model as every module library sees it: 40 operations in a fixed slot order, called by
// position from separately built libraries. Never insert, remove or move an operation;
// slot 35 stays occupied although it does nothing.
//
// Types across the boundary (all libraries of the process share one C++ runtime and heap):
// - integer int32_t, byte uint8_t, single float;
// - narrow text std::string (UTF-8): an in-text by const reference; an out-text by non-const
//   reference, which the host assigns in every call (empty when it has nothing to give);
//   the caller owns the text afterwards;
// - JSON: a document as narrow text, in the JSON text form of platform/json;
// - format and arguments: as the logger takes them, a run of TVarRec (uGxPluginContract.h:
//   pointer to the first value) and the index of the last one (-1 for none);
// - object: a pointer to a host object that the caller uses in place and never frees.
// The host's one implementation lives until the program ends; a library keeps the pointer
// it received and never deletes it (hence the protected, non-virtual destructor: it keeps
// the table at exactly 40 slots).
#include <cstdint>
#include <string>

struct TVarRec;

class TGxModelBase {
public:
    // 0: the speech manager (TSpeechMgr*); 1: the global resource store (TGlobalResource*); else nullptr.
    virtual void* GetSharedObject(uint8_t Kind) = 0;
    // 1-4: a line through the host's logger at levels ERR, WAN, INF, VBS.
    virtual void LogError(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) = 0;
    virtual void LogWarning(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) = 0;
    virtual void LogInfo(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) = 0;
    virtual void LogVerbose(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) = 0;
    // 5: adds points to the learner's character, saves it and tells the rank movie.
    virtual void AddScore(int32_t Points) = 0;
    // 6, 7: calibrated 100-point (at most 98) and five-point (at most 4.9) scores.
    virtual int32_t AdjustScore(int32_t Score) = 0;
    virtual float AdjustScore5(float Score) = 0;
    // 8-11: course selection by Id.
    virtual void SelectGrade(int32_t GradeId) = 0;
    virtual void SelectPublisher(int32_t PublisherId) = 0;
    virtual void SelectBook(int32_t BookId) = 0;
    virtual void SelectUnit(int32_t UnitId) = 0;
    // 12
    virtual void GetCourseSelectContent(std::string& Json) = 0;
    // 13: restores the stored grade, publisher, book and unit; the rank movie shows its book's points.
    virtual void LoadStudyProgress() = 0;
    // 14-19: words.
    virtual void GetWordContent(std::string& Json) = 0;
    virtual void GenerateWordPaper(int32_t WordId, std::string& Paper) = 0;
    virtual void GetWordListenContent(std::string& Json) = 0;
    virtual void SaveWordStudyResult(const std::string& Json, uint8_t Module) = 0;
    virtual void SaveWordExploreResult(const std::string& Json) = 0;
    virtual void SaveWordListenResult(const std::string& Json) = 0;
    // 20-25: passages and questions.
    virtual void GetReadPassageContent(std::string& Json) = 0;
    virtual void GetPassageScriptText(std::string& Text) = 0;
    virtual void SavePassageStudyResult(const std::string& Json) = 0;
    virtual void SavePassageStudyCompleteness(const std::string& Json, uint8_t Module) = 0;
    virtual void GetQuestions(std::string& Json) = 0;
    virtual void SaveQuestionStudyResult(const std::string& Json, uint8_t Module) = 0;
    // 26-29: preview, shop, character settings, report.
    virtual void GetCoursePreviewContent(std::string& Json) = 0;
    virtual void GetOrnShopContent(std::string& Json) = 0;
    virtual void SaveCharacterSettings(const std::string& Json) = 0;
    virtual void GetUnitReportContent(std::string& Json) = 0;
    // 30-34
    virtual void GetKnowledgeContent(std::string& Json) = 0;
    virtual void GetWordCompleteness(std::string& Json) = 0;
    virtual void GetPassageContent(std::string& Json) = 0;
    virtual void SetCurrentPassageIndex(int32_t Index) = 0;
    virtual void GetWordStudyRecords(std::string& Json) = 0;
    // 35: holds its place; does nothing.
    virtual void Reserved35() = 0;
    // 36-39
    virtual void GetRecordPath(std::string& Path) = 0;
    virtual void GetPassageContentFile(std::string& Path) = 0;
    virtual void GetPassageScriptFile(std::string& Path) = 0;
    virtual void SetLastRecVolume(int32_t Volume) = 0;

protected:
    TGxModelBase() = default;
    ~TGxModelBase() = default;
    TGxModelBase(const TGxModelBase&) = delete;
    TGxModelBase& operator=(const TGxModelBase&) = delete;
};
