#include "core/autoeq/EqResponse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/response/BiquadPower.h"
#include "core/response/ExactResponse.h"

namespace vantrel {
namespace {

// 10 log10(x) = kDbPerNeper ln(x).
constexpr double kDbPerNeper = 4.342944819032518;
constexpr double kLn2 = 0.6931471805599453;

// ln(x) for the positive, finite ratios of two section powers, within 1e-11: the optimiser calls
// it millions of times, and the library's log is most of its time. x = m 2^e with m within 1..2;
// with u = m / sqrt(2), ln x = (e + 1/2) ln 2 + 2 atanh((u - 1) / (u + 1)) as a short odd series.
// No branch and no 64-bit integer conversion, so the loop over frequencies vectorises.
double FastLn(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    // The biased exponent as a double through the 2^52 trick.
    const double biased =
        std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - 4503599627370496.0;
    const double u = m * 0.7071067811865476;
    const double t = (u - 1.0) / (u + 1.0);
    const double t2 = t * t;
    const double series =
        1.0 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 * (1.0 / 11)))));
    return (biased - 1022.5) * kLn2 + 2.0 * t * series;
}


}  // namespace

EqSettings FlatEqSettings(const EqCapabilities& caps) {
    EqSettings eq;
    eq.Points.assign(static_cast<std::size_t>(std::max(caps.PointCount, 0)), PeakingFilter{});
    eq.BandGainsDb.assign(caps.BandHz.size(), 0.0);
    return eq;
}

PeakingGrid::PeakingGrid(const std::vector<double>& hz) {
    m_s.reserve(hz.size());
    for (const double f : hz) {
        const double w = kTwoPi * std::clamp(f, 0.0, kSampleRate / 2.0) / kSampleRate;
        const double half = std::sin(w / 2.0);
        m_s.push_back(half * half);
    }
}

void PeakingGrid::Db(const PeakingFilter& filter, std::vector<double>& out) const {
    out.resize(m_s.size());
    if (filter.GainDb == 0.0) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    const Biquad q = PeakingSection(filter.GainDb, filter.Hz, filter.Q);
    const PowerPoly num = Power(q.b0, q.b1, q.b2);
    const PowerPoly den = Power(1.0, q.a1, q.a2);
    for (std::size_t i = 0; i < m_s.size(); ++i) {
        out[i] = kDbPerNeper * FastLn(num.At(m_s[i]) / den.At(m_s[i]));
    }
}

std::vector<double> PeakingGrid::EqDb(const EqSettings& eq, const EqCapabilities& caps) const {
    std::vector<double> total(m_s.size(), 0.0);
    std::vector<double> one;
    auto add = [&](const PeakingFilter& f) {
        if (f.GainDb == 0.0) return;
        Db(f, one);
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += one[i];
    };
    for (const PeakingFilter& p : eq.Points) add(p);
    for (std::size_t b = 0; b < eq.BandGainsDb.size() && b < caps.BandHz.size(); ++b) {
        add({caps.BandHz[b], eq.BandGainsDb[b], caps.BandQ});
    }
    return total;
}

}  // namespace vantrel
