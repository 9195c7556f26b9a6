// A car tuned end to end by the command line, as a script would: download, crossovers set by
// hand, store, measure at two positions, autotune, store, measure again. Against the virtual car
// through the private PulseAudio server the test run starts (ctest fixture pulse_server).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio/PulseCheck.h"
#include "cli/Cli.h"
#include "cli/CliMeasure.h"
#include "core/autoeq/AutoTune.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/model/PresetFile.h"
#include "core/response/Measurement.h"
#include "sim/CarRenderer.h"
#include "sim/SimAudio.h"
#include "sim/VirtualAmplifier.h"
#include "sim/VirtualDevice.h"
#include "support/TempFolder.h"

namespace vantrel {
namespace {

constexpr const char* kCarFile = VANTREL_SOURCE_DIR "/data/cars/coupe.ini";
// Long enough that the subwoofer's start, read partly from the roll-off above its band, is the
// same from one measurement to the next to a few microseconds.
constexpr const char* kSweepLength = "131072";
// The outputs tuned: tweeter, woofer, rear fill and subwoofer.
const std::vector<int> kTuned = {1, 2, 3, 4};
// The arrivals the tune aligns, after it, within what a delay on the 0.02 ms grid can reach. The
// subwoofer arrives 3 to 5 ms after the others before the tune.
constexpr double kArrivalSpreadMs = 0.02;

class CarAutoTuneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string problem = test::CheckPulseServer();
        ASSERT_TRUE(problem.empty()) << problem;
        sim::CarRead read = sim::LoadCar(kCarFile);
        ASSERT_TRUE(read.Car) << read.Error;
        sim::SimOptions options;
        options.port = 0;
        m_amp = std::make_unique<sim::VirtualAmplifier>(options);
        ASSERT_TRUE(m_amp->Start());
        // Marked as the coupe is built: FL Tweeter, FL Woofer, RL Full, C Woofer.
        const std::uint8_t marks[4] = {2, 4, 9, 20};
        m_amp->WriteMemory(sim::kChannelAssignAddress, marks, 4);
        sim::SimAudioOptions audio;
        audio.Server = test::PulseServer();
        m_audio = std::make_unique<sim::SimAudio>(*m_amp, *read.Car, audio);
        std::string error;
        ASSERT_TRUE(m_audio->Start(&error)) << error;
        m_adaptor = "127.0.0.1:" + std::to_string(m_amp->Port());
    }

    void TearDown() override {
        if (m_audio) m_audio->Stop();
    }

    int Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--adaptor", m_adaptor, "--data-dir", VANTREL_BUILD_DATA_DIR});
        m_stdout.str("");
        m_stderr.str("");
        return RunCli(args, m_stdout, m_stderr);
    }

    // Measures the tuned outputs into `dir` as position `position`; their arrivals by output.
    std::map<int, double> Measure(const std::filesystem::path& dir, const std::string& position) {
        std::vector<std::string> args;
        for (const int c : kTuned) args.push_back(std::to_string(c));
        args.insert(args.end(),
                    {"--out", dir.string(), "--length", kSweepLength, "--position", position,
                     "--play", "vantrel_line", "--record", "vantrel_mic.monitor",
                     // The virtual car's tweeter has its own crossover in the car file.
                     "--allow-tweeter"});
        MeasureCommandContext context;
        context.host = "127.0.0.1";
        context.port = m_amp->Port();
        context.pulseServer = test::PulseServer();
        m_stdout.str("");
        m_stderr.str("");
        EXPECT_EQ(RunMeasureCommand(args, context, m_stdout, m_stderr), 0) << m_stderr.str();
        std::map<int, double> arrivals;
        std::istringstream lines(m_stdout.str());
        for (std::string line; std::getline(lines, line);) {
            int channel = 0;
            double arrival = 0.0;
            const std::string shape = "channel %d position " + position + " arrival=%lf ms";
            if (std::sscanf(line.c_str(), shape.c_str(), &channel, &arrival) == 2) {
                arrivals[channel] = arrival;
            }
        }
        EXPECT_EQ(arrivals.size(), kTuned.size()) << m_stdout.str();
        return arrivals;
    }

    std::unique_ptr<sim::VirtualAmplifier> m_amp;
    std::unique_ptr<sim::SimAudio> m_audio;
    std::string m_adaptor;
    test::TempFolder m_folder{"vantrel-car-autotune"};
    std::ostringstream m_stdout;
    std::ostringstream m_stderr;
};

