#include "core/autoeq/ExcessPhase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace vantrel {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNeperPerDb = std::numbers::ln10 / 20.0;
// The magnitude is read on a grid this fine, joined linearly in dB between its points: fine
// enough for any dip the fitter or the plots resolve.
constexpr double kGridPointsPerOctave = 192.0;
// The slope beyond each end is read over this much of the curve, and held to a 48 dB/octave
// roll-off at most (a noisy end can tilt any way).
constexpr double kEndOctaves = 1.0 / 3.0;
constexpr double kMaxEndSlope = 48.0 * kNeperPerDb / std::numbers::ln2;
// The excess phase is given on the curve's points, thinned to this spacing; the delay is read
// from a sparser set, as its search needs no continuous phase.
constexpr double kExcessPointsPerOctave = 192.0;
constexpr double kDelayPointsPerOctave = 48.0;
// The delay is read from the points within this much of the loudest level; below, the phase is
// mostly noise.
constexpr double kDelayBandDb = 30.0;
constexpr double kMaxDelayMs = 100.0;

// F(x) = the integral of ln coth(t/2) from 0 to x, for x >= 0; it reaches pi^2/4.
class KernelIntegral {
public:
    KernelIntegral() {
        for (std::size_t i = 0; i < kNodes; ++i) {
            const double x = kTableFrom + static_cast<double>(i) * kStep;
            m_f[i] = Tail(x);
            m_k[i] = std::log(1.0 / std::tanh(x / 2.0));
        }
    }

    double operator()(double x) const {
        if (x < kTableFrom) {
            // ln coth(t/2) = -ln(t/2) + t^2/12 - 7 t^4/1440 + ...
            if (!(x > 0.0)) return 0.0;
            const double x2 = x * x;
            return x - x * std::log(x / 2.0) + x * x2 / 36.0 - 7.0 * x2 * x2 * x / 7200.0;
        }
        const double at = (x - kTableFrom) / kStep;
        if (at >= static_cast<double>(kNodes - 1)) return kFull;
        const auto i = static_cast<std::size_t>(at);
        const double t = at - static_cast<double>(i);
        // Cubic Hermite between the nodes, with the kernel itself as the slope.
        const double t2 = t * t;
        const double t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * m_f[i] + (t3 - 2 * t2 + t) * kStep * m_k[i] +
               (-2 * t3 + 3 * t2) * m_f[i + 1] + (t3 - t2) * kStep * m_k[i + 1];
    }

    static constexpr double kFull = kPi * kPi / 4.0;

private:
    // pi^2/4 minus 2 * sum over odd k of e^(-k x) / k^2.
    static double Tail(double x) {
        const double q = std::exp(-x);
        const double q2 = q * q;
        double power = q;
        double sum = 0.0;
        for (int k = 1; k < 400 && power > 1e-17; k += 2) {
            sum += power / (static_cast<double>(k) * k);
            power *= q2;
        }
        return kFull - 2.0 * sum;
    }

    static constexpr double kTableFrom = 0.25;
    static constexpr double kStep = 1.0 / 256.0;
    static constexpr std::size_t kNodes = 24 * 256;
    std::array<double, kNodes> m_f{};
    std::array<double, kNodes> m_k{};
};

const KernelIntegral& Kernel() {
    static const KernelIntegral kernel;
    return kernel;
}

// The integral of ln coth(|t|/2) from 0 to v, for v of either sign.
double SignedKernel(double v) { return v < 0.0 ? -Kernel()(-v) : Kernel()(v); }

double WrapDeg(double degrees) {
    double wrapped = std::remainder(degrees, 360.0);
    if (wrapped <= -180.0) wrapped += 360.0;
    return wrapped;
}

// The least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y, std::size_t from,
             std::size_t to) {
    const double n = static_cast<double>(to - from);
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d > 0.0 ? (n * sxy - sx * sy) / d : 0.0;
}

// Indices of the curve's points, the first of each 1/pointsPerOctave octave.
std::vector<std::size_t> Thinned(const Curve& curve, double pointsPerOctave) {
    std::vector<std::size_t> kept;
    double next = 0.0;
    for (std::size_t i = 0; i < curve.Size(); ++i) {
        const double cell = std::log2(curve.Hz[i]) * pointsPerOctave;
        if (kept.empty() || cell >= next) {
            kept.push_back(i);
            next = std::floor(cell) + 1.0;
        }
    }
    return kept;
}

bool PhaseVaries(const Curve& curve) {
    if (!curve.HasPhase()) return false;
    const auto [low, high] = std::minmax_element(curve.PhaseDeg.begin(), curve.PhaseDeg.end());
    return *high - *low > 1e-9;
}

