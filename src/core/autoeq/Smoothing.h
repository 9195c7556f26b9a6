#pragma once

// Fractional-octave power smoothing and the power average of several positions: the maths the
// fitter, the measurement and the plots share, so that what is fitted is what is shown.

#include <vector>

#include "core/autoeq/Curve.h"

namespace vantrel {

// The smoothings offered: 1/3, 1/6 (the default) and 1/12 octave.
inline constexpr int kDefaultSmoothingFraction = 6;

// The mean power (|H|^2, not dB) over a window 1/fraction octave wide centred on each frequency,
// as a rectangle in log frequency; the points are joined linearly in power, so a linear grid
// (a raw DFT) and a log grid of the same response smooth alike. At the curve's ends the window is
// cut to what is measured. Phase is not smoothed: the result has none. A fraction of 0 or below
// (or a curve of one point) leaves the levels as they are.
Curve SmoothCurve(const Curve& curve, double fraction);

// The same smoothing, evaluated at the given rising frequencies (each held to the curve's range);
// cheaper than smoothing a dense curve and resampling.
Curve SmoothCurveAt(const Curve& curve, double fraction, const std::vector<double>& hz);

// The power average (mean of |H|^2) of several positions, on the first curve's frequencies within
// the range all of them cover; the others are read there linear in log frequency. One curve comes
// back as it is (phase included); an average has no phase. Empty when the curves share no range.
Curve PowerAverage(const std::vector<Curve>& curves);

}  // namespace vantrel
