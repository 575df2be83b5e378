#pragma once
// What a separately built module library gets from the model: the probe library knows only the
// model interface and calls it by slot, as every plug-in does.
#include <cstdint>
#include <string>

#include "shared/model/uGxModelBase.h"

struct TModelProbeReport {
    std::string RecordPath;             // GetRecordPath, slot 36
    std::string ContentFile;            // GetPassageContentFile, slot 37
    std::string ScriptFile;             // GetPassageScriptFile, slot 38
    void* SharedObjects[3] = {};        // GetSharedObject(0, 1, 2), slot 0
};

// What each of the library's out-text variables holds before its call.
inline constexpr char kProbeEarlierText[] =
    "a text the library held before the call, long enough to live on the heap";

// The export "ProbeModel": makes the calls above, then SetLastRecVolume(Volume) (slot 39).
using TProbeModel = void (*)(TGxModelBase* Model, int32_t Volume, TModelProbeReport* Report);
