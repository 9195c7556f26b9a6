/*
 * Renders the microphone signal one block at a time. The DSP's outputs pass through each speaker's
 * biquad cascade and are appended to a per-output history. That history is convolved with one
 * fractional-delay kernel per path (the direct sound and each reflection), and the results are
 * scaled and added over Gaussian noise. Filter states, histories and the noise generator carry
 * over between calls, so blocks must reach one renderer in playing order.
 */
#include "sim/CarRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::sim {

namespace {

// Longest delay: latency, the output's delay, the distance and a reflection, with room to spare.
constexpr std::size_t kHistory = 1 << 15;

}  // namespace

// Only present outputs get filters, state and history. The history starts as kHistory zeros
// already counted as silent, so reads never fall before its start and convolution stays off until
// the output plays.
CarRenderer::CarRenderer(VirtualCar car, std::uint32_t noiseSeed)
    : m_car(std::move(car)), m_noise(noiseSeed) {
    for (std::size_t k = 0; k < kCarOutputs; ++k) {
        const CarSpeaker& speaker = m_car.Outputs[k];
        if (!speaker.Present) continue;
        m_filters[k] = speaker.Filters;
        m_filterState[k].assign(speaker.Filters.size(), {});
        m_paths[k].resize(1 + speaker.Reflections.size());
        m_history[k].assign(kHistory, 0.0);
        m_silentFor[k] = kHistory;
    }
}

// Gain is set on every call, but the kernel is rebuilt only when the delay changes. A fresh Path's
// delay of -1 forces the first build.
void CarRenderer::SetPath(Path& path, double delaySamples, double gain) {
    path.gain = gain;
    if (delaySamples == path.delaySamples) return;
    path.delaySamples = delaySamples;
    // Too early for the kernel's lead: it is held there (the car file's latency makes room).
    const double d = std::max(delaySamples, static_cast<double>(kKernelHalf));
    const double whole = std::floor(d);
    const double fraction = d - whole;
    // Example: d = 100.3 gives whole 100, fraction 0.3 and path.whole 69. Taps 0..63 then read
    // 69..132 samples back, and tap 31, reading 100 back, has t = -0.3. The clamp keeps path.whole
    // at least 1.
    path.whole = static_cast<std::size_t>(whole) - kKernelHalf + 1;
    // Tap i reads the sample (whole - kKernelHalf + 1 + i) back; the kernel's centre is `d`.
    const int taps = 2 * kKernelHalf;
    double sum = 0.0;
    for (int i = 0; i < taps; ++i) {
        const double t = static_cast<double>(i - kKernelHalf + 1) - fraction;  // 0 at the centre
        const double sinc =
            t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        const double x = (t + kKernelHalf) / (2.0 * kKernelHalf);  // 0..1 across the window
        const double window = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * x) +
                              0.08 * std::cos(4.0 * std::numbers::pi * x);
        path.kernel[static_cast<std::size_t>(i)] = sinc * window;
        sum += sinc * window;
    }
    // The taps are normalised to sum to 1, so a constant signal passes at unity gain whatever the
    // fraction.
    for (double& k : path.kernel) k /= sum;
}

void CarRenderer::Process(AmpDsp& dsp, std::span<const double> in, std::span<double> mic) {
    dsp.Process(in, m_outputs);
    // A NoiseDb at or below -199 means no noise. The mic block is overwritten with noise before
    // any path adds to it.
    const double noise = m_car.NoiseDb > -199.0 ? std::pow(10.0, m_car.NoiseDb / 20.0) : 0.0;
    const double latency = m_car.LatencyMs * kCarSampleRate / 1000.0;
    for (std::size_t i = 0; i < mic.size(); ++i) mic[i] = noise * m_gauss(m_noise);

    for (std::size_t k = 0; k < kCarOutputs; ++k) {
        const CarSpeaker& speaker = m_car.Outputs[k];
        if (!speaker.Present) continue;
        const ExactChannel& channel = dsp.Channel(static_cast<int>(k));
        // The direct arrival in samples is the car's latency, plus the channel's DSP delay (a
        // negative delay counts as zero), plus the speaker's own delay.
        const double direct = latency + std::max(channel.DelaySeconds, 0.0) * kCarSampleRate +
                              speaker.DelayMs() * kCarSampleRate / 1000.0;
        std::vector<Path>& paths = m_paths[k];
        SetPath(paths[0], direct, std::pow(10.0, speaker.GainDb / 20.0));
        for (std::size_t r = 0; r < speaker.Reflections.size(); ++r) {
            const CarReflection& reflection = speaker.Reflections[r];
            SetPath(paths[r + 1], direct + reflection.DelayMs * kCarSampleRate / 1000.0,
                    std::pow(10.0, (speaker.GainDb + reflection.GainDb) / 20.0));
        }

        std::vector<double>& signal = m_outputs[k];
        for (std::size_t f = 0; f < m_filters[k].size(); ++f) {
            const Biquad& b = m_filters[k][f];
            auto& s = m_filterState[k][f];  // x1 x2 y1 y2
            for (double& v : signal) {
                const double x = v;
                // Direct form I, computed in place. The state persists across blocks, so every
                // biquad runs continuously.
                v = b.b0 * x + b.b1 * s[0] + b.b2 * s[1] - b.a1 * s[2] - b.a2 * s[3];
                s[1] = s[0];
                s[0] = x;
                s[3] = s[2];
                s[2] = v;
            }
        }
        const bool silent =
            std::all_of(signal.begin(), signal.end(), [](double v) { return v == 0.0; });
        // Counts consecutive zero samples up to kHistory. Once it reaches kHistory, every sample a
        // kernel can read is zero.
        m_silentFor[k] = silent ? std::min(m_silentFor[k] + signal.size(), kHistory) : 0;
        std::vector<double>& history = m_history[k];
        // The history is trimmed only when it would pass 2 * kHistory, keeping the newest kHistory
        // samples. The erase is therefore amortised, and at least kHistory samples always precede
        // the new block.
        if (history.size() + signal.size() > 2 * kHistory) {
            history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kHistory));
        }
        const std::size_t first = history.size();
        history.insert(history.end(), signal.begin(), signal.end());
        if (m_silentFor[k] >= kHistory) continue;
        for (const Path& path : paths) {
            // A path reaching back further than kHistory would read before the history's start, so
            // it is left out.
            if (path.whole + path.kernel.size() > kHistory) continue;
            for (std::size_t i = 0; i < signal.size(); ++i) {
                // Tap j reads `whole + j` samples back; four sums so the loop pipelines.
                const double* x = history.data() + (first + i - path.whole);
                const double* h = path.kernel.data();
                double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
                for (std::size_t j = 0; j < path.kernel.size(); j += 4) {
                    a0 += h[j] * x[-static_cast<std::ptrdiff_t>(j)];
                    a1 += h[j + 1] * x[-static_cast<std::ptrdiff_t>(j + 1)];
                    a2 += h[j + 2] * x[-static_cast<std::ptrdiff_t>(j + 2)];
                    a3 += h[j + 3] * x[-static_cast<std::ptrdiff_t>(j + 3)];
                }
                mic[i] += path.gain * ((a0 + a1) + (a2 + a3));
            }
        }
    }
}

}  // namespace vantrel::sim
