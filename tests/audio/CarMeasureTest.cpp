// vantrel-cli measure against the virtual car, through the private PulseAudio server the test run
// starts (ctest fixture pulse_server): what is measured is what the car file says, the arrivals
// fall where the model puts them, repeated sweeps agree, and the amplifier's memory is as it was
// after every measurement, a cancelled one and one whose link failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>

#include "audio/CarAmplifierFixture.h"
#include "audio/PulseCheck.h"
#include "cli/Cli.h"
#include "cli/CliMeasure.h"
#include "core/autoeq/Curve.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/autoeq/Smoothing.h"
#include "core/link/CDSPSocket.h"
#include "core/measure/MeasurementRun.h"
#include "core/measure/PulseAudioIo.h"
#include "core/measure/RewText.h"
#include "core/model/SetupTransfer.h"
#include "core/platform/FileText.h"
#include "core/response/Measurement.h"
#include "core/tune/TuneFolder.h"
#include "sim/SimAudio.h"
#include "sim/VirtualAmplifier.h"
#include "sim/VirtualCar.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kTestSweep = std::size_t{1} << 16;

using test::CheckPulseServer;
using test::PulseServer;

class CarMeasureTest : public test::CarAmplifierTest {
protected:
    void SetUp() override {
        CarAmplifierTest::SetUp();
        m_out = std::filesystem::temp_directory_path() /
                ("vantrel-measure-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_out);
    }

    void TearDown() override {
        CarAmplifierTest::TearDown();
        std::filesystem::remove_all(m_out);
    }

    // `record`: the source the microphone is taken from, the virtual car's unless a test says.
    int Measure(std::vector<std::string> args, const std::atomic<bool>* cancel = nullptr,
                std::function<std::optional<bool>(const std::string&)> ask = {},
                const std::string& record = "vantrel_mic.monitor") {
        args.insert(args.end(), {"--out", m_out.string(), "--length", std::to_string(kTestSweep),
                                 "--play", "vantrel_line", "--record", record});
        m_stdout.str("");
        m_stderr.str("");
        return RunMeasureCommand(args, Context(cancel, std::move(ask)), m_stdout, m_stderr);
    }

    Curve Smoothed(const std::filesystem::path& file) {
        const MeasurementResult read = LoadMeasurement(file);
        EXPECT_TRUE(read.Data) << read.Error;
        if (!read.Data) return {};
        return SmoothCurveAt(CurveFromMeasurement(*read.Data), kDefaultSmoothingFraction, m_grid);
    }

    // The model of output k alone, at the measured points: the amplifier's words and the car.
    Curve ModelSmoothed(int k, const Curve& measuredRaw) {
        return SmoothCurveAt(ModelOf(k, measuredRaw.Hz), kDefaultSmoothingFraction, m_grid);
    }

    // Where the car model puts output k's direct sound after the line input: the amplifier's
    // latency and delay and the distance. Its speaker, crossovers and reflections are minimum
    // phase after that, so this is where its minimum-phase response starts.
    double ModelArrivalMs(int k) {
        const auto words =
            m_amp->ReadMemory(kDeviceImageAddress + SetupImageOffset(0), kSetupImageSize);
        const ExactChannel channel =
            DecodeExactChannel(ConstSetupImage(words.data(), kSetupImageSize), k);
        return m_car.LatencyMs + channel.DelaySeconds * 1000.0 +
               m_car.Outputs[static_cast<std::size_t>(k)].DelayMs();
    }

    std::filesystem::path File(int channel, const std::string& position = "pos1") const {
        return m_out / ("ch" + std::to_string(channel) + "-" + position + ".txt");
    }

    // 1/48-octave points over the band the measurement must get right.
    std::vector<double> m_grid = LogFrequencyGrid(100.0, 10000.0, 48.0);
    std::filesystem::path m_out;
    std::ostringstream m_stdout;
    std::ostringstream m_stderr;
};

// Where an output plays at all: within 30 dB of its loudest, so that the comparison is of the
// speaker and not of the car's noise floor (a subwoofer at 10 kHz).
constexpr double kCompareRangeDb = 30.0;

TEST_F(CarMeasureTest, EveryOutputMeasuresAsTheCarSays) {
    ASSERT_EQ(Measure({"1", "2", "3", "4", "--allow-tweeter"}), 0) << m_stderr.str();
    EXPECT_EQ(Memory(), m_before);

    std::map<int, double> measuredArrival;
    std::istringstream lines(m_stdout.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int channel = 0;
        double arrival = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str(), "channel %d position pos1 arrival=%lf ms", &channel,
                              &arrival),
                  2)
            << line;
        EXPECT_NE(line.find(" dB file=" + File(channel).string()), std::string::npos) << line;
        measuredArrival[channel] = arrival;
        ++count;
    }
    EXPECT_EQ(count, 4) << m_stdout.str();

    for (int k = 0; k < 4; ++k) {
        const MeasurementResult raw = LoadMeasurement(File(k + 1));
        ASSERT_TRUE(raw.Data) << raw.Error;
        const Curve measured = Smoothed(File(k + 1));
        const Curve model = ModelSmoothed(k, CurveFromMeasurement(*raw.Data));
        ASSERT_EQ(measured.Size(), model.Size());
        const double loudest = *std::max_element(model.Db.begin(), model.Db.end());
        int compared = 0;
        for (std::size_t i = 0; i < model.Size(); ++i) {
            if (model.Db[i] < loudest - kCompareRangeDb) continue;
            ++compared;
            EXPECT_NEAR(measured.Db[i], model.Db[i], 0.5)
                << "output " << k + 1 << " at " << model.Hz[i] << " Hz";
        }
        EXPECT_GT(compared, 48) << "output " << k + 1;
    }

    // Differences between outputs, as time alignment uses them, to half a sample: the subwoofer
    // (a hump below 180 Hz) as well as the tweeter.
    const double halfSample = 0.5 * 1000.0 / 48000.0;
    const double modelFirst = ModelArrivalMs(0);
    for (int k = 1; k < 4; ++k) {
        EXPECT_NEAR(measuredArrival[k + 1] - measuredArrival[1], ModelArrivalMs(k) - modelFirst,
                    halfSample)
            << "output " << k + 1 << " (" << m_car.Outputs[static_cast<std::size_t>(k)].Name << ")";
    }
}

