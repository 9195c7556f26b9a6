// A car tuned end to end by the command line, as a script would: download, crossovers set by
// hand (or all still off), store, measure at two positions, autotune, store, measure again, and
// the check the window's Verify makes. Against the virtual car through the private PulseAudio
// server the test run starts (ctest fixture pulse_server).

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
#include "core/autoeq/TuneVerify.h"
#include "core/measure/RewText.h"
#include "core/model/PresetFile.h"
#include "core/platform/FileText.h"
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
    // The measurements `measure` wrote into `dir` for `position`, as the analysis takes them.
    static std::vector<TuneChannelInput> Read(const std::filesystem::path& dir,
                                              const std::vector<std::string>& positions) {
        std::vector<TuneChannelInput> inputs;
        for (const int c : kTuned) {
            TuneChannelInput input;
            input.Channel = c - 1;
            for (const std::string& position : positions) {
                const std::filesystem::path file =
                    dir / ("ch" + std::to_string(c) + "-" + position + ".txt");
                const TextRead text = ReadTextFile(file, kMaxMeasurementFileBytes);
                EXPECT_TRUE(text.text) << file;
                if (!text.text) continue;
                const MeasurementResult read = ParseMeasurement(*text.text);
                EXPECT_TRUE(read.Data) << read.Error;
                if (!read.Data) continue;
                input.Positions.push_back(
                    {CurveFromMeasurement(*read.Data), ReadRewArrivalMs(*text.text)});
            }
            inputs.push_back(std::move(input));
        }
        return inputs;
    }

    // Download, the installer's crossovers when `crossovers` (else all off, as a tune starts),
    // store, measure at two positions, autotune, store, measure again; then the same check the
    // window's Verify makes. Every channel must come out within its goals, or autotune must have
    // said which it cannot meet and exited 1.
    void TuneTheCar(bool crossovers) {
        const std::filesystem::path preset = m_folder / "car.dat";
        ASSERT_EQ(Cli({"download", preset.string(), "--yes"}), 0) << m_stderr.str();

        // The woofer starts with a delay and a trim of its own, which the measurement hears and
        // the tune must see through.
        ParameterModel model;
        InitSetups(model);
        ASSERT_TRUE(LoadPresetFile(model, preset));
        SetupRecord& setup = model.Setups[0];
        const auto set = [&](ChannelRecord& c, float highPass, float lowPass) {
            c.HighPassOn = crossovers && highPass > 0.0f;
            c.HighPassFreq = highPass > 0.0f ? highPass : c.HighPassFreq;
            c.HighPassSlope = 24;
            c.LowPassOn = crossovers && lowPass > 0.0f;
            c.LowPassFreq = lowPass > 0.0f ? lowPass : c.LowPassFreq;
            c.LowPassSlope = 24;
        };
        set(setup.Channels[0], 2500.0f, 0.0f);   // tweeter
        set(setup.Channels[1], 60.0f, 2500.0f);  // woofer
        setup.Channels[1].HighPassSlope = 12;
        setup.Channels[1].DelayOn = 1;
        setup.Channels[1].DelayTime = 1.2f;
        setup.Channels[1].Trim = 3.0f;
        set(setup.Channels[2], 120.0f, 0.0f);  // rear fill
        set(setup.Channels[3], 0.0f, 80.0f);   // subwoofer
        ASSERT_TRUE(SavePresetFile(model, preset));
        ASSERT_EQ(Cli({"store", preset.string(), "--activate", "1"}), 0) << m_stderr.str();

        const std::filesystem::path before = m_folder / "before";
        const std::map<int, double> first = Measure(before, "pos1");
        const std::map<int, double> second = Measure(before, "pos2");
        const int status =
            Cli({"autotune", preset.string(), "1", before.string(), "--channels", "1,2,3,4"});
        const std::string tuneLines = m_stdout.str() + m_stderr.str();
        ASSERT_TRUE(status == 0 || status == 1) << tuneLines;
        // The analysis the command made, made again here from the same files and setup.
        AutoTuneRequest request;
        request.Channels = Read(before, {"pos1", "pos2"});
        const AutoTuneResult tune = AnalyseAutoTune(request, setup);
        ASSERT_TRUE(tune.Ok) << tune.Error;
        EXPECT_EQ(status, tune.Good() ? 0 : 1) << tuneLines;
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
        const std::vector<VerifiedChannel> verified = VerifyTune(tune, Read(after, {"check"}));
        std::string verifyText;
        for (const VerifiedChannel& v : verified) {
            verifyText += "channel " + std::to_string(v.Channel + 1) + ": " + VerifyVerdict(v) +
                          " rms " + std::to_string(v.Figures.RmsDb) + " level " +
                          std::to_string(v.LevelOffDb) + " arrival " +
                          std::to_string(v.ArrivalOffMs.value_or(-99.0)) + " phase " +
                          std::to_string(v.PhaseOffDeg.value_or(-999.0)) + "\n";
        }
        std::cout << tuneLines << arrivalText << verifyText;
        ASSERT_EQ(verified.size(), kTuned.size());
        for (const VerifiedChannel& v : verified) {
            // The levels and the arrivals (the subwoofer's by phase where it meets the others)
            // the coupe allows; a residual only where the tune said so.
            EXPECT_TRUE(v.LevelOk && v.ArrivalOk) << verifyText << tuneLines;
            EXPECT_FALSE(v.MissedUnannounced()) << verifyText << tuneLines;
        }
        // Measure reads each arrival with the amplifier's own filters taken out, so the new EQ,
        // trims and crossovers leave it in place and the delays land where the tune put them.
        for (const VerifiedChannel& v : verified) {
            if (v.PhaseAtHz > 0.0) continue;
            ASSERT_TRUE(v.ArrivalMovedMs) << verifyText;
            EXPECT_LE(std::abs(*v.ArrivalMovedMs), kVerifyArrivalGoalMs) << verifyText;
        }
    }
};

TEST_F(CarAutoTuneTest, MeasureAutotuneStoreMeasureAgain) { TuneTheCar(true); }

TEST_F(CarAutoTuneTest, MeasureAutotuneStoreMeasureAgainWithTheCrossoversOff) { TuneTheCar(false); }

}  // namespace
}  // namespace vantrel
