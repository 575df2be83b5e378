// A module library built apart from the program: it receives the model through its export and
// reaches the operations at the end of the table by their slots.
#include "app/model/tests/probe/ModelProbe.h"

namespace {

std::string OutText(TGxModelBase& model, void (TGxModelBase::*operation)(std::string&)) {
    std::string text = kProbeEarlierText;
    (model.*operation)(text);
    return text;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ProbeModel(TGxModelBase* Model, int32_t Volume,
                                                                  TModelProbeReport* Report) {
    Report->RecordPath = OutText(*Model, &TGxModelBase::GetRecordPath);
    Report->ContentFile = OutText(*Model, &TGxModelBase::GetPassageContentFile);
    Report->ScriptFile = OutText(*Model, &TGxModelBase::GetPassageScriptFile);
    for (uint8_t kind = 0; kind < 3; ++kind) Report->SharedObjects[kind] = Model->GetSharedObject(kind);
    Model->SetLastRecVolume(Volume);
}
