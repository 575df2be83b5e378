// The model object, its calibration and rank information, logging, scores, the course
// selection and the stored recording volume.
#include "app/model/uGxModel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <span>

#include "app/model/uGxModelDocs.h"
#include "platform/process/Process.h"
#include "platform/variant/Variant.h"
#include "shared/foundation/uModuleLog.h"
#include "shared/foundation/uZuntXml.h"
#include "shared/foundation/zuntLogger.h"

using namespace gxmodel;

namespace {

// A calibration part as a decimal number; nullopt when it is not one.
std::optional<float> CalibrationNumber(const std::string& text) {
    // A conversion failure shows up as EVariantError and is caught here. Infinities and NaN are
    // refused too, so for example "1.5" gives 1.5f, while "abc" or "inf" give nullopt and Init
    // keeps its default.
    try {
        const double value = TVariantValue(text).AsDouble();
        if (std::isfinite(value)) return static_cast<float>(value);
    } catch (const EVariantError&) {
    }
    return std::nullopt;
}

// A module's line (its library's, or its page's or movie's through the library): bounded.
void Forward(int32_t level, const std::string& format, const TVarRec* args, int32_t argsHigh) {
    // ArgsHigh is the index of the last argument, not the count: 2 means three arguments. A
    // negative value or a null array gives an empty span.
    const size_t count = argsHigh >= 0 && args ? static_cast<size_t>(argsHigh) + 1 : 0;
    ModuleLogWrite(level, format, std::span<const TVarRec>(args, count));
}

}  // namespace

TGxModel::TGxModel() : ConfigFile(talvic::process::ProgramPath() + ".config") {}

TGxModel::~TGxModel() = default;

void TGxModel::Init(TGxModelWindow* Window, TGlobalResource* Resource) {
    FrmMain = Window;
    SpeechMgr = Window ? Window->SpeechMgr() : nullptr;
    GlobalResource = Resource;
    // Scale is set before the file is read, so a missing file, a value without a colon or a failed
    // read all leave 1. Offset changes only when a colon is found: "1.2:3" gives 1.2 and 3, and
    // "x:5" gives 1 and 5.
    Scale = 1.0f;
    try {
        TZuntXmlBase config;
        config.LoadFromFile(ConfigFile);  // a missing file reads as empty values
        const std::string value = config.GetValue("sysparams\\Scale");
        const auto colon = value.find(':');
        if (colon != std::string::npos) {
            Scale = CalibrationNumber(value.substr(0, colon)).value_or(1.0f);
            Offset = CalibrationNumber(value.substr(colon + 1)).value_or(0.0f);
        }
    } catch (const std::exception& e) {
        ::LogError("TGxModel.Init: Read Scale Error [%s]", {e.what()});
    }
    // Sent last, after GlobalResource is set, because RankInfo reads the records and the content
    // from it.
    SendRankInfo();
}

bool TGxModel::BeforeStart() { return true; }

TJsonValue TGxModel::RankInfo() const {
    TDataManager& content = Content(*GlobalResource);
    TJsonValue info = NewDocument();
    info["Score2Add"] = -1;
    info["TotalScore"] = Records(*GlobalResource).VirtualCharactersStudy->TotalScore;
    // A list that is not loaded is sent as an empty array, so the document always has all four
    // keys.
    info["RankList"] = content.VirtualTitleList ? content.VirtualTitleList->ToJSON() : TJsonValue::array();
    info["VirtualCharactersList"] =
        content.VirtualCharactersList ? content.VirtualCharactersList->ToJSON() : TJsonValue::array();
    return info;
}

void TGxModel::SendRankInfo() {
    const std::string text = JsonToText(RankInfo());
    ::LogInfo("%s", {text});
    FrmMain->SetRankInfo(text);
}

void TGxModel::SendRankScore() {
    const std::string text = JsonToText(RankInfo());
    ::LogInfo("%s", {text});
    FrmMain->ReceiveRankScore(text);
}

// Kind 0 is the speech manager and 1 the store. Any other kind, such as the 2 the probe library
// asks for, gives nullptr.
void* TGxModel::GetSharedObject(uint8_t Kind) {
    switch (Kind) {
        case 0: return SpeechMgr;
        case 1: return GlobalResource;
        default: return nullptr;
    }
}

void TGxModel::LogError(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) {
    Forward(LogLevelError, Format, Args, ArgsHigh);
}

void TGxModel::LogWarning(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) {
    Forward(LogLevelWarning, Format, Args, ArgsHigh);
}

void TGxModel::LogInfo(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) {
    Forward(LogLevelInfo, Format, Args, ArgsHigh);
}

void TGxModel::LogVerbose(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) {
    Forward(LogLevelVerbose, Format, Args, ArgsHigh);
}