TEST_F(CarMeasureTest, RepeatedSweepsAgree) {
    std::vector<Curve> curves;
    for (int i = 1; i <= 5; ++i) {
        const std::string position = "rep" + std::to_string(i);
        ASSERT_EQ(Measure({"2", "--position", position}), 0) << m_stderr.str();
        EXPECT_EQ(Memory(), m_before) << position;
        curves.push_back(Smoothed(File(2, position)));
    }
    const Curve& first = curves.front();
    const double loudest = *std::max_element(first.Db.begin(), first.Db.end());
    for (std::size_t c = 1; c < curves.size(); ++c) {
        ASSERT_EQ(curves[c].Size(), first.Size());
        for (std::size_t i = 0; i < first.Size(); ++i) {
            if (first.Db[i] < loudest - kCompareRangeDb) continue;
            EXPECT_NEAR(curves[c].Db[i], first.Db[i], 0.1)
                << "sweep " << c + 1 << " at " << first.Hz[i] << " Hz";
        }
    }
}

// A tweeter that the amplifier does not high-pass is swept only after a yes; a script that
// cannot answer gets an error line for it and the other channels measured.
TEST_F(CarMeasureTest, AnUnprotectedTweeterIsSweptOnlyAfterAYes) {
    struct Case {
        const char* what;
        std::optional<bool> answer;  // nothing: no terminal
        bool highPass;               // 2 kHz in the amplifier on output 1
        std::vector<std::string> channels;
        int expected;
        int questions;
    } const cases[] = {
        {"a script", std::nullopt, false, {"1", "3"}, 1, 1},
        {"the user says no", false, false, {"1"}, 1, 1},
        {"the user says yes", true, false, {"1"}, 0, 1},
        {"a high-pass protects it", std::nullopt, true, {"1"}, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.highPass) {
            // Through the store conversion, as the window would set it.
            const auto memory = m_amp->ReadMemory(kDeviceImageAddress, kDeviceImageSize);
            DeviceImage image{};
            std::copy(memory.begin(), memory.end(), image.begin());
            SetupArray setups{};
            DownloadConversion(image, 4, setups);
            setups[0].Channels[0].HighPassOn = 1;
            setups[0].Channels[0].HighPassFreq = 2000.0f;
            setups[0].Channels[0].HighPassSlope = 24;
            SetupArray worker = setups;
            StoreConversion(setups, worker, image, 4);
            m_amp->WriteMemory(kDeviceImageAddress, image.data(), image.size());
            m_before = Memory();
        }
        std::filesystem::remove_all(m_out);
        int questions = 0;
        std::string question;
        const int code = Measure(c.channels, nullptr, [&](const std::string& text) {
            ++questions;
            question = text;
            return c.answer;
        });
        EXPECT_EQ(code, c.expected) << c.what << "\n" << m_stderr.str();
        EXPECT_EQ(questions, c.questions) << c.what;
        if (questions > 0) {
            EXPECT_NE(question.find("channel 1 is marked \"FL Tweeter\""), std::string::npos)
                << question;
        }
        EXPECT_EQ(std::filesystem::exists(File(1)), c.expected == 0) << c.what;
        if (c.expected != 0) {
            EXPECT_NE(m_stderr.str().find("measure: channel 1 is marked \"FL Tweeter\""),
                      std::string::npos)
                << c.what << "\n"
                << m_stderr.str();
            EXPECT_EQ(m_stderr.str().find("--allow-tweeter") != std::string::npos,
                      !c.answer.has_value())
                << c.what << "\n"
                << m_stderr.str();
        }
        if (c.channels.size() > 1) {
            EXPECT_TRUE(std::filesystem::exists(File(3))) << c.what;
        }
        EXPECT_EQ(Memory(), m_before) << c.what;
    }
}