// How well the phase differences `d` (radians) line up once a delay `tau` (s) is taken out: the
// length of the weighted mean phasor, over the first `count` points.
double Coherence(const std::vector<double>& hz, const std::vector<double>& d,
                 const std::vector<double>& weight, std::size_t count, double tau) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < count; ++i) {
        sum += weight[i] * std::polar(1.0, d[i] + 2.0 * kPi * hz[i] * tau);
    }
    return std::abs(sum);
}

}  // namespace

std::vector<double> MinimumPhaseDeg(const Curve& curve, const std::vector<double>& hz) {
    if (curve.Size() < 2) return {};
    // The magnitude on a grid uniform in log frequency: the kernel then depends on the distance
    // in grid steps alone, and the phase at every grid point is one sum over a table.
    const double low = std::log(curve.LowHz());
    const double high = std::log(curve.HighHz());
    const auto n = static_cast<std::size_t>(
                       std::ceil((high - low) / std::numbers::ln2 * kGridPointsPerOctave)) +
                   2;
    const double step = (high - low) / static_cast<double>(n - 1);
    std::vector<double> u(n), a(n), slope(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = low + step * static_cast<double>(i);
        const double f = std::clamp(std::exp(u[i]), curve.LowHz(), curve.HighHz());
        a[i] = CurveDbAt(curve, f).value_or(0.0) * kNeperPerDb;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) slope[i] = (a[i + 1] - a[i]) / step;
    const double span = kEndOctaves * std::numbers::ln2;
    std::size_t first = 1;
    while (first < n - 1 && u[first] - u[0] < span) ++first;
    std::size_t last = n - 2;
    while (last > 0 && u[n - 1] - u[last] < span) --last;
    const double lowSlope = std::clamp(Slope(u, a, 0, first + 1), -kMaxEndSlope, kMaxEndSlope);
    const double highSlope = std::clamp(Slope(u, a, last, n), -kMaxEndSlope, kMaxEndSlope);

    // The segment from grid point i to i + 1 seen from point k weighs table[i - k + n - 1].
    std::vector<double> table(2 * n - 1);
    for (std::size_t j = 0; j < table.size(); ++j) {
        const double d = static_cast<double>(j) - static_cast<double>(n - 1);
        table[j] = SignedKernel((d + 1.0) * step) - SignedKernel(d * step);
    }
    const auto atGrid = [&](std::size_t k) {
        double sum = lowSlope * (SignedKernel(u[0] - u[k]) + KernelIntegral::kFull) +
                     highSlope * (KernelIntegral::kFull - SignedKernel(u[n - 1] - u[k]));
        const double* weights = table.data() + (n - 1 - k);
        for (std::size_t i = 0; i + 1 < n; ++i) sum += slope[i] * weights[i];
        return sum / kPi * 180.0 / kPi;
    };
    // Beyond the grid, each point takes its own sum.
    const auto beyond = [&](double u0) {
        double previous = SignedKernel(u[0] - u0);
        double sum = lowSlope * (previous + KernelIntegral::kFull);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const double next = SignedKernel(u[i + 1] - u0);
            sum += slope[i] * (next - previous);
            previous = next;
        }
        sum += highSlope * (KernelIntegral::kFull - previous);
        return sum / kPi * 180.0 / kPi;
    };
    std::vector<double> phase(n, std::numeric_limits<double>::quiet_NaN());
    std::vector<double> out;
    out.reserve(hz.size());
    for (const double f : hz) {
        const double at = (std::log(f) - low) / step;
        if (!(at >= 0.0) || at > static_cast<double>(n - 1)) {
            out.push_back(beyond(std::log(f)));
            continue;
        }
        // Between two grid points, linear: the phase is smooth on this scale.
        const auto i = std::min(static_cast<std::size_t>(at), n - 2);
        for (const std::size_t k : {i, i + 1}) {
            if (std::isnan(phase[k])) phase[k] = atGrid(k);
        }
        const double t = at - static_cast<double>(i);
        out.push_back(phase[i] + t * (phase[i + 1] - phase[i]));
    }
    return out;
}

std::vector<double> UnwrapDeg(const std::vector<double>& degrees) {
    std::vector<double> out(degrees.size());
    for (std::size_t i = 0; i < degrees.size(); ++i) {
        out[i] = i == 0 ? degrees[0] : out[i - 1] + WrapDeg(degrees[i] - degrees[i - 1]);
    }
    return out;
}

std::vector<double> PhaseWithoutDelayDeg(const Curve& curve, double delayMs) {
    std::vector<double> wrapped(curve.Size());
    for (std::size_t i = 0; i < curve.Size() && curve.HasPhase(); ++i) {
        wrapped[i] = WrapDeg(curve.PhaseDeg[i] + 360.0 * curve.Hz[i] * delayMs / 1000.0);
    }
    return curve.HasPhase() ? UnwrapDeg(wrapped) : std::vector<double>{};
}