void TGxModel::AddScore(int32_t Points) {
    TStudyRecordManager& records = Records(*GlobalResource);
    Content(*GlobalResource).GetCurrentUnit();  // points are a unit's: none without one
    // The points are saved before the window is told, so the window only shows what is already
    // stored.
    records.VirtualCharactersStudy->AddScore(Points);
    records.SaveVirtualCharactersStudyRecord();
    FrmMain->AddRankScore(std::to_string(Points));
}

int32_t TGxModel::AdjustScore(int32_t Score) {
    // Zero stays zero whatever the calibration, so an Offset never turns no points into some.
    if (Score == 0) return 0;
    // The sum is done in long double, so Score times Scale cannot overflow before the clamps. With
    // Scale 1.2 and Offset 3, a score of 50 gives trunc(63) = 63, and 90 gives 111, which is
    // capped at 98.
    const long double value =
        std::trunc(static_cast<long double>(Score) * static_cast<long double>(Scale) + static_cast<long double>(Offset));
    if (value > 98) return 98;
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float TGxModel::AdjustScore5(float Score) {
    // Small, negative and not-a-number scores pass unchanged.
    if (!(static_cast<double>(Score) >= 0.000001)) return Score;
    // Offset is divided by 20 here and the result is truncated, so it is a whole number. With
    // Scale 1 and Offset 10, a score of 3.6 gives trunc(4.1) = 4; anything above 4.9 returns 4.9.
    const long double value = std::trunc(static_cast<long double>(Score) * static_cast<long double>(Scale) +
                                         static_cast<long double>(Offset) / 20);
    if (value > 4.9L) return 4.9f;
    return static_cast<float>(std::max(value, static_cast<long double>(std::numeric_limits<float>::lowest())));
}

void TGxModel::PointAtCompulsoryPassage() {
    const TUnit* unit = Content(*GlobalResource).CurrentUnit.get();  // none in a book without units
    Records(*GlobalResource).PassageStudyList->CurrentPassageIndex =
        unit ? unit->UnitContent.PassageList.IndexOfFirstRequired() : -1;
}

void TGxModel::SelectGrade(int32_t GradeId) {
    TDataManager& content = Content(*GlobalResource);
    // The publisher's Id is read before the grade changes, so the same publisher stays selected
    // when the new grade has it; otherwise the first one is taken.
    const int32_t publisherId = content.GetCurrentPublisher().Id;
    content.SetGradeIndex(content.IndexOfGrade(GradeId));
    const int32_t publisherIndex = content.IndexOfPublisher(publisherId);
    content.SetPublisherIndex(publisherIndex >= 0 ? publisherIndex : 0);
    // A new grade or publisher always starts at its first book and first unit.
    content.SetBookIndex(0);
    content.SetUnitIndex(0);
    PointAtCompulsoryPassage();
    SendRankScore();
}

void TGxModel::SelectPublisher(int32_t PublisherId) {
    TDataManager& content = Content(*GlobalResource);
    content.SetPublisherIndex(content.IndexOfPublisher(PublisherId));
    content.SetBookIndex(0);
    content.SetUnitIndex(0);
    PointAtCompulsoryPassage();
    SendRankScore();
}

void TGxModel::SelectBook(int32_t BookId) {
    TDataManager& content = Content(*GlobalResource);
    // With no book list the index is -1.
    content.SetBookIndex(content.BookList ? content.BookList->IndexOfId(BookId) : -1);
    content.SetUnitIndex(0);
    PointAtCompulsoryPassage();
    SendRankScore();
}

void TGxModel::SelectUnit(int32_t UnitId) {
    TDataManager& content = Content(*GlobalResource);
    content.SetUnitIndex(content.GetCurrentBook()->UnitHeadList.IndexOfId(UnitId));
    // Unlike the other selections, a new unit sends no rank score.
    PointAtCompulsoryPassage();
}

// The restored position may lie in another book than the one selected, whose points the rank
// movie shows: it is told the restored book's, as after a selection of a book.
void TGxModel::LoadStudyProgress() {
    Records(*GlobalResource).GetStudyProgress();
    SendRankScore();
}

void TGxModel::Reserved35() {}

void TGxModel::SetLastRecVolume(int32_t Volume) {
    // The volume is stored as decimal text, for example 75 as "75".
    GlobalResource->SetDictionary("LastRecVolume", std::to_string(Volume));
}

// ---- the program's one model ----

namespace {

TGxModel* g_model = nullptr;

// Created when the program starts, before any window; freed when it ends.
struct GxModelUnit {
    // Runs during static initialisation, before main, so GxModel() is usable from the first window
    // on.
    GxModelUnit() { g_model = new TGxModel(); }
    ~GxModelUnit() {
        delete g_model;
        // Reset after the delete, so a late caller gets nullptr rather than a freed object.
        g_model = nullptr;
    }
} g_modelUnit;

}  // namespace

TGxModel* GxModel() { return g_model; }