// The monitor of the sink played to is the sweep itself, not a microphone: refused as wrong wiring,
// saying what to change, with nothing written and the amplifier as it was.
TEST_F(CarMeasureTest, ARecordingOfTheSweepItselfIsRefusedAsWrongWiring) {
    EXPECT_EQ(Measure({"1", "2", "--allow-tweeter"}, nullptr, {}, "vantrel_line.monitor"), 1);
    EXPECT_NE(m_stderr.str().find("channel 1: The microphone input (channel 1) records the sweep "
                                  "itself"),
              std::string::npos)
        << m_stderr.str();
    EXPECT_NE(m_stderr.str().find("check --play and --record"), std::string::npos)
        << m_stderr.str();
    EXPECT_EQ(m_stdout.str(), "");
    EXPECT_FALSE(std::filesystem::exists(File(1)));
    EXPECT_FALSE(std::filesystem::exists(File(2)));
    EXPECT_EQ(Memory(), m_before);
}

// A folder's positions are all read against the one tune kept beside them: once the amplifier
// plays another, more positions are refused there before anything plays.
TEST_F(CarMeasureTest, AnotherTuneDoesNotJoinAFoldersPositions) {
    ASSERT_EQ(Measure({"2", "--position", "pos1"}), 0) << m_stderr.str();
    EXPECT_TRUE(std::filesystem::exists(m_out / kMeasuredWithFile));
    const auto at = static_cast<std::uint32_t>(kDeviceImageAddress + SetupImageOffset(0) +
                                               DelayPairOffset(1) + kValueWordOffset);
    const std::uint32_t word = EncodeValueWord(2.0 * kDelayScale);
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
        static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    m_amp->WriteMemory(at, bytes, 4);
    const auto requests = m_amp->Requests().size();
    EXPECT_EQ(Measure({"2", "--position", "pos2"}), 1);
    EXPECT_NE(m_stderr.str().find("holds measurements taken with another tune"),
              std::string::npos)
        << m_stderr.str();
    EXPECT_FALSE(std::filesystem::exists(File(2, "pos2")));
    const auto after = m_amp->Requests();
    EXPECT_TRUE(std::none_of(after.begin() + std::ptrdiff_t(requests), after.end(),
                             [](const auto& r) { return r.command == CMD_WRITE_PARAMS; }));
}

