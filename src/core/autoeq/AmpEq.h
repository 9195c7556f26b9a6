#pragma once

// The amplifier's EQ for the fitter: its capabilities built from the model's constants and
// quantizers, the exact response of a channel's current EQ, and fitted values written back.

#include <vector>

#include "core/autoeq/EqCapabilities.h"
#include "core/autoeq/EqResponse.h"
#include "core/autoeq/Fitter.h"
#include "core/model/ParameterModel.h"
#include "core/response/ExactResponse.h"

namespace vantrel {

// Four custom points (16..20893 Hz on the typed 0.02-decade grid, -24..+6 dB, Q 0.4..24) and the
// 27 graphic bands (fixed centres, Q 3, -15..+6 dB), gains on the 0.1 dB grid.
EqCapabilities AmplifierEqCapabilities();

// The channel as the amplifier runs it with everything but its EQ made neutral (no crossovers,
// delay, trim or mute): what the EQ's exact response, level or phase, is evaluated on.
ExactChannel ChannelEqExactChannel(const ChannelRecord& channel);

// The level in dB at each frequency of the channel's EQ alone (graphic bands and custom points
// with their bypasses, as the amplifier runs them), without crossovers, output gain or delay.
std::vector<double> ChannelEqExactDb(const ChannelRecord& channel, const std::vector<double>& hz);

// The passband starts this far above a channel's high-pass and ends this far below its low-pass:
// the EQ keeps away from the crossover slopes, where a boost would move the crossover.
inline constexpr double kPassbandMarginOctaves = 0.5;

// A channel's passband: its crossovers' corners, narrowed by kPassbandMarginOctaves, within
// kPassbandLowestHz..kPassbandHighestHz.
Passband ChannelPassband(const ChannelRecord& channel);

// Writes fitted settings into the channel: every point (not bypassed; one at 0 dB keeps its
// centre and Q) and every band gain, and switches the EQ bypass off so that what was fitted is
// what plays. Band centres and Q stay.
void ApplyEqSettings(ChannelRecord& channel, const EqSettings& eq);

}  // namespace vantrel
