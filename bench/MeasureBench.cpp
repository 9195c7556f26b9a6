// Cost of turning one recorded 2^18-sample sweep (about 5.5 s at 48 kHz) into a measurement:
// deconvolution of the microphone and the loopback, arrival, response and distortion. The goal
// is 30 ms, with the inverse sweep prepared while the sweep plays; preparing it is measured too.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/measure/MeasurementRun.h"

namespace {

using vantrel::AudioBuffer;
using vantrel::MeasureSettings;

MeasureSettings Settings() {
    MeasureSettings settings;
    settings.Sweep.Length = std::size_t{1} << 18;
    return settings;
}

// The sweep played back through a gain, a short echo and 2 ms of latency, with the loopback.
AudioBuffer Recording(const MeasureSettings& settings) {
    const vantrel::ChannelMap map;
    const AudioBuffer played = vantrel::BuildSweepOutput(settings, map, 2);
    AudioBuffer recorded;
    recorded.Channels = 2;
    recorded.Samples.assign(played.Samples.size(), 0.0f);
    const std::size_t frames = played.Frames();
    constexpr std::size_t kLatency = 96;
    constexpr std::size_t kEcho = 300;
    for (std::size_t i = kLatency; i < frames; ++i) {
        const float direct = played.Samples[2 * (i - kLatency)];
        const float echo =
            i >= kLatency + kEcho ? played.Samples[2 * (i - kLatency - kEcho)] : 0.0f;
        recorded.Samples[2 * i] = 0.3f * direct + 0.1f * echo;
        recorded.Samples[2 * i + 1] = direct;
    }
    return recorded;
}

void BM_AnalyseSweep(benchmark::State& state) {
    const MeasureSettings settings = Settings();
    const std::vector<AudioBuffer> recordings{Recording(settings)};
    vantrel::SweepDeconvolver deconvolver(settings.Sweep, vantrel::SweepRecordFrames(settings));
    for (auto _ : state) {
        vantrel::MeasureResult result =
            vantrel::AnalyseSweeps(settings, {}, recordings, nullptr, &deconvolver);
        benchmark::DoNotOptimize(result);
        if (!result.Ok) {
            state.SkipWithError("the measurement failed");
            break;
        }
    }
}
BENCHMARK(BM_AnalyseSweep)->Unit(benchmark::kMillisecond);

void BM_PrepareInverseSweep(benchmark::State& state) {
    const MeasureSettings settings = Settings();
    for (auto _ : state) {
        vantrel::SweepDeconvolver deconvolver(settings.Sweep, vantrel::SweepRecordFrames(settings));
        benchmark::DoNotOptimize(deconvolver.Size());
    }
}
BENCHMARK(BM_PrepareInverseSweep)->Unit(benchmark::kMillisecond);

}  // namespace