// Waits (with a deadline) until the amplifier has seen `count` parameter writes.
bool WaitForWrites(const sim::VirtualAmplifier& amp, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto requests = amp.Requests();
        const auto writes = std::count_if(requests.begin(), requests.end(), [](const auto& r) {
            return r.command == CMD_WRITE_PARAMS;
        });
        if (static_cast<std::size_t>(writes) >= count) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST_F(CarMeasureTest, ACancelledMeasurementPutsEverythingBack) {
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        // Three outputs muted: the measurement is under way.
        EXPECT_TRUE(WaitForWrites(*m_amp, 3));
        cancel = true;
    });
    const int code = Measure({"1", "2", "--allow-tweeter"}, &cancel);
    canceller.join();
    EXPECT_EQ(code, 1);
    EXPECT_NE(m_stderr.str().find("cancelled; the amplifier is as it was"), std::string::npos)
        << m_stderr.str();
    EXPECT_EQ(Memory(), m_before);
    EXPECT_FALSE(std::filesystem::exists(File(1)));
    EXPECT_FALSE(std::filesystem::exists(File(2)));
}

TEST_F(CarMeasureTest, ALinkThatFailsMidwayStillPutsEverythingBack) {
    struct Case {
        const char* what;
        std::size_t afterWrites;  // parameter writes of this measurement before the link fails
        int expected;
    } const cases[] = {
        {"while muting", 0, 1},
        {"while putting back", 3, 0},  // the three mutes done, the sweep played
    };
    for (const Case& c : cases) {
        const auto requests = m_amp->Requests();
        const auto writesBefore = static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(),
                          [](const auto& r) { return r.command == CMD_WRITE_PARAMS; }));
        if (c.afterWrites == 0) m_amp->InjectFault(CMD_WRITE_PARAMS, sim::Fault::CloseMidReply, 1);
        std::thread injector([&] {
            if (c.afterWrites == 0) return;
            EXPECT_TRUE(WaitForWrites(*m_amp, writesBefore + c.afterWrites));
            m_amp->InjectFault(CMD_WRITE_PARAMS, sim::Fault::CloseMidReply, 1);
        });
        const int code = Measure({"1", "--allow-tweeter"});
        injector.join();
        m_amp->ClearFaults();
        EXPECT_EQ(code, c.expected) << c.what << "\n" << m_stderr.str() << m_audio->Failure();
        EXPECT_EQ(Memory(), m_before) << c.what;
    }
}

// The backend on its own: the null sink's monitor is a perfect wire from what is played.
PulseAudioOptions LineWire() {
    PulseAudioOptions options;
    options.Server = PulseServer();
    options.Sink = "vantrel_line";
    options.Source = "vantrel_line.monitor";
    return options;
}

