#include "core/autoeq/DipJudge.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

// The points needed inside a dip's span to judge it.
constexpr std::size_t kMinPoints = 4;
// The drop: its two ends lie this far each side of the frequency (octaves), each averaged over
// kDropEndOctaves so that the jitter of the excess phase between narrow comb notches cancels; the
// slope taken out is read over kDropSlopeOctaves each side, wide enough that a cancellation's
// own lag (up to an octave wide) does not set it.
constexpr double kDropHalfOctaves = 1.0 / 8.0;
constexpr double kDropEndOctaves = 1.0 / 12.0;
constexpr double kDropSlopeOctaves = 2.0;

}  // namespace

std::optional<double> ExcessStepDeg(const ExcessPhase& excess, double lowHz, double highHz) {
    const auto index = [&](double hz) {
        return static_cast<std::size_t>(
            std::lower_bound(excess.Hz.begin(), excess.Hz.end(), hz) - excess.Hz.begin());
    };
    const std::size_t first = index(lowHz * std::exp2(-kDipJudgeMarginOctaves));
    const std::size_t last = index(highHz * std::exp2(kDipJudgeMarginOctaves));
    if (last < first + kMinPoints || last > excess.Hz.size()) return std::nullopt;
    // The slope the excess phase keeps around the dip (a delay the arrival left over): the
    // median step over the octave around it, so that the dip's own step does not set it.
    const double centre = std::sqrt(lowHz * highHz);
    const std::size_t from = index(centre / std::sqrt(2.0));
    const std::size_t to = std::min(index(centre * std::sqrt(2.0)), excess.Hz.size() - 1);
    std::vector<double> slopes;
    for (std::size_t i = from; i < to; ++i) {
        slopes.push_back((excess.Deg[i + 1] - excess.Deg[i]) / (excess.Hz[i + 1] - excess.Hz[i]));
    }
    if (slopes.empty()) return std::nullopt;
    const auto middle = slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2);
    std::nth_element(slopes.begin(), middle, slopes.end());
    const double slope = *middle;
    double low = 0.0;
    double high = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        const double rest = excess.Deg[i] - excess.Deg[first] - slope * (excess.Hz[i] - excess.Hz[first]);
        low = std::min(low, rest);
        high = std::max(high, rest);
    }
    return high - low;
}

std::vector<double> ExcessDropDeg(const ExcessPhase& excess, const std::vector<double>& hz) {
    std::vector<double> out(hz.size(), 0.0);
    const std::size_t n = excess.Hz.size();
    if (n < 2) return out;
    std::vector<double> slopes(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        slopes[i] = (excess.Deg[i + 1] - excess.Deg[i]) / (excess.Hz[i + 1] - excess.Hz[i]);
    }
    const auto index = [&](double f) {
        return static_cast<std::size_t>(
            std::lower_bound(excess.Hz.begin(), excess.Hz.end(), f) - excess.Hz.begin());
    };
    std::vector<double> around;
    for (std::size_t k = 0; k < hz.size(); ++k) {
        const std::size_t lowFrom = index(hz[k] * std::exp2(-kDropHalfOctaves - kDropEndOctaves));
        const std::size_t lowTo = index(hz[k] * std::exp2(-kDropHalfOctaves));
        const std::size_t highFrom = index(hz[k] * std::exp2(kDropHalfOctaves));
        const std::size_t highTo = index(hz[k] * std::exp2(kDropHalfOctaves + kDropEndOctaves));
        if (lowTo <= lowFrom || highTo <= highFrom || highTo >= n) continue;
        const std::size_t slopeFrom = index(hz[k] * std::exp2(-kDropSlopeOctaves));
        const std::size_t slopeTo = std::min(n - 1, index(hz[k] * std::exp2(kDropSlopeOctaves)));
        around.assign(slopes.begin() + static_cast<std::ptrdiff_t>(slopeFrom),
                      slopes.begin() + static_cast<std::ptrdiff_t>(slopeTo));
        const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
        std::nth_element(around.begin(), middle, around.end());
        const double slope = *middle;
        const auto mean = [&](std::size_t from, std::size_t to) {
            double sum = 0.0;
            for (std::size_t i = from; i < to; ++i) sum += excess.Deg[i] - slope * excess.Hz[i];
            return sum / static_cast<double>(to - from);
        };
        out[k] = mean(lowFrom, lowTo) - mean(highFrom, highTo);
    }
    return out;
}

void JudgeDip(JudgedDip& dip, const std::vector<ExcessPhase>& positions) {
    dip.Kind = DipKind::Unjudged;
    dip.ExcessStepDeg = 0.0;
    for (const ExcessPhase& position : positions) {
        const auto step = ExcessStepDeg(position, dip.LowHz, dip.HighHz);
        if (!step) continue;
        dip.ExcessStepDeg = std::max(dip.ExcessStepDeg, *step);
        dip.Kind = dip.ExcessStepDeg > kCancellationStepDeg ? DipKind::Cancellation
                                                             : DipKind::MinimumPhase;
    }
}

std::string DipKindText(DipKind kind) {
    switch (kind) {
        case DipKind::MinimumPhase:
            return "minimum phase";
        case DipKind::Cancellation:
            return "cancellation";
        case DipKind::Unjudged:
            break;
    }
    return "not judged";
}

}  // namespace vantrel
