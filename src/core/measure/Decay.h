#pragma once

// How long a room takes to fall silent after the direct sound, read from a measured impulse:
// what a recording must go on for after the sweep so that nothing of the room is cut off.

#include <optional>
#include <span>

namespace vantrel {

// The time from `arrivalSample` until the impulse sinks into its own noise, in ms, looked for
// within `spanMs` after the arrival (a span free of the harmonics, whose median is noise: the
// decay must take less than half of it). The span itself when the impulse never sinks; nothing
// when the impulse or the arrival cannot be read.
std::optional<double> DecayMs(std::span<const double> impulse, double arrivalSample, int sampleRate,
                              double spanMs);

}  // namespace vantrel