TEST(PulseAudioIoTest, PlaysRecordsListsMetersAndStops) {
    const std::string problem = CheckPulseServer();
    ASSERT_TRUE(problem.empty()) << problem;
    PulseAudioIo io(LineWire());

    const auto devices = io.Devices();
    auto has = [&](const std::string& id, bool input) {
        return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& d) {
            return d.Id == id && d.Input == input && d.Channels == 2;
        });
    };
    EXPECT_TRUE(has("vantrel_line", false));
    EXPECT_TRUE(has("vantrel_mic", false));
    EXPECT_TRUE(has("vantrel_mic.monitor", true));

    // A tone burst on the left, its negative on the right: both come back, sample for sample.
    AudioBuffer played;
    played.Channels = 2;
    for (int i = 0; i < 4800; ++i) {
        const auto v =
            static_cast<float>(0.5 * std::cos(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
        played.Samples.push_back(v);
        played.Samples.push_back(-v);
    }
    played.Samples.resize(played.Samples.size() + 2 * 24000, 0.0f);  // room for the latency
    PlayRecordRequest request;
    request.Output = &played;
    request.RecordFrames = played.Frames();
    int meterCalls = 0;
    float loudest = 0.0f;
    request.Meter = [&](const std::vector<float>& peaks) {
        ++meterCalls;
        ASSERT_EQ(peaks.size(), 2u);
        loudest = std::max(loudest, peaks[0]);
    };
    const PlayRecordResult result = io.PlayRecord(request);
    ASSERT_TRUE(result.Ok) << result.Error;
    ASSERT_EQ(result.Recorded.Frames(), played.Frames());
    // A null sink's monitor may drop the very start of a stream that joins it (the sink re-mixes
    // what it had rendered ahead), so the burst is matched from its end, which always arrives.
    std::size_t end = result.Recorded.Frames();
    while (end > 0 && std::abs(result.Recorded.Samples[2 * (end - 1)]) < 1e-6f) --end;
    ASSERT_GT(end, 2400u) << "the burst did not come back";
    for (std::size_t j = 1; j <= 2400; ++j) {
        const float got = result.Recorded.Samples[2 * (end - j)];
        ASSERT_NEAR(got, played.Samples[2 * (4800 - j)], 1e-6f) << j << " before the end";
        ASSERT_NEAR(result.Recorded.Samples[2 * (end - j) + 1], -got, 1e-6f) << j;
    }
    EXPECT_GE(meterCalls, 5);
    EXPECT_NEAR(loudest, 0.5f, 0.01f);

    // Cancelled from the meter: the call returns at once, saying so.
    std::atomic<bool> cancel{false};
    std::chrono::steady_clock::time_point cancelledAt{};
    request.Cancel = &cancel;
    request.Meter = [&](const std::vector<float>&) {
        if (!cancel) cancelledAt = std::chrono::steady_clock::now();
        cancel = true;
    };
    const PlayRecordResult cancelled = io.PlayRecord(request);
    EXPECT_FALSE(cancelled.Ok);
    EXPECT_TRUE(cancelled.Cancelled);
    ASSERT_TRUE(cancel);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 300ms);
}

