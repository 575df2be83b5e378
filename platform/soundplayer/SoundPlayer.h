#pragma once
// The system sound player: plays a short sound file to its end before returning, through
// the same device back end as the audio control (the virtual device included).
#include <string>

// True when the whole file was played; false when it cannot be read or no device plays it.
bool PlaySoundSync(const std::string& fileName);
