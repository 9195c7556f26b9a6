/*
 * Smooths and averages curves in power rather than dB. For each output frequency, SmoothingPlan
 * stores a window on ln f, clamped to the curve's span, as interpolated places. Apply integrates
 * power over ln f by the trapezoid rule and divides each window's integral by its width.
 * SmoothCurveAt converts dB to power, applies the plan, and converts back. PowerAverage resamples
 * every curve onto the first curve's points within the range they all share, then averages their
 * powers.
 */
#include "core/autoeq/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

// Powers are taken relative to the curve's highest level, so that no level overflows a double.
double Power(double db, double refDb) { return std::pow(10.0, (db - refDb) / 10.0); }

double PowerDb(double power, double refDb, double floorDb) {
    if (!(power > 0.0)) return floorDb;
    return std::max(refDb + 10.0 * std::log10(power), floorDb);
}

}  // namespace

// Windows are clamped at the curve's ends rather than shifted, so they narrow there.
SmoothingPlan::SmoothingPlan(const std::vector<double>& curveHz, double fraction,
                             const std::vector<double>& hz) {
    if (curveHz.empty()) return;
    m_x.resize(curveHz.size());
    for (std::size_t i = 0; i < curveHz.size(); ++i) m_x[i] = std::log(curveHz[i]);
    const double low = m_x.front();
    const double high = m_x.back();
    // Example: fraction 3 (1/3 octave) gives half = ln 2 / 6 ≈ 0.116 on each side, so a whole
    // window spans 1/3 octave.
    const double half = fraction > 0.0 ? std::log(2.0) / (2.0 * fraction) : 0.0;
    m_windows.reserve(hz.size());
    for (const double f : hz) {
        // Output frequencies outside the curve read its end; the 1e-300 floor keeps the log finite
        // for 0 Hz.
        const double x = std::clamp(std::log(std::max(f, 1e-300)), low, high);
        const double a = std::max(x - half, low);
        const double b = std::min(x + half, high);
        // A window too narrow to hold a span (no smoothing, or a single point) reads the curve.
        if (!(b - a > 1e-12)) {
            m_windows.push_back({At(x), At(x), 0.0});
        } else {
            m_windows.push_back({At(a), At(b), b - a});
        }
    }
}

// Returns the last point at or below x, with the fraction t and the offset dx to x. With m_x = {0,
// 1, 2} and x = 0.5 this gives i = 0, t = 0.5, dx = 0.5. At or past the last point, t and dx are
// 0.
SmoothingPlan::Place SmoothingPlan::At(double x) const {
    const auto above = std::upper_bound(m_x.begin(), m_x.end(), x);
    const auto index = static_cast<std::size_t>(above - m_x.begin());
    const std::size_t i = index == 0 ? 0 : std::min(index - 1, m_x.size() - 1);
    if (i + 1 >= m_x.size()) return {i, 0.0, 0.0};
    return {i, (x - m_x[i]) / (m_x[i + 1] - m_x[i]), x - m_x[i]};
}

void SmoothingPlan::Apply(std::span<const double> power, std::span<double> out,
                          std::vector<double>& scratch) const {
    // Taking the shorter length means a power span shorter than the plan is never read past its
    // end.
    const std::size_t n = std::min(power.size(), m_x.size());
    if (n == 0) return;
    // The integral of power over ln f from the first point, joined linearly between points.
    scratch.resize(n);
    scratch[0] = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        scratch[i] = scratch[i - 1] + 0.5 * (power[i] + power[i - 1]) * (m_x[i] - m_x[i - 1]);
    }
    const auto powerAt = [&](const Place& p) {
        if (p.index + 1 >= n) return power[n - 1];
        return power[p.index] + p.t * (power[p.index + 1] - power[p.index]);
    };
    const auto integralTo = [&](const Place& p) {
        if (p.index + 1 >= n) return scratch[n - 1];
        // The cumulative integral to the segment start, plus a trapezoid from that point to the
        // place.
        return scratch[p.index] + 0.5 * (power[p.index] + powerAt(p)) * p.dx;
    };
    const std::size_t count = std::min(out.size(), m_windows.size());
    for (std::size_t k = 0; k < count; ++k) {
        const Window& w = m_windows[k];
        // The window's mean power; a zero-width window reads the interpolated power at its centre.
        out[k] = w.width > 0.0 ? (integralTo(w.to) - integralTo(w.from)) / w.width
                               : powerAt(w.from);
    }
}

Curve SmoothCurveAt(const Curve& curve, double fraction, const std::vector<double>& hz) {
    Curve out;
    if (curve.Empty()) return out;
    out.Hz = hz;
    // Powers are taken relative to the curve's highest level, so that no level overflows a
    // double; nothing comes out below its lowest.
    const double ref = *std::max_element(curve.Db.begin(), curve.Db.end());
    const double floor = *std::min_element(curve.Db.begin(), curve.Db.end());
    std::vector<double> power(curve.Size());
    for (std::size_t i = 0; i < curve.Size(); ++i) power[i] = Power(curve.Db[i], ref);
    std::vector<double> smoothed(hz.size());
    std::vector<double> scratch;
    SmoothingPlan(curve.Hz, fraction, hz).Apply(power, smoothed, scratch);
    out.Db.reserve(hz.size());
    // PowerDb also returns the floor for zero or negative power.
    for (const double p : smoothed) out.Db.push_back(PowerDb(p, ref, floor));
    return out;
}

Curve SmoothCurve(const Curve& curve, double fraction) {
    return SmoothCurveAt(curve, fraction, curve.Hz);
}

Curve PowerAverage(const std::vector<Curve>& curves) {
    if (curves.empty()) return {};
    // A single curve comes back as it is, neither resampled nor limited.
    if (curves.size() == 1) return curves.front();
    double low = 0.0;
    double high = 1e300;
    for (const Curve& c : curves) {
        if (c.Empty()) return {};
        low = std::max(low, c.LowHz());
        high = std::min(high, c.HighHz());
    }
    Curve out;
    for (const double f : curves.front().Hz) {
        // When the curves' ranges do not overlap, no point passes this test and the result is
        // empty.
        if (f >= low && f <= high) out.Hz.push_back(f);
    }
    if (out.Empty()) return out;
    double ref = -1e300;
    std::vector<Curve> onGrid;
    onGrid.reserve(curves.size());
    for (const Curve& c : curves) {
        onGrid.push_back(ResampleCurve(c, out.Hz));
        // The reference is the loudest level over all resampled positions, so every power is at
        // most 1.
        ref = std::max(ref, *std::max_element(onGrid.back().Db.begin(), onGrid.back().Db.end()));
    }
    out.Db.resize(out.Hz.size());
    const double n = static_cast<double>(curves.size());
    for (std::size_t i = 0; i < out.Hz.size(); ++i) {
        double sum = 0.0;
        double lowest = 1e300;
        for (const Curve& c : onGrid) {
            sum += Power(c.Db[i], ref);
            lowest = std::min(lowest, c.Db[i]);
        }
        // The mean is never below the quietest position's share of it.
        out.Db[i] = PowerDb(sum / n, ref, lowest - 10.0 * std::log10(n));
    }
    return out;
}

}  // namespace vantrel
