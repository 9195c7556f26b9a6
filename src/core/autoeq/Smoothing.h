#pragma once

// Fractional-octave power smoothing and the power average of several positions: the maths the
// fitter, the measurement and the plots share, so that what is fitted is what is shown.

#include <cstddef>
#include <span>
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

// The same smoothing of many curves on one set of frequencies, to be read at one set of
// frequencies: the windows are placed once, and each curve comes as power (|H|^2, linear), so a
// curve smoothed many times a second costs no logarithm per point.
class SmoothingPlan {
public:
    // `curveHz` strictly rising above 0, as SmoothCurveAt's curve; `hz` rising.
    SmoothingPlan(const std::vector<double>& curveHz, double fraction,
                  const std::vector<double>& hz);

    std::size_t Size() const { return m_windows.size(); }
    // The mean power in each window of a curve of `power` at the plan's curve frequencies.
    // `scratch` is working room, kept by the caller so that nothing is allocated per call.
    void Apply(std::span<const double> power, std::span<double> out,
               std::vector<double>& scratch) const;

private:
    // A place between curve point `index` and the next: `t` of the way, `dx` in ln f.
    struct Place {
        std::size_t index = 0;
        double t = 0.0;
        double dx = 0.0;
    };
    struct Window {
        Place from;
        Place to;
        double width = 0.0;  // in ln f; 0 reads the curve at `from`
    };
    Place At(double x) const;

    std::vector<double> m_x;  // ln f of the curve's points
    std::vector<Window> m_windows;
};

// The power average (mean of |H|^2) of several positions, on the first curve's frequencies within
// the range all of them cover; the others are read there linear in log frequency. One curve comes
// back as it is (phase included); an average has no phase. Empty when the curves share no range.
Curve PowerAverage(const std::vector<Curve>& curves);

}  // namespace vantrel
