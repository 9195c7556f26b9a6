// Live analysis through the private PulseAudio server the test run starts (ctest fixture
// pulse_server): the backend's stream on a plain wire, and vantrel-cli analyze against the
// virtual car.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "audio/CarAmplifierFixture.h"
#include "audio/PulseCheck.h"
#include "audio/SedanTune.h"
#include "cli/CliAnalyze.h"
#include "cli/CliMeasure.h"
#include "core/autoeq/Curve.h"
#include "core/autoeq/Smoothing.h"
#include "core/link/CDSPSocket.h"
#include "core/live/LiveRun.h"
#include "core/live/LiveText.h"
#include "core/measure/PulseAudioIo.h"
#include "core/measure/RewText.h"
#include "core/model/SetupTransfer.h"
#include "core/platform/FileText.h"
#include "core/response/ExactResponse.h"
#include "core/response/Measurement.h"
#include "sim/SimAudio.h"
#include "sim/VirtualAmplifier.h"
#include "sim/VirtualCar.h"
#include "support/TempFolder.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::CheckPulseServer;
using test::PulseServer;

template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    return done();
}

// The null sink's monitor is a perfect wire from what is played: on both inputs the noise comes
// back unchanged, so the live transfer function is 0 dB with a coherence of 1, over and over on
// the streams the backend keeps.
TEST(PulseAudioStreamTest, AWireMeasuresFlatAndStopsWhenAsked) {
    const std::string problem = CheckPulseServer();
    ASSERT_TRUE(problem.empty()) << problem;
    PulseAudioIo io(test::PrivateDevices("vantrel_line", "vantrel_line.monitor"));
    LiveRunSettings settings;
    settings.Map.MicrophoneInput = 0;  // the amplifier's output comes back as the microphone
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        LiveRun live(io, settings);
        std::string error;
        ASSERT_TRUE(live.Start(&error)) << error;
        ASSERT_TRUE(WaitFor([&] {
            const auto curve = live.Latest();
            return (curve && curve->Averaged >= 10) || !live.Running();
        })) << live.Failure();
        ASSERT_TRUE(live.Running()) << live.Failure();
        const auto curve = live.Latest();
        for (std::size_t i = 0; i < curve->Hz.size(); ++i) {
            if (curve->Hz[i] < 30.0) continue;
            ASSERT_NEAR(curve->Db[i], 0.0, 0.01) << curve->Hz[i] << " Hz";
            ASSERT_GT(curve->Coherence[i], 0.999) << curve->Hz[i] << " Hz";
        }
        EXPECT_NEAR(curve->LoopDbfs, settings.Noise.LevelDbfs, 0.5);
        ASSERT_TRUE(curve->ArrivalMs);
        EXPECT_NEAR(*curve->ArrivalMs, 0.0, 0.001);
        const auto stopping = std::chrono::steady_clock::now();
        live.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
        EXPECT_FALSE(live.Running());
        EXPECT_EQ(live.Failure(), "");
    }
}

// Where an output plays at all: within 30 dB of its loudest, so that the comparison is of the
// speaker and not of the car's noise floor (a subwoofer at 10 kHz).
constexpr double kCompareRangeDb = 30.0;

// One live point of a file analyze wrote: its level and coherence.
struct LivePoint {
    double hz = 0.0;
    double db = 0.0;
    double coherence = 0.0;
};

class CarLiveTest : public test::CarAmplifierTest {
protected:
    // Crossed over as an installer would have it, so that the amplifier's own filters are part
    // of what is measured and what the delay finder takes out.
    void SetUp() override {
        CarAmplifierTest::SetUp();
        EditSetup(test::CrossOverTheSedan);
        m_before = Memory();
    }

    // Changes setup 1 as the window would and writes it into the amplifier's memory.
    void EditSetup(const std::function<void(SetupRecord&)>& edit) {
        const auto memory = m_amp->ReadMemory(kDeviceImageAddress, kDeviceImageSize);
        DeviceImage image{};
        std::copy(memory.begin(), memory.end(), image.begin());
        SetupArray setups{};
        DownloadConversion(image, 4, setups);
        edit(setups[0]);
        SetupArray worker = setups;
        StoreConversion(setups, worker, image, 4);
        m_amp->WriteMemory(kDeviceImageAddress, image.data(), image.size());
    }

    int Analyze(const std::string& channel, const std::filesystem::path& file,
                const std::atomic<bool>* cancel = nullptr, const std::string& seconds = "5") {
        const std::vector<std::string> args = {
            channel,        "--seconds",   seconds,
            "--out",        file.string(), "--play",
            "vantrel_line", "--record",    "vantrel_mic.monitor"};
        m_stdout.str("");
        m_stderr.str("");
        // The virtual car's tweeter has its own crossover in the car file.
        return RunAnalyzeCommand(
            args, Context(cancel, [](const std::string&) { return std::optional<bool>(true); }),
            m_stdout, m_stderr);
    }