// One backend plays several calls on the streams it keeps open: each recording holds its own burst
// alone, at the same latency as the others, with nothing of a call before it: not the part of a
// buffer a call left unplayed, and not what the source delivered between calls (another
// backend's burst on the same sink).
TEST(PulseAudioIoTest, KeptStreamsRecordEachCallAloneAndAligned) {
    const std::string problem = CheckPulseServer();
    ASSERT_TRUE(problem.empty()) << problem;
    PulseAudioIo io(LineWire());
    PulseAudioIo other(LineWire());

    constexpr std::size_t kBurst = 2400;
    constexpr std::size_t kFrames = 24000;
    // A burst at frame 0 and, where `late` says, a loud one that a short recording never reaches.
    auto buffer = [&](float level, std::size_t late) {
        AudioBuffer b;
        b.Channels = 2;
        b.Samples.assign(2 * kFrames, 0.0f);
        auto burst = [&](std::size_t at, float v) {
            for (std::size_t i = 0; i < kBurst; ++i) {
                const auto s = static_cast<float>(
                    v * std::cos(2.0 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
                b.Samples[2 * (at + i)] = s;
                b.Samples[2 * (at + i) + 1] = -s;
            }
        };
        burst(0, level);
        if (late > 0) burst(late, 0.9f);
        return b;
    };
    // Where the burst starts in a recording, from its end (see above); nullopt when it is not
    // there whole, or when anything came before it.
    auto onset = [&](const AudioBuffer& got, float level) -> std::optional<std::size_t> {
        std::size_t end = got.Frames();
        while (end > 0 && std::abs(got.Samples[2 * (end - 1)]) < 1e-6f) --end;
        if (end < kBurst) return std::nullopt;
        const std::size_t start = end - kBurst;
        for (std::size_t j = 0; j < start; ++j) {
            if (got.Samples[2 * j] != 0.0f || got.Samples[2 * j + 1] != 0.0f) return std::nullopt;
        }
        float peak = 0.0f;
        for (std::size_t j = start; j < end; ++j)
            peak = std::max(peak, std::abs(got.Samples[2 * j]));
        if (std::abs(peak - level) > 0.01f) return std::nullopt;
        return start;
    };

    struct Call {
        float level;
        std::size_t late;    // 0: none
        std::size_t record;  // frames recorded
        bool cancel;
        bool byOther = false;
    } const calls[] = {
        {0.2f, 0, kFrames, false},
        {0.8f, 0, kFrames, false, true},
        // Recorded for 250 ms while 250 ms more are buffered ahead: the loud burst at 275 ms is
        // queued when the call ends, and must never play.
        {0.3f, 13200, 12000, false},
        {0.4f, 0, kFrames, false},
        {0.5f, 0, kFrames, true},  // cancelled at its first meter: the next call opens anew
        {0.6f, 0, kFrames, false},
        {0.7f, 0, kFrames, false},
    };
    std::vector<std::size_t> onsets;
    for (std::size_t c = 0; c < std::size(calls); ++c) {
        const AudioBuffer played = buffer(calls[c].level, calls[c].late);
        std::atomic<bool> cancel{false};
        PlayRecordRequest request;
        request.Output = &played;
        request.RecordFrames = calls[c].record;
        request.Cancel = &cancel;
        if (calls[c].cancel) request.Meter = [&](const std::vector<float>&) { cancel = true; };
        const PlayRecordResult result = (calls[c].byOther ? other : io).PlayRecord(request);
        if (calls[c].cancel) {
            EXPECT_TRUE(result.Cancelled) << "call " << c;
            continue;
        }
        ASSERT_TRUE(result.Ok) << "call " << c << ": " << result.Error;
        ASSERT_EQ(result.Recorded.Frames(), calls[c].record) << "call " << c;
        if (calls[c].byOther) continue;
        const auto at = onset(result.Recorded, calls[c].level);
        ASSERT_TRUE(at) << "call " << c << " did not record its own burst alone";
        onsets.push_back(*at);
    }
    // The latency of a kept stream is that of a new one, within 20 ms (a busy machine).
    const auto [first, last] = std::minmax_element(onsets.begin(), onsets.end());
    EXPECT_LE(*last - *first, 960u) << "onsets from " << *first << " to " << *last;
}

TEST(PulseAudioIoTest, SaysWhatIsMissing) {
    const std::string problem = CheckPulseServer();
    ASSERT_TRUE(problem.empty()) << problem;
    AudioBuffer played;
    played.Channels = 2;
    played.Samples.assign(2 * 4800, 0.0f);
    PlayRecordRequest request;
    request.Output = &played;
    request.RecordFrames = 4800;
    struct Case {
        std::string server, sink, source, says;
    } const cases[] = {
        {"unix:/nonexistent/vantrel", "vantrel_line", "vantrel_mic.monitor", "unix:/nonexistent"},
        {PulseServer(), "no_such_sink", "vantrel_mic.monitor", "no_such_sink"},
        {PulseServer(), "vantrel_line", "no_such_source", "no_such_source"},
    };
    for (const Case& c : cases) {
        PulseAudioOptions options;
        options.Server = c.server;
        options.Sink = c.sink;
        options.Source = c.source;
        PulseAudioIo io(options);
        const PlayRecordResult result = io.PlayRecord(request);
        EXPECT_FALSE(result.Ok);
        EXPECT_NE(result.Error.find(c.says), std::string::npos) << result.Error;
    }
}

TEST(MeasureCommandTest, RefusesBadArgumentsBeforeTouchingAnything) {
    const std::vector<std::vector<std::string>> cases = {
        {"measure", "--out", "x"},
        {"measure", "7", "--out", "x"},
        {"measure", "0", "--out", "x"},
        {"measure", "1"},
        {"measure", "1", "1", "--out", "x"},
        {"measure", "1", "--out", "x", "--sweeps", "0"},
        {"measure", "1", "--out", "x", "--length", "1000"},
        {"measure", "1", "--out", "x", "--length", "40000"},
        {"measure", "1", "--out", "x", "--level", "3"},
        {"measure", "1", "--out", "x", "--eq", "off"},
        {"measure", "1", "--out", "x", "--position", "../up"},
        {"measure", "1", "--out", "x", "--frobnicate", "1"},
        {"measure", "1", "--out", "x", "--play"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> full = {"--adaptor", "127.0.0.1:1"};
        full.insert(full.end(), args.begin(), args.end());
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(full, out, err), 2) << full.back() << ": " << err.str();
        EXPECT_NE(err.str().find("measure: "), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists("x"));
    }
}

}  // namespace
}  // namespace vantrel
