#pragma once

// One kind of curve for everything measured, averaged, smoothed, predicted or aimed at: plain
// vectors of frequency, level and optional phase. It knows nothing of files or devices, so plots,
// averaging and the fitter do not care where a curve came from.

#include <cstddef>
#include <optional>
#include <vector>

namespace vantrel {

struct Curve {
    std::vector<double> Hz;        // strictly rising, above 0
    std::vector<double> Db;        // one per frequency
    std::vector<double> PhaseDeg;  // empty, or one per frequency

    std::size_t Size() const { return Hz.size(); }
    bool Empty() const { return Hz.empty(); }
    bool HasPhase() const { return !PhaseDeg.empty() && PhaseDeg.size() == Hz.size(); }
    double LowHz() const { return Hz.empty() ? 0.0 : Hz.front(); }
    double HighHz() const { return Hz.empty() ? 0.0 : Hz.back(); }
};

// A curve is usable when its vectors agree in length, its frequencies rise strictly above 0 and
// every value is finite. Everything below expects usable curves; callers check outside data.
bool IsUsableCurve(const Curve& curve);

// The curve without the points a log-frequency axis cannot hold (0 Hz or below, non-finite
// values) and without points that do not rise; the phase is dropped unless every kept point has
// one.
Curve CleanCurve(const Curve& curve);

// Frequencies from lowHz up to highHz (both included, highHz as the last point even off the
// step) at `pointsPerOctave` per octave; empty when the range is not positive and rising.
std::vector<double> LogFrequencyGrid(double lowHz, double highHz, double pointsPerOctave);

// The level at hz, linear in log frequency between points; nothing outside the curve's range.
std::optional<double> CurveDbAt(const Curve& curve, double hz);

// The curve's levels at the given rising frequencies, each inside the curve's range (callers
// limit the frequencies first); no phase.
Curve ResampleCurve(const Curve& curve, const std::vector<double>& hz);

}  // namespace vantrel