    // The arrival each channel's sweep measures, by channel.
    std::map<int, double> SweepArrivals(const std::vector<std::string>& channels) {
        std::vector<std::string> args = channels;
        args.insert(args.end(),
                    {"--out", (m_folder / "sweeps").string(), "--length", "65536", "--play",
                     "vantrel_line", "--record", "vantrel_mic.monitor", "--allow-tweeter"});
        m_stdout.str("");
        m_stderr.str("");
        EXPECT_EQ(RunMeasureCommand(args, Context(), m_stdout, m_stderr), 0) << m_stderr.str();
        std::map<int, double> arrivals;
        std::istringstream lines(m_stdout.str());
        for (std::string line; std::getline(lines, line);) {
            int channel = 0;
            double arrival = 0.0;
            if (std::sscanf(line.c_str(), "channel %d position pos1 arrival=%lf ms", &channel,
                            &arrival) == 2) {
                arrivals[channel] = arrival;
            }
        }
        return arrivals;
    }

    // The model of output k alone at `hz`, smoothed as the analysis smooths.
    std::vector<double> ModelDb(int k, const std::vector<double>& hz) {
        return SmoothCurveAt(ModelOf(k, LogFrequencyGrid(10.0, 23000.0, 192.0)), 6, hz).Db;
    }

    test::TempFolder m_folder{"vantrel-car-live"};
    std::ostringstream m_stdout;
    std::ostringstream m_stderr;
};

// The points of an analyze file, with the coherence column the measurement reader passes over.
std::vector<LivePoint> ReadLiveFile(const std::filesystem::path& file) {
    std::vector<LivePoint> points;
    const TextRead read = ReadTextFile(file, kMaxMeasurementFileBytes);
    if (!read.text) return points;
    std::istringstream lines(*read.text);
    for (std::string line; std::getline(lines, line);) {
        LivePoint p;
        double phase = 0.0;
        if (line.empty() || line[0] == '*') continue;
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &p.hz, &p.db, &phase, &p.coherence) == 4) {
            points.push_back(p);
        }
    }
    return points;
}

// Each output alone for 5 s: the live curve is the car model's (the amplifier's crossovers and the
// car) within 0.5 dB over 200 Hz..10 kHz (1/6 octave) where the output plays, with a coherence of
// at least 0.95 there; the file reads as a measurement; the delay finder agrees with the sweep's
// arrival to a sample; and the amplifier holds what it held before. The whole system plays
// coherently too.
TEST_F(CarLiveTest, EachChannelLiveIsTheCarModel) {
    std::map<int, double> liveArrivals;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("output " + std::to_string(k + 1));
        const std::filesystem::path file = m_folder / ("live" + std::to_string(k + 1) + ".txt");
        ASSERT_EQ(Analyze(std::to_string(k + 1), file), 0) << m_stderr.str();
        EXPECT_EQ(Memory(), m_before);
        unsigned updates = 0;
        double median = 0.0;
        const std::string shape =
            "analyze channel " + std::to_string(k + 1) + " seconds 5 updates %u coherence=%lf\n";
        ASSERT_EQ(std::sscanf(m_stdout.str().c_str(), shape.c_str(), &updates, &median), 2)
            << m_stdout.str();
        EXPECT_GE(updates, 50u);  // 10 a second at least, after the first frame

        const std::vector<LivePoint> points = ReadLiveFile(file);
        ASSERT_GT(points.size(), 400u);
        const MeasurementResult asMeasurement = LoadMeasurement(file);
        ASSERT_TRUE(asMeasurement.Data) << asMeasurement.Error;
        EXPECT_EQ(asMeasurement.Data->Points.size(), points.size());
        std::vector<double> hz;
        for (const LivePoint& p : points) hz.push_back(p.hz);
        const std::vector<double> model = ModelDb(k, hz);
        const double loudest = *std::max_element(model.begin(), model.end());
        int compared = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (hz[i] < kCoherenceLowHz || hz[i] > kCoherenceHighHz) continue;
            if (model[i] < loudest - kCompareRangeDb) continue;
            ++compared;
            EXPECT_NEAR(points[i].db, model[i], 0.5) << hz[i] << " Hz";
            EXPECT_GE(points[i].coherence, 0.95) << hz[i] << " Hz";
        }
        // The subwoofer, low-passed at 120 Hz, plays little of the band.
        EXPECT_GT(compared, k == 3 ? 4 : 20);
        const std::optional<double> arrival = ReadRewArrivalMs(*ReadTextFile(file, 1 << 20).text);
        ASSERT_TRUE(arrival);
        liveArrivals[k + 1] = *arrival;
    }

    const std::map<int, double> swept = SweepArrivals({"1", "2", "3", "4"});
    ASSERT_EQ(swept.size(), 4u) << m_stderr.str();
    for (const auto& [channel, arrival] : swept) {
        EXPECT_NEAR(liveArrivals[channel], arrival, 1000.0 / 48000.0) << "channel " << channel;
    }

    const std::filesystem::path all = m_folder / "all.txt";
    ASSERT_EQ(Analyze("all", all), 0) << m_stderr.str();
    double median = 0.0;
    ASSERT_EQ(std::sscanf(m_stdout.str().c_str(),
                          "analyze channel all seconds 5 updates %*u "
                          "coherence=%lf",
                          &median),
              1)
        << m_stdout.str();
    EXPECT_GE(median, 0.95);
    EXPECT_EQ(Memory(), m_before);
}

