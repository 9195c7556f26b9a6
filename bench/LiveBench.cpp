// The live analysis's cost: one update (a 2^14-point transfer function and coherence, smoothing,
// the curve's points and the microphone's bands), the delay finder, and the whole of it running
// at the pace of real time (the noise, the rings and every update) as a share of one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/live/LiveAnalyser.h"
#include "core/live/LiveNoise.h"
#include "core/live/LiveRun.h"

namespace vantrel {
namespace {

// The microphone as a delayed, attenuated loopback with a little noise: a recording to analyse.
std::vector<float> Recording(std::size_t frames) {
    NoiseSource noise(NoiseSettings{});
    std::vector<float> played(frames);
    noise.Generate(played);
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float late = i >= 240 ? played[i - 240] : 0.0f;
        out[2 * i] = 0.3f * late + 1e-4f * static_cast<float>((i * 7919) % 101) / 101.0f;
        out[2 * i + 1] = played[i];
    }
    return out;
}

void BM_LiveUpdate(benchmark::State& state) {
    const LiveSettings settings;
    LiveAnalyser analyser(settings);
    const std::vector<float> recording = Recording(settings.Frame * 4);
    const std::size_t frames = recording.size() / 2;
    LiveView view;
    view.Smoothing = static_cast<int>(state.range(0));
    std::size_t at = 0;
    for (auto _ : state) {
        // One hop of new frames, then the update they make due.
        if (at + settings.Hop > frames) at = 0;
        analyser.Push(std::span<const float>(recording.data() + 2 * at, 2 * settings.Hop), 2,
                      ChannelMap{});
        at += settings.Hop;
        analyser.Update(view);
        benchmark::DoNotOptimize(analyser.Curve().Db.data());
    }
    state.counters["points"] = static_cast<double>(analyser.Curve().Hz.size());
}
BENCHMARK(BM_LiveUpdate)->Arg(6)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_LiveDelayFinder(benchmark::State& state) {
    const LiveSettings settings;
    LiveAnalyser analyser(settings);
    const std::vector<float> recording = Recording(settings.Frame * 2);
    analyser.Push(recording, 2, ChannelMap{});
    analyser.Update({});
    for (auto _ : state) benchmark::DoNotOptimize(analyser.ArrivalMs());
}
BENCHMARK(BM_LiveDelayFinder)->Unit(benchmark::kMillisecond);

// A sound card that plays and records in 10 ms blocks at the pace of real time; the microphone
// hears the noise 5 ms late.
class RealTimeIo : public AudioIo {
public:
    AudioFormat Format() const override { return {}; }
    std::vector<AudioDevice> Devices() override { return {}; }
    PlayRecordResult PlayRecord(const PlayRecordRequest&) override { return {}; }
    StreamResult Stream(const StreamRequest& request) override {
        constexpr std::size_t kBlock = 480;
        std::vector<float> out(2 * kBlock);
        std::vector<float> in(2 * kBlock);
        std::vector<float> late(240, 0.0f);
        auto next = std::chrono::steady_clock::now();
        while (!request.Stop->load()) {
            request.Fill(out);
            for (std::size_t i = 0; i < kBlock; ++i) {
                late.push_back(out[2 * i]);
                in[2 * i] = 0.3f * late[i];
                in[2 * i + 1] = out[2 * i + 1];
            }
            late.erase(late.begin(), late.begin() + kBlock);
            request.Recorded(in);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        return {true, {}};
    }
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Live mode in the core as it runs: the share of one core it takes, and its updates a second.
void BM_LiveModeAtRealTime(benchmark::State& state) {
    constexpr auto kRun = std::chrono::seconds(5);
    double share = 0.0;
    double rate = 0.0;
    for (auto _ : state) {
        RealTimeIo io;
        LiveRun run(io, LiveRunSettings{});
        std::atomic<int> updates{0};
        run.updated = [&] { ++updates; };
        std::string error;
        if (!run.Start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double cpu = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int first = updates.load();
        std::this_thread::sleep_for(kRun);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        share = (ProcessCpuSeconds() - cpu) / wall;
        rate = (updates.load() - first) / wall;
        run.Stop();
    }
    state.counters["core_share"] = share;
    state.counters["updates_per_s"] = rate;
}
BENCHMARK(BM_LiveModeAtRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace vantrel
