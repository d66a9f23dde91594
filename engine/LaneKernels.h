#pragma once

#include "LaneBlock.h"
#include "VectorWidth.h"

namespace brackwen
{

// Runs block.numSamples samples of the engine's per-sample loop at a vector width (not scalar; the width must be
// supported): the steady loop, or with `ramping` the ramps and crossfades as the block describes them. No
// crossfade may end before the last sample of the run.
void runLanes (VectorWidth width, LaneBlock& block, bool ramping) noexcept;

}  // namespace brackwen
