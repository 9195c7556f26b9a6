#pragma once

// What a measured phase says beyond its magnitude. A speaker, its filters and any reflection
// weaker than the direct sound make a minimum-phase response, delayed by the time of flight: its
// phase follows from its magnitude. What is left over after the delay is the excess phase, and a
// step in it marks a notch no EQ can fill (a later path stronger than the direct one).
//
// The minimum phase is the Hilbert transform of the log magnitude over log frequency (Bode's gain
// and phase relation), taken exactly for the magnitude read on a fine log-frequency grid and
// joined linearly in dB between its points. It takes any spacing of points, the way measurement
// files come, and needs no transform size. Beyond the measured range the magnitude goes on at
// the slope it had at each end.

#include <optional>
#include <vector>

#include "core/autoeq/Curve.h"

namespace vantrel {

// The minimum phase, in degrees, of the curve's magnitude at each of the rising frequencies `hz`
// (each within or beyond the curve's range). Empty for a curve of fewer than two points.
std::vector<double> MinimumPhaseDeg(const Curve& curve, const std::vector<double>& hz);

// Phases in degrees made continuous: each differs from the one before by at most 180 degrees.
std::vector<double> UnwrapDeg(const std::vector<double>& degrees);

// The excess phase of a curve at its own points.
struct ExcessPhase {
    std::vector<double> Hz;
    // Measured phase with the delay taken out, minus the minimum phase; continuous, and between
    // -180 and 180 degrees at the middle of its band (in log frequency).
    std::vector<double> Deg;
    // The delay taken out (the arrival relative to the phase's time zero): the one that leaves
    // the least excess phase over the band that stands out of the noise.
    double DelayMs = 0.0;
};

// Nothing when the curve has no phase, or a phase that never changes (a column of zeros some
// tools write in place of one), or too few points. `delayMs` is the delay to take out when it is
// known (a sweep's arrival); otherwise it is read from the phase itself. The points are the
// curve's own within lowHz..highHz, thinned to 1/192 octave.
std::optional<ExcessPhase> ComputeExcessPhase(const Curve& curve,
                                              std::optional<double> delayMs = std::nullopt,
                                              double lowHz = 0.0, double highHz = 1e12);

// The phase of a curve with `delayMs` taken out, continuous (not wrapped), in degrees.
std::vector<double> PhaseWithoutDelayDeg(const Curve& curve, double delayMs);

// The delay (ms) that best aligns the curve's phase with its minimum phase; nothing without a
// usable phase.
std::optional<double> FindPhaseDelayMs(const Curve& curve);

}  // namespace vantrel
