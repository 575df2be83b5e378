#pragma once
// The evaluation engine library ksveng and the encoder Maskel, as this program links them:
// their functions, the engine's callback, notices and the per-word TrackInfo record.
#include "outside/encoder/maskel.h"
#include "outside/engine/ksveng.h"
