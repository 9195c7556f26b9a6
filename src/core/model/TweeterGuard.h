#pragma once

// A sweep starts at 20 Hz at full level: a tweeter without a crossover in front of it can be
// destroyed by it, so such a channel is only swept after the user has said so.

#include "core/model/ParameterModel.h"

namespace vantrel {

// The lowest high-pass that counts as protecting a tweeter from a sweep's low end, Hz.
inline constexpr float kTweeterSafeHighPassHz = 1000.0f;

// The mark (an index into ChannelMarkList) names a tweeter. Indices out of range are no tweeter.
bool IsTweeterMark(int markIndex);

// A channel with this mark and setup would feed a tweeter the whole sweep: the mark names a
// tweeter and the high-pass is off, or set below kTweeterSafeHighPassHz (or not a number).
bool IsUnprotectedTweeter(int markIndex, const ChannelRecord& channel);

// The same for channel `channel` (0-based) of the model's current setup; false for a channel
// out of range; a tweeter in a model whose current setup index is out of range counts as
// unprotected.
bool IsUnprotectedTweeter(const ParameterModel& model, int channel);

}  // namespace vantrel
