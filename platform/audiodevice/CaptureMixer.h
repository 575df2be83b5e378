#pragma once
// The sound card's own capture level, where its mixer has one: the default card's capture
// volume, in per cent of the mixer's range.

// The level in effect (0 to 100), or -1 when there is no mixer with a capture volume.
int ReadCaptureLevel();
// Sets the level (0 to 100) on every channel; false when there is no such mixer or it refuses.
bool WriteCaptureLevel(int percent);