TEST_F(CarAutoTuneTest, MeasureAutotuneStoreMeasureAgain) {
    const std::filesystem::path preset = m_folder / "car.dat";
    ASSERT_EQ(Cli({"download", preset.string(), "--yes"}), 0) << m_stderr.str();

    // The installer's crossovers first; the woofer starts with a delay and a trim of its own,
    // which the measurement hears and the tune must see through.
    ParameterModel model;
    InitSetups(model);
    ASSERT_TRUE(LoadPresetFile(model, preset));
    SetupRecord& setup = model.Setups[0];
    ChannelRecord& tweeter = setup.Channels[0];
    tweeter.HighPassOn = 1;
    tweeter.HighPassFreq = 2500.0f;
    tweeter.HighPassSlope = 24;
    ChannelRecord& woofer = setup.Channels[1];
    woofer.HighPassOn = 1;
    woofer.HighPassFreq = 60.0f;
    woofer.HighPassSlope = 12;
    woofer.LowPassOn = 1;
    woofer.LowPassFreq = 2500.0f;
    woofer.LowPassSlope = 24;
    woofer.DelayOn = 1;
    woofer.DelayTime = 1.2f;
    woofer.Trim = 3.0f;
    ChannelRecord& rear = setup.Channels[2];
    rear.HighPassOn = 1;
    rear.HighPassFreq = 120.0f;
    rear.HighPassSlope = 24;
    ChannelRecord& sub = setup.Channels[3];
    sub.LowPassOn = 1;
    sub.LowPassFreq = 80.0f;
    sub.LowPassSlope = 24;
    ASSERT_TRUE(SavePresetFile(model, preset));
    ASSERT_EQ(Cli({"store", preset.string(), "--activate", "1"}), 0) << m_stderr.str();

    const std::filesystem::path before = m_folder / "before";
    const std::map<int, double> first = Measure(before, "pos1");
    const std::map<int, double> second = Measure(before, "pos2");
    ASSERT_EQ(Cli({"autotune", preset.string(), "1", before.string(), "--channels", "1,2,3,4"}), 0)
        << m_stderr.str();
    const std::string tuneLines = m_stdout.str();
    ASSERT_EQ(Cli({"store", preset.string(), "--activate", "1"}), 0) << m_stderr.str();

    const std::filesystem::path after = m_folder / "after";
    const std::map<int, double> arrivals = Measure(after, "check");
    ASSERT_EQ(arrivals.size(), kTuned.size());
    std::string arrivalText;
    for (const int c : kTuned) {
        arrivalText += "channel " + std::to_string(c) + " arrival pos1 " +
                       std::to_string(first.at(c)) + " pos2 " + std::to_string(second.at(c)) +
                       " after " + std::to_string(arrivals.at(c)) + " ms\n";
    }
    // Measure reads each arrival with the amplifier's own filters taken out, so the new EQ,
    // trims and crossovers leave it in place and the delays land where the tune put them.
    double earliest = 1e9;
    double latest = -1e9;
    for (const int c : kTuned) {
        earliest = std::min(earliest, arrivals.at(c));
        latest = std::max(latest, arrivals.at(c));
    }
    EXPECT_LE(latest - earliest, kArrivalSpreadMs) << tuneLines << arrivalText;
    std::cout << tuneLines << arrivalText;

    ParameterModel tuned;
    InitSetups(tuned);
    ASSERT_TRUE(LoadPresetFile(tuned, preset));
    std::map<int, double> levels;
    for (const int c : kTuned) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const MeasurementResult read =
            LoadMeasurement(after / ("ch" + std::to_string(c) + "-check.txt"));
        ASSERT_TRUE(read.Data) << read.Error;
        const Curve measured = CurveFromMeasurement(*read.Data);
        const Passband passband =
            ChannelPassband(tuned.Setups[0].Channels[static_cast<std::size_t>(c - 1)]);
        double low = std::max(kDefaultFitLowHz, passband.LowHz);
        double high = std::min(kDefaultFitHighHz, passband.HighHz);
        if (!(high > low)) {
            // A subwoofer below the match range: its passband, as the tune fitted it.
            low = passband.LowHz;
            high = passband.HighHz;
        }
        const auto level = PassbandLevelDb(measured, low, high);
        ASSERT_TRUE(level);
        levels[c] = *level;
        const std::vector<double> grid = FigureGrid(low, high);
        const Curve smoothed = SmoothCurveAt(measured, kDefaultSmoothingFraction, grid);
        const TargetSpec car;  // the default target of autotune
        const FitFigures figures = ComputeFigures(smoothed.Db, TargetDb(car, grid, smoothed.Db));
        EXPECT_LE(figures.RmsDb, 1.5) << tuneLines;
        std::cout << "channel " << c << " level " << *level << " dB residual rms " << figures.RmsDb
                  << " dB over " << low << ".." << high << " Hz\n";
    }
    double mean = 0.0;
    for (const auto& [c, level] : levels) mean += level / static_cast<double>(levels.size());
    for (const auto& [c, level] : levels) {
        EXPECT_NEAR(level, mean, 0.5) << "channel " << c << "\n" << tuneLines;
    }
}

}  // namespace
}  // namespace vantrel