std::optional<double> FindPhaseDelayMs(const Curve& curve) {
    if (!PhaseVaries(curve) || curve.Size() < 4) return std::nullopt;
    const std::vector<std::size_t> kept = Thinned(curve, kDelayPointsPerOctave);
    const double loudest = *std::max_element(curve.Db.begin(), curve.Db.end());
    std::vector<double> hz, d, weight;
    std::vector<double> keptHz;
    for (const std::size_t i : kept) keptHz.push_back(curve.Hz[i]);
    const std::vector<double> minimum = MinimumPhaseDeg(curve, keptHz);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::size_t i = kept[k];
        if (curve.Db[i] < loudest - kDelayBandDb) continue;
        // Each point weighs the share of log frequency it stands for, so that a linear spacing
        // does not let the top octave outvote the rest.
        const double below = k > 0 ? std::log(keptHz[k] / keptHz[k - 1]) : 0.0;
        const double above = k + 1 < kept.size() ? std::log(keptHz[k + 1] / keptHz[k]) : 0.0;
        hz.push_back(curve.Hz[i]);
        d.push_back((curve.PhaseDeg[i] - minimum[k]) * kPi / 180.0);
        weight.push_back(0.5 * (below + above) + 1e-9);
    }
    if (hz.size() < 4) return std::nullopt;

    // Coarse to fine: the lowest two octaves find the delay within a wide span without aliasing,
    // each further two octaves narrow it down.
    double reach = kMaxDelayMs / 1000.0;
    double best = 0.0;
    double topHz = hz.front() * 4.0;
    for (;;) {
        const std::size_t count = static_cast<std::size_t>(
            std::upper_bound(hz.begin(), hz.end(), topHz) - hz.begin());
        const double step = 1.0 / (16.0 * std::min(topHz, hz.back()));
        const auto steps = static_cast<int>(std::ceil(reach / step));
        double bestValue = -1.0;
        double centre = best;
        for (int s = -steps; s <= steps; ++s) {
            const double tau = centre + s * step;
            const double value = Coherence(hz, d, weight, count, tau);
            if (value > bestValue) {
                bestValue = value;
                best = tau;
            }
        }
        if (count >= hz.size()) {
            // The top within one step, between the steps.
            double from = best - step;
            double to = best + step;
            const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
            while (to - from > 1e-9) {
                const double c = to - ratio * (to - from);
                const double e = from + ratio * (to - from);
                if (Coherence(hz, d, weight, count, c) > Coherence(hz, d, weight, count, e)) {
                    to = e;
                } else {
                    from = c;
                }
            }
            return 0.5 * (from + to) * 1000.0;
        }
        reach = 2.0 * step;
        topHz *= 4.0;
    }
}

std::optional<ExcessPhase> ComputeExcessPhase(const Curve& curve, std::optional<double> delayMs,
                                              double lowHz, double highHz) {
    if (!PhaseVaries(curve) || curve.Size() < 4) return std::nullopt;
    if (!delayMs) delayMs = FindPhaseDelayMs(curve);
    if (!delayMs) return std::nullopt;
    const std::vector<double> phase = PhaseWithoutDelayDeg(curve, *delayMs);
    ExcessPhase out;
    out.DelayMs = *delayMs;
    std::vector<double> keptPhase;
    for (const std::size_t i : Thinned(curve, kExcessPointsPerOctave)) {
        if (curve.Hz[i] < lowHz || curve.Hz[i] > highHz) continue;
        out.Hz.push_back(curve.Hz[i]);
        keptPhase.push_back(phase[i]);
    }
    if (out.Hz.empty()) return std::nullopt;
    const std::vector<double> minimum = MinimumPhaseDeg(curve, out.Hz);
    std::vector<double> wrapped(out.Hz.size());
    for (std::size_t i = 0; i < out.Hz.size(); ++i) wrapped[i] = WrapDeg(keptPhase[i] - minimum[i]);
    out.Deg = UnwrapDeg(wrapped);
    // Whole turns are free: the middle of the band (in log frequency) lies within +-180.
    const double middle = std::sqrt(out.Hz.front() * out.Hz.back());
    const auto at = static_cast<std::size_t>(
        std::lower_bound(out.Hz.begin(), out.Hz.end(), middle) - out.Hz.begin());
    const double turns = std::round(out.Deg[std::min(at, out.Deg.size() - 1)] / 360.0);
    for (double& deg : out.Deg) deg -= 360.0 * turns;
    return out;
}

}  // namespace vantrel
