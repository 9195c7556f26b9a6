// Wall time of one `vantrel-cli measure` of one output against the sweep's own playing time
// (goal: at most 1.25 times), through a private PulseAudio server and the virtual car: muting the
// other outputs, the noise capture, the sweep, the analysis, the file and putting everything back.
// Uses the server in PULSE_SERVER when set, else starts its own with tests/audio/PulseServer.sh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "PrivateServer.h"
#include "cli/CliMeasure.h"
#include "core/measure/Sweep.h"
#include "sim/SimAudio.h"
#include "sim/VirtualAmplifier.h"

namespace {

void BM_MeasureOneOutput(benchmark::State& state) {
    const std::string& server = vantrel::Server().address;
    if (server.empty()) {
        state.SkipWithError("no PulseAudio server (set PULSE_SERVER or install pulseaudio)");
        return;
    }
    const vantrel::sim::CarRead car =
        vantrel::sim::LoadCar(VANTREL_SOURCE_DIR "/data/cars/sedan.ini");
    if (!car.Car) {
        state.SkipWithError(car.Error.c_str());
        return;
    }
    vantrel::sim::SimOptions options;
    options.port = 0;
    vantrel::sim::VirtualAmplifier amp(options);
    std::string error;
    if (!amp.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    vantrel::sim::SimAudioOptions audioOptions;
    audioOptions.Server = server;
    vantrel::sim::SimAudio audio(amp, *car.Car, audioOptions);
    if (!audio.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto length = static_cast<std::size_t>(state.range(0));
    const auto out = std::filesystem::temp_directory_path() /
                     ("vantrel-bench-measure-" + std::to_string(::getpid()));
    const std::vector<std::string> args = {
        "1",      "--out",        out.string(), "--length",           std::to_string(length),
        "--play", "vantrel_line", "--record",   "vantrel_mic.monitor"};
    vantrel::MeasureCommandContext context;
    context.host = "127.0.0.1";
    context.port = amp.Port();
    context.pulseServer = server;
    double wall = 0.0;
    for (auto _ : state) {
        std::ostringstream stdOut, stdErr;
        const auto begin = std::chrono::steady_clock::now();
        const int code = vantrel::RunMeasureCommand(args, context, stdOut, stdErr);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (code != 0) {
            state.SkipWithError(stdErr.str().c_str());
            break;
        }
    }
    const double sweepSeconds = static_cast<double>(length) / 48000.0;
    state.counters["sweep_s"] = sweepSeconds;
    state.counters["ratio"] = state.iterations() > 0
                                  ? wall / static_cast<double>(state.iterations()) / sweepSeconds
                                  : 0.0;
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
}
BENCHMARK(BM_MeasureOneOutput)
    ->Arg(std::int64_t{1} << 16)
    ->Arg(static_cast<std::int64_t>(vantrel::kDefaultSweepLength))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
