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

// The integral of power over ln f, joined linearly between points, from the first point to any
// frequency inside the curve.
class PowerIntegral {
public:
    explicit PowerIntegral(const Curve& curve) : m_x(curve.Size()), m_p(curve.Size()) {
        m_ref = *std::max_element(curve.Db.begin(), curve.Db.end());
        m_floor = *std::min_element(curve.Db.begin(), curve.Db.end());
        m_sum.resize(curve.Size());
        for (std::size_t i = 0; i < curve.Size(); ++i) {
            m_x[i] = std::log(curve.Hz[i]);
            m_p[i] = Power(curve.Db[i], m_ref);
            if (i > 0) {
                m_sum[i] = m_sum[i - 1] + 0.5 * (m_p[i] + m_p[i - 1]) * (m_x[i] - m_x[i - 1]);
            }
        }
    }

    double LowX() const { return m_x.front(); }
    double HighX() const { return m_x.back(); }

    // Power at x (inside the curve), joined linearly.
    double PowerAt(double x) const {
        const std::size_t i = Segment(x);
        if (i + 1 >= m_x.size()) return m_p.back();
        const double t = (x - m_x[i]) / (m_x[i + 1] - m_x[i]);
        return m_p[i] + t * (m_p[i + 1] - m_p[i]);
    }

    double IntegralTo(double x) const {
        const std::size_t i = Segment(x);
        if (i + 1 >= m_x.size()) return m_sum.back();
        return m_sum[i] + 0.5 * (m_p[i] + PowerAt(x)) * (x - m_x[i]);
    }

    double Db(double power) const { return PowerDb(power, m_ref, m_floor); }

private:
    std::size_t Segment(double x) const {
        const auto above = std::upper_bound(m_x.begin(), m_x.end(), x);
        const auto index = static_cast<std::size_t>(above - m_x.begin());
        return index == 0 ? 0 : std::min(index - 1, m_x.size() - 1);
    }

    std::vector<double> m_x;
    std::vector<double> m_p;
    std::vector<double> m_sum;
    double m_ref = 0.0;
    double m_floor = 0.0;
};

}  // namespace

Curve SmoothCurveAt(const Curve& curve, double fraction, const std::vector<double>& hz) {
    Curve out;
    if (curve.Empty()) return out;
    out.Hz = hz;
    out.Db.reserve(hz.size());
    const PowerIntegral integral(curve);
    const double half = fraction > 0.0 ? std::log(2.0) / (2.0 * fraction) : 0.0;
    for (const double f : hz) {
        const double x =
            std::clamp(std::log(std::max(f, 1e-300)), integral.LowX(), integral.HighX());
        const double a = std::max(x - half, integral.LowX());
        const double b = std::min(x + half, integral.HighX());
        // A window too narrow to hold a span (no smoothing, or a single point) reads the curve.
        if (!(b - a > 1e-12)) {
            out.Db.push_back(integral.Db(integral.PowerAt(x)));
            continue;
        }
        out.Db.push_back(integral.Db((integral.IntegralTo(b) - integral.IntegralTo(a)) / (b - a)));
    }
    return out;
}

Curve SmoothCurve(const Curve& curve, double fraction) {
    return SmoothCurveAt(curve, fraction, curve.Hz);
}

Curve PowerAverage(const std::vector<Curve>& curves) {
    if (curves.empty()) return {};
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
        if (f >= low && f <= high) out.Hz.push_back(f);
    }
    if (out.Empty()) return out;
    double ref = -1e300;
    std::vector<Curve> onGrid;
    onGrid.reserve(curves.size());
    for (const Curve& c : curves) {
        onGrid.push_back(ResampleCurve(c, out.Hz));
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
