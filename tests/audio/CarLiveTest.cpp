// Live analysis through the private PulseAudio server the test run starts (ctest fixture
// pulse_server): the backend's stream on a plain wire, and vantrel-cli analyze against the
// virtual car.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/PulseCheck.h"
#include "core/live/LiveRun.h"
#include "core/measure/PulseAudioIo.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::CheckPulseServer;
using test::PulseServer;

template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return done();
}

// The null sink's monitor is a perfect wire from what is played: on both inputs the noise comes
// back unchanged, so the live transfer function is 0 dB with a coherence of 1, over and over on
// the streams the backend keeps.
TEST(PulseAudioStreamTest, AWireMeasuresFlatAndStopsWhenAsked) {
    const std::string problem = CheckPulseServer();
    ASSERT_TRUE(problem.empty()) << problem;
    PulseAudioOptions options;
    options.Server = PulseServer();
    options.Sink = "vantrel_line";
    options.Source = "vantrel_line.monitor";
    PulseAudioIo io(options);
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

}  // namespace
}  // namespace vantrel
