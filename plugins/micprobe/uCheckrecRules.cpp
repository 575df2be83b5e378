/*
 * Pure functions behind the device-test form. They cover the table of what each step shows, and
 * the arithmetic for the recording length, the energy meter and notice packing. They also build
 * file paths from a folder that ends with "/".
 */
#include "plugins/micprobe/uCheckrecRules.h"

#include <algorithm>

TStepLook StepLook(TCheckrecStep Step) {
    using P = TCheckrecPage;
    using V = TStoredVolume;
    switch (Step) {
        // The fields come in declaration order: page, changes start page, disables quit, shows
        // start, shows speech, recording, shows volume, stored volume.
        case TCheckrecStep::Ready: return {P::Start, true, false, true, false, false, false, V::None};
        case TCheckrecStep::Playing: return {P::Start, true, true, false, true, false, false, V::None};
        case TCheckrecStep::Recording: return {P::Start, true, false, false, true, true, true, V::None};
        case TCheckrecStep::Passed: return {P::Passed, false, false, false, false, false, false, V::Engine};
        // Failed falls through to the return below, and so does any value outside the enum.
        case TCheckrecStep::Failed: break;
    }
    return {P::Failed, false, false, false, false, false, false, V::Zero};
}

// A 5-second sample records for 4 seconds, and a 60-second sample for 8. A 0 gives -1, which is
// returned unchanged.
int32_t RecordSecondsFor(int32_t SampleSeconds) { return SampleSeconds <= 8 ? SampleSeconds - 1 : 8; }

// Energy 51 gives 50 - 25 = 25. Energy 100 gives 0, and anything above 101 goes negative.
intptr_t EnergyNotice(int32_t Energy) { return Energy < 8 ? 50 : 50 - Energy / 2; }

// Negative notices become 0 before being scaled by 3, so 50 gives 150 and -10 gives 0.
int CoverHeight(intptr_t Notice) { return static_cast<int>(std::max<intptr_t>(Notice, 0) * 3); }

intptr_t CheckedNotice(int32_t Result, int32_t Detail) {
    // Both halves are masked to 16 bits before they are combined. A negative detail therefore
    // cannot set bits in the result half.
    return static_cast<intptr_t>((static_cast<uint32_t>(Result & 0xFFFF) << 16) | (static_cast<uint32_t>(Detail) & 0xFFFF));
}

std::string SamplePictureFile(const std::string& Folder, int Sample) {
    return Folder + "pic/" + std::to_string(Sample) + ".jpg";
}

std::string SampleSoundFile(const std::string& Folder, int Sample) {
    return Folder + "sound/" + std::to_string(Sample) + ".wav";
}

std::string SignalFile(const std::string& Folder) { return Folder + "sound/ding.wav"; }

std::string TestRecordingFile(const std::string& Folder) { return Folder + "checkRec_user_temp.wav"; }
