/*
 * Finds candidate parametric filters in a fitting error. A peak is each in-range sample whose
 * magnitude is a local maximum. Boosts are dropped where the gain limit or the cap leaves no room.
 * Peaks are ranked by size, and the largest, up to count, become filters. Each filter's frequency,
 * gain and Q come from its peak and the peak's width, each clamped to the limits.
 */
#include "core/autoeq/PointGuess.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

std::vector<PeakingFilter> GuessPoints(const SolverProblem& problem,
                                       const std::vector<double>& error, const PointLimits& limits,
                                       std::size_t count) {
    const std::vector<double>& e = error;
    const std::vector<char>& in = problem.InRange;
    const std::size_t n = std::min(e.size(), in.size());
    struct Peak {
        std::size_t at;
        double size;
    };
    std::vector<Peak> peaks;
    for (std::size_t i = 0; i < n; ++i) {
        if (in[i] == 0) continue;
        const double v = e[i];
        // The test is non-strict on the left and strict on the right, so a flat top of equal
        // samples yields one peak, at its rightmost sample.
        const bool left = i == 0 || in[i - 1] == 0 || std::abs(e[i - 1]) <= std::abs(v);
        const bool right = i + 1 == n || in[i + 1] == 0 || std::abs(e[i + 1]) < std::abs(v);
        if (!left || !right) continue;
        // Too quiet wants a boost, which needs room under the cap; a cut needs none.
        const bool capped = problem.CapWeight[i] > 0.0 && problem.CapDb[i] <= 0.0;
        if (v < 0.0 && (limits.MaxGainDb <= 0.0 || capped)) continue;
        peaks.push_back({i, std::abs(v)});
    }
    // Stable, so peaks of equal size keep their low-to-high frequency order.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const Peak& x, const Peak& y) { return x.size > y.size; });
    std::vector<PeakingFilter> out;
    for (const Peak& peak : peaks) {
        if (out.size() == count) break;
        const double v = e[peak.at];
        std::size_t lo = peak.at;
        std::size_t hi = peak.at;
        while (lo > 0 && in[lo - 1] != 0 && e[lo - 1] * v > 0.5 * v * v) --lo;
        while (hi + 1 < n && in[hi + 1] != 0 && e[hi + 1] * v > 0.5 * v * v) ++hi;
        const std::vector<double>& hz = problem.Hz;
        double octaves = std::log2(hz[hi] / hz[lo]);
        // A peak cut off by an end of the range is taken as twice its side that is seen.
        const bool cut = lo == 0 || in[lo - 1] == 0 || hi + 1 == n || in[hi + 1] == 0;
        if (cut) {
            const double side =
                std::max(std::log2(hz[peak.at] / hz[lo]), std::log2(hz[hi] / hz[peak.at]));
            octaves = std::max(octaves, 2.0 * side);
        }
        // Q from bandwidth: one octave gives r = 2 and Q = sqrt(2) / 1 ≈ 1.41. The 1/48-octave
        // floor keeps r above 1, so there is no division by zero.
        const double r = std::exp2(std::max(octaves, 1.0 / 48.0));
        // The gain is the error negated: an error of +4 dB guesses a -4 dB filter.
        out.push_back({std::clamp(hz[peak.at], limits.LowHz, limits.HighHz),
                       std::clamp(-v, limits.MinGainDb, limits.MaxGainDb),
                       std::clamp(std::sqrt(r) / (r - 1.0), limits.MinQ, limits.MaxQ)});
    }
    return out;
}

}  // namespace vantrel