std::size_t ParameterWrites(const sim::VirtualAmplifier& amp) {
    const auto requests = amp.Requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(),
                      [](const auto& r) { return r.command == CMD_WRITE_PARAMS; }));
}

// Cancelled while it plays, or with the link failing while the others are muted or while they are
// put back: the amplifier holds every word it held before.
TEST_F(CarLiveTest, CancelAndAFailingLinkPutEverythingBack) {
    struct Case {
        const char* what;
        bool cancel;
        std::size_t failAfterWrites;  // of this run; 0 with no cancel: at the first
        int expected;
        const char* says;
    } const cases[] = {
        {"cancelled", true, 0, 1, "analyze: cancelled; the amplifier is as it was"},
        {"link fails while muting", false, 0, 1, "no valid reply from the adaptor"},
        {"link fails while putting back", false, 3, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t writesBefore = ParameterWrites(*m_amp);
        std::atomic<bool> cancel{false};
        if (!c.cancel && c.failAfterWrites == 0) {
            m_amp->InjectFault(CMD_WRITE_PARAMS, sim::Fault::CloseMidReply, 1);
        }
        std::thread injector([&] {
            if (!c.cancel && c.failAfterWrites == 0) return;
            // The three other outputs muted: the noise plays.
            EXPECT_TRUE(WaitFor([&] { return ParameterWrites(*m_amp) >= writesBefore + 3; }));
            if (c.cancel) {
                cancel = true;
            } else {
                m_amp->InjectFault(CMD_WRITE_PARAMS, sim::Fault::CloseMidReply, 1);
            }
        });
        const std::filesystem::path file = m_folder / "cancelled.txt";
        const int code = Analyze("2", file, &cancel, "2");
        injector.join();
        m_amp->ClearFaults();
        EXPECT_EQ(code, c.expected) << m_stderr.str();
        EXPECT_NE(m_stderr.str().find(c.says), std::string::npos) << m_stderr.str();
        EXPECT_EQ(std::filesystem::exists(file), c.expected == 0);
        EXPECT_EQ(Memory(), m_before);
        std::filesystem::remove(file);
    }
}

// An EQ point of +6 dB at 1 kHz reaching the amplifier while the analysis runs shows on the
// curve once the average restarts (how fast is the benchmark's question).
TEST_F(CarLiveTest, AnEditShowsOnceTheAverageRestarts) {
    PulseAudioIo io(test::PrivateDevices("vantrel_line", "vantrel_mic.monitor"));
    LiveRunSettings settings;
    settings.View.Smoothing = 12;
    LiveRun live(io, settings);
    std::string error;
    ASSERT_TRUE(live.Start(&error)) << error;
    const auto at1k = [&](const LiveCurve& curve) {
        const auto i = static_cast<std::size_t>(
            std::lower_bound(curve.Hz.begin(), curve.Hz.end(), 1000.0) - curve.Hz.begin());
        return curve.Db[i];
    };
    ASSERT_TRUE(WaitFor([&] {
        const auto curve = live.Latest();
        return (curve && curve->Averaged >= 20) || !live.Running();
    })) << live.Failure();
    const double before = at1k(*live.Latest());

    EditSetup([](SetupRecord& setup) {
        for (int c = 0; c < 4; ++c) {
            EqPoint& point = setup.Channels[static_cast<std::size_t>(c)].CustomEQ[0];
            point.Freq = 1000.0f;
            point.Gain = 6.0f;
            point.Bypass = 0;
        }
    });
    const std::uint64_t updates = live.Latest()->Updates;
    live.Restart();
    ASSERT_TRUE(WaitFor([&] {
        const auto curve = live.Latest();
        return curve->Updates > updates && curve->Averaged >= 5 && curve->Averaged < updates;
    }));
    EXPECT_NEAR(at1k(*live.Latest()) - before, 6.0, 0.5);
    live.Stop();
}

}  // namespace
}  // namespace vantrel
