#include "core/measure/Decay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

constexpr double kBlockMs = 2.0;
// A block counts as sound while it stands this far above the noise (energy, 10 dB) ...
constexpr double kAboveNoise = 10.0;
// ... or above this fraction of the strongest block (energy, -60 dB).
constexpr double kBelowPeak = 1e-6;

}  // namespace

std::optional<double> DecayMs(std::span<const double> impulse, double arrivalSample, int sampleRate,
                              double spanMs) {
    if (impulse.empty() || sampleRate <= 0 || !std::isfinite(arrivalSample) ||
        arrivalSample < 0.0 || arrivalSample >= static_cast<double>(impulse.size()) ||
        !(spanMs > 0.0 && spanMs <= 60000.0)) {
        return std::nullopt;
    }
    const auto block = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::lround(kBlockMs * sampleRate / 1000.0)));
    const std::size_t span = std::min(
        impulse.size(), static_cast<std::size_t>(std::lround(spanMs * sampleRate / 1000.0)));
    const std::size_t blocks = span / block;
    if (blocks < 4) return std::nullopt;
    // Circular: an arrival near the end goes on at the start.
    const auto start = static_cast<std::size_t>(arrivalSample);
    std::vector<double> energy(blocks, 0.0);
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < block; ++i) {
            const double v = impulse[(start + b * block + i) % impulse.size()];
            energy[b] += v * v;
        }
    }
    std::vector<double> sorted = energy;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(blocks / 2), sorted.end());
    const double noise = sorted[blocks / 2];
    const double peak = *std::max_element(energy.begin(), energy.end());
    if (!std::isfinite(peak) || peak <= 0.0) return std::nullopt;
    const double threshold = std::max(noise * kAboveNoise, peak * kBelowPeak);
    std::size_t last = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        if (energy[b] > threshold) last = b + 1;
    }
    return static_cast<double>(last * block) * 1000.0 / sampleRate;
}

}  // namespace vantrel
