// The analysis of an automatic tune after the last sweep: 4 channels at 3 positions, each curve as
// measure writes it for a 2^16-sample sweep (about 11000 bins of 1.95 Hz with phase). Timed alone
// on curves in memory (as the window has them) and as `vantrel-cli autotune` on files (reading,
// analysis and the preset's rewrite). The goal is at most a second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "core/autoeq/AutoTune.h"
#include "core/model/PresetFile.h"
#include "core/model/TuneExchange.h"
#include "core/response/ExactResponse.h"

namespace vantrel {
namespace {

constexpr int kChannels = 4;
constexpr int kPositions = 3;
constexpr double kBinHz = 48000.0 / 24576.0;

struct Speaker {
    double ArrivalMs;
    double GainDb;
    std::vector<Biquad> Sections;  // crossovers and resonances
    double ReflectionMs;
    double ReflectionGain;
};

std::complex<double> At(const Biquad& b, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / 48000.0);
    return (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
}

// A speaker in a car at one position: each position moves the reflection and the arrival a
// little, as a microphone moved around the head does.
TunePosition Measure(const Speaker& s, int position) {
    TunePosition out;
    const double arrival = s.ArrivalMs + 0.03 * position;
    const double reflection = s.ReflectionMs * (1.0 + 0.1 * position);
    for (double hz = 6.0 * kBinHz; hz <= 22000.0; hz += kBinHz) {
        std::complex<double> h = std::pow(10.0, s.GainDb / 20.0);
        for (const Biquad& b : s.Sections) h *= At(b, hz);
        const double w = 2.0 * std::numbers::pi * hz;
        h *= 1.0 + s.ReflectionGain * std::polar(1.0, -w * reflection / 1000.0);
        h *= std::polar(1.0, -w * arrival / 1000.0);
        out.Response.Hz.push_back(hz);
        out.Response.Db.push_back(20.0 * std::log10(std::abs(h) + 1e-12));
        out.Response.PhaseDeg.push_back(std::arg(h) * 180.0 / std::numbers::pi);
    }
    out.ArrivalMs = arrival;
    return out;
}

std::vector<Speaker> Car() {
    return {
        {4.4,
         -13.0,
         {PeakingSection(5.0, 4500.0, 2.5), PeakingSection(-12.0, 800.0, 0.7)},
         0.7,
         0.2},
        {6.5, -10.0, {PeakingSection(5.0, 180.0, 2.0), PeakingSection(4.0, 900.0, 3.0)}, 1.3, 0.2},
        {6.4,
         -16.0,
         {PeakingSection(4.0, 700.0, 2.5), PeakingSection(3.0, 3000.0, 4.0)},
         1.9,
         0.22},
        {8.6, -7.0, {PeakingSection(6.0, 55.0, 3.0)}, 4.0, 0.25},
    };
}

SetupRecord Setup() {
    SetupRecord setup;
    const float hp[kChannels] = {2500.0f, 60.0f, 120.0f, 0.0f};
    const float lp[kChannels] = {0.0f, 2500.0f, 0.0f, 80.0f};
    for (int c = 0; c < kChannels; ++c) {
        ChannelRecord& ch = setup.Channels[static_cast<std::size_t>(c)];
        ch.HighPassOn = hp[c] > 0.0f ? 1 : 0;
        ch.HighPassFreq = hp[c] > 0.0f ? hp[c] : ch.HighPassFreq;
        ch.HighPassSlope = 24;
        ch.LowPassOn = lp[c] > 0.0f ? 1 : 0;
        ch.LowPassFreq = lp[c] > 0.0f ? lp[c] : ch.LowPassFreq;
        ch.LowPassSlope = 24;
    }
    return setup;
}

AutoTuneRequest Request() {
    AutoTuneRequest request;
    const std::vector<Speaker> car = Car();
    for (int c = 0; c < kChannels; ++c) {
        TuneChannelInput input;
        input.Channel = c;
        for (int p = 0; p < kPositions; ++p) {
            input.Positions.push_back(Measure(car[static_cast<std::size_t>(c)], p));
        }
        request.Channels.push_back(std::move(input));
    }
    return request;
}

void BM_AnalyseAutoTune(benchmark::State& state) {
    const AutoTuneRequest request = Request();
    const SetupRecord setup = Setup();
    for (auto _ : state) {
        const AutoTuneResult result = AnalyseAutoTune(request, setup);
        if (!result.Ok) state.SkipWithError(result.Error.c_str());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AnalyseAutoTune)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command line's whole run on the files measure would have written.
void BM_CliAutoTune(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "vantrel-autotune-bench";
    fs::create_directories(dir);
    const AutoTuneRequest request = Request();
    for (const TuneChannelInput& input : request.Channels) {
        for (std::size_t p = 0; p < input.Positions.size(); ++p) {
            const TunePosition& pos = input.Positions[p];
            std::ofstream out(dir / ("ch" + std::to_string(input.Channel + 1) + "-pos" +
                                     std::to_string(p + 1) + ".txt"));
            out << "* Arrival: " << DecimalText(*pos.ArrivalMs, 3) << " ms\n";
            for (std::size_t i = 0; i < pos.Response.Size(); ++i) {
                out << DecimalText(pos.Response.Hz[i], 3) << ' '
                    << DecimalText(pos.Response.Db[i], 3) << ' '
                    << DecimalText(pos.Response.PhaseDeg[i], 2) << '\n';
            }
        }
    }
    ParameterModel model;
    InitSetups(model);
    model.Setups[0] = Setup();
    const fs::path preset = dir / "car.dat";
    for (auto _ : state) {
        state.PauseTiming();
        SavePresetFile(model, preset);
        state.ResumeTiming();
        std::ostringstream out;
        std::ostringstream err;
        if (RunCli({"autotune", preset.string(), "1", dir.string()}, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_CliAutoTune)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vantrel
