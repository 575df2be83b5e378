#pragma once
// Judges whether a recorded WAV file can be evaluated, from signal measures alone.
#include <cstddef>
#include <cstdint>

namespace ksv {

// Returns a KSV_REC_* code; *level_centi_db (when given) receives the level of the
// active frames in hundredths of dBFS (-12000 for silence).
int CheckRecording(const uint8_t* wav, size_t size, int32_t* level_centi_db);

}  // namespace ksv
