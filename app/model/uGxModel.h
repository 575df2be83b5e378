#pragma once
// The main program's model: the one object through which every module reaches the selected
// course and hands back its results. Modules see it as TGxModelBase; the program has one
// instance (GxModel). User-interface thread only; it takes no lock.
//
// Choices where the behaviour was open:
// - Documents that a module hands in are read leniently but never guessed at: an integer key
//   counts only when it is a JSON number within the integer range (a fraction is rounded to
//   the nearest integer, halves to even); a missing key or one of another kind counts as 0,
//   except an item's "Id" or "Mastered", whose item is then skipped, "Count", without which no
//   word-explore completion is recorded, and "GroupIndex", without which (or when it is
//   negative: "-1" marks all groups) no listening completion is recorded.
// - "Mastered" is stored as text: a JSON string unchanged, true and false as "True" and
//   "False", a number in its JSON form; null, an array or an object skips the item.
// - A "ResultDetail" that is not an array is ignored (logged), and so is an item that is not
//   an object: a module's mistake never leaves half-changed records behind.
// - A study function number above 9 names no study function: the save operations that take
//   one log it and change nothing (no score, no record, no completion).
// - "SaveCharacterSettings" keeps the nickname or gender when the document lacks it or gives
//   it as anything but a text, and the character when "CharacterId" is missing or not an
//   integer; a document that is not a JSON object changes nothing.
// - A word Id that is not in the current unit gives an empty evaluation script text.
// - A character Id that the theme does not list gives "VirtualCharacter" as an empty object.
// - With no passage at the current position, the content file, script file and script text
//   are empty, and no passage score is set. An unreadable script file gives an empty text and
//   an error line.
// - A five-point score that is not a number is returned unchanged.
// - Passage and report scores are written in the shortest decimal form of the single they
//   are held in (82.5, not 82.5000000001...).
#include <cstdint>
#include <string>

#include "platform/json/JsonText.h"
#include "shared/model/uGxModelBase.h"

class TGlobalResource;
class TSpeechMgr;

// The main window as the model sees it. The shell's main window implements it; the model
// only borrows it.
class TGxModelWindow {
public:
    // The window's speech manager (owned by the window), lent to modules.
    virtual TSpeechMgr* SpeechMgr() = 0;
    // Gives the rank movie its FlashVars "rankinfo=<RankInfo>".
    virtual void SetRankInfo(const std::string& RankInfo) = 0;
    // Invokes "addscore" on the rank movie with the points in decimal.
    virtual void AddRankScore(const std::string& Points) = 0;
    // Invokes "receivescore" on the rank movie with the rank information.
    virtual void ReceiveRankScore(const std::string& RankInfo) = 0;
    // Lets the module shown now read `Folder` (a folder handed it with its content) until the
    // next module opens. A window that shows no modules ignores it.
    virtual void GrantModuleFolder(const std::string& Folder) { (void)Folder; }

protected:
    ~TGxModelWindow() = default;
};

class TGxModel final : public TGxModelBase {
public:
    // References empty, Scale and Offset 0; the configuration file is the program's path + ".config".
    TGxModel();
    ~TGxModel();

    // Borrows the window, its speech manager and the store; reads the score calibration
    // ("sysparams\Scale", "<scale>:<offset>") from ConfigFile; sends the rank information.
    void Init(TGxModelWindow* Window, TGlobalResource* Resource);
    // Does nothing; true. The navigation controller calls it when it starts.
    bool BeforeStart();
    // The rank information, logged and handed to the window as the rank movie's FlashVars.
    void SendRankInfo();
    // The rank information, logged and handed to the window for "receivescore".
    void SendRankScore();
    // {"Score2Add": -1, "TotalScore", "RankList", "VirtualCharactersList"}.
    TJsonValue RankInfo() const;

    void* GetSharedObject(uint8_t Kind) override;
    void LogError(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) override;
    void LogWarning(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) override;
    void LogInfo(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) override;
    void LogVerbose(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) override;
    void AddScore(int32_t Points) override;
    int32_t AdjustScore(int32_t Score) override;
    float AdjustScore5(float Score) override;
    void SelectGrade(int32_t GradeId) override;
    void SelectPublisher(int32_t PublisherId) override;
    void SelectBook(int32_t BookId) override;
    void SelectUnit(int32_t UnitId) override;
    void GetCourseSelectContent(std::string& Json) override;
    void LoadStudyProgress() override;
    void GetWordContent(std::string& Json) override;
    void GenerateWordPaper(int32_t WordId, std::string& Paper) override;
    void GetWordListenContent(std::string& Json) override;
    void SaveWordStudyResult(const std::string& Json, uint8_t Module) override;
    void SaveWordExploreResult(const std::string& Json) override;
    void SaveWordListenResult(const std::string& Json) override;
    void GetReadPassageContent(std::string& Json) override;
    void GetPassageScriptText(std::string& Text) override;
    void SavePassageStudyResult(const std::string& Json) override;
    void SavePassageStudyCompleteness(const std::string& Json, uint8_t Module) override;
    void GetQuestions(std::string& Json) override;
    void SaveQuestionStudyResult(const std::string& Json, uint8_t Module) override;
    void GetCoursePreviewContent(std::string& Json) override;
    void GetOrnShopContent(std::string& Json) override;
    void SaveCharacterSettings(const std::string& Json) override;
    void GetUnitReportContent(std::string& Json) override;
    void GetKnowledgeContent(std::string& Json) override;
    void GetWordCompleteness(std::string& Json) override;
    void GetPassageContent(std::string& Json) override;
    void SetCurrentPassageIndex(int32_t Index) override;
    void GetWordStudyRecords(std::string& Json) override;
    void Reserved35() override;
    void GetRecordPath(std::string& Path) override;
    void GetPassageContentFile(std::string& Path) override;
    void GetPassageScriptFile(std::string& Path) override;
    void SetLastRecVolume(int32_t Volume) override;

    TSpeechMgr* SpeechMgr = nullptr;            // the window's; not owned
    TGlobalResource* GlobalResource = nullptr;  // not owned
    TGxModelWindow* FrmMain = nullptr;          // not owned
    float Scale = 0;                            // score multiplier, 1 from Init on
    float Offset = 0;                           // score addend
    std::string ConfigFile;                     // the program's XML configuration, read by Init

private:
    // The current passage position after a new unit: the unit's compulsory passage.
    void PointAtCompulsoryPassage();
    // The passage entries of the current unit, with or without their parsed content files.
    TJsonValue PassageEntries(bool withContent);
    // CurrentPassageIndex, or the compulsory passage while it is below 0; -1 when neither
    // names a passage of the unit.
    int PassageToServe() const;
};

// The program's one model: created when the program starts, freed when it ends; nullptr
// outside that time.
TGxModel* GxModel();
