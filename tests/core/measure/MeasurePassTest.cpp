// The measuring pass on its own, as the command line drives it: a connection of each channel's
// own with its own noise capture, and a link that drops once a sweep is recorded keeps that
// measurement and owes the amplifier its words until the link is up again.

#include "core/measure/MeasurePass.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/model/ParameterModel.h"

namespace vantrel {
namespace {

// The loopback hears what is played at once, the microphone a millisecond later and over a little
// noise, as through the air.
class AirIo : public AudioIo {
public:
    explicit AirIo(std::vector<std::size_t>* calls) : m_calls(calls) {}
    AudioFormat Format() const override { return {}; }
    std::vector<AudioDevice> Devices() override { return {}; }
    PlayRecordResult PlayRecord(const PlayRecordRequest& request) override {
        m_calls->push_back(request.RecordFrames);
        PlayRecordResult result;
        result.Ok = true;
        result.Recorded.Channels = 2;
        result.Recorded.Samples.assign(request.RecordFrames * 2, 0.0f);
        const auto played = [&](std::size_t f, std::size_t delay) {
            return request.Output && f >= delay && f - delay < request.Output->Frames()
                       ? request.Output->Samples[(f - delay) * std::size_t(request.Output->Channels)]
                       : 0.0f;
        };
        std::uint32_t seed = 7;
        for (std::size_t f = 0; f < request.RecordFrames; ++f) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = (float(seed >> 8) / float(1u << 24) - 0.5f) * 1e-4f;
            result.Recorded.Samples[f * 2] = 0.5f * played(f, 96) + noise;
            result.Recorded.Samples[f * 2 + 1] = played(f, 48);
        }
        return result;
    }

private:
    std::vector<std::size_t>* m_calls;
};

// An amplifier whose link goes down at a chosen Send.
class FakeAmplifier : public PassAmplifier {
public:
    bool Online() override { return online; }
    bool Settled() override { return online; }
    void Send(const std::function<std::vector<ImageRange>(DeviceImage&)>& change) override {
        if (!online) return;
        if (++sends == dropAtSend) {
            online = false;  // these words are lost on the way
            return;
        }
        change(image);
    }
    DeviceImage image{};
    bool online = true;
    int sends = 0;
    int dropAtSend = 0;  // 0: never
};

struct Pass {
    FakeAmplifier amplifier;
    std::vector<std::size_t> calls;  // frames recorded by each call, in order
    int backends = 0;
    std::vector<std::pair<int, bool>> measured;
    std::optional<MeasurePassOutcome> outcome;
    std::optional<bool> restoredLater;
    MeasurePass pass{amplifier, [this] {
                         ++backends;
                         return std::make_unique<AirIo>(&calls);
                     }};

    Pass() {
        ParameterModel model;
        InitSetups(model);
        RebuildSetupImage(amplifier.image, model, 0);
        pass.measured = [this](int c, int, const MeasureResult& r) { measured.emplace_back(c, r.Ok); };
        pass.finished = [this](const MeasurePassOutcome& o) { outcome = o; };
        pass.restoredLater = [this](bool r) { restoredLater = r; };
    }

    // Polls until `done` holds, at most ten seconds.
    template <typename Done>
    bool PollUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pass.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

MeasurePassJob Job(std::vector<int> channels) {
    MeasurePassJob job;
    job.Channels = std::move(channels);
    job.Settings.Sweep.Length = kMinSweepLength;
    job.Settings.NoiseMs = 50.0;
    job.Settings.TailMs = 100.0;
    job.Server = MeasurePassJob::Connection::PerChannel;
    job.ShortenTail = false;
    return job;
}

TEST(MeasurePassTest, EachChannelHasAConnectionAndANoiseCaptureOfItsOwn) {
    Pass p;
    const DeviceImage before = p.amplifier.image;
    ASSERT_TRUE(p.pass.Start(Job({0, 1, 2})));
    ASSERT_TRUE(p.PollUntil([&] { return p.outcome.has_value(); }));
    EXPECT_EQ(p.outcome->Result, MeasurePassOutcome::End::Done) << p.outcome->Message;
    EXPECT_TRUE(p.outcome->Restored);
    EXPECT_EQ(p.backends, 3);
    const std::size_t noise = 2400;
    const std::size_t sweep = kMinSweepLength + 4800;  // the whole tail every time
    EXPECT_EQ(p.calls, (std::vector<std::size_t>{noise, sweep, noise, sweep, noise, sweep}));
    EXPECT_EQ(p.measured, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}}));
    EXPECT_EQ(p.amplifier.image, before);
}

// The link drops with the words sent once the only sweep was recorded (they put the amplifier
// back): the measurement stands, the words are owed and go once the link is up.
TEST(MeasurePassTest, ALinkLostAfterTheRecordingKeepsTheMeasurementAndOwesTheWords) {
    Pass p;
    const DeviceImage before = p.amplifier.image;
    p.amplifier.dropAtSend = 2;  // the solo, then the words of before
    ASSERT_TRUE(p.pass.Start(Job({1})));
    ASSERT_TRUE(p.PollUntil([&] { return p.outcome.has_value(); }));
    EXPECT_EQ(p.outcome->Result, MeasurePassOutcome::End::Done) << p.outcome->Message;
    EXPECT_FALSE(p.outcome->Restored);
    EXPECT_EQ(p.measured, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_TRUE(p.pass.RestoreOwed());
    EXPECT_FALSE(p.pass.Start(Job({2}))) << "a pass waits for the words owed";
    EXPECT_NE(p.amplifier.image, before);

    p.amplifier.online = true;
    ASSERT_TRUE(p.PollUntil([&] { return p.restoredLater.has_value(); }));
    EXPECT_TRUE(*p.restoredLater);
    EXPECT_FALSE(p.pass.RestoreOwed());
    EXPECT_EQ(p.amplifier.image, before);
}

}  // namespace
}  // namespace vantrel
