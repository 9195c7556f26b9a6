// Measuring with the amplifier in the loop, from the window's side: while a channel is swept only
// it plays, and afterwards the amplifier's image is byte for byte what it was, after a pass that
// succeeded, one cancelled during the sweep, one whose audio failed and one whose link went down
// (its words go back once the link is up again). Audio comes from a fake backend that wires the
// output back to the input.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <condition_variable>
#include <mutex>

#include "core/model/ParameterModel.h"
#include "support/EditorFixture.h"
#include "ui/app/TuneMeasureRunner.h"
#include "ui/app/WorkerBridge.h"

namespace vantrel::test {
namespace {

// Plays into its own input: the loopback hears the sweep straight away, the microphone a
// millisecond later, as through the air, with a little noise so that the signal-to-noise ratio is
// a number.
class WireIo : public AudioIo {
public:
    enum class Mode { Wire, HoldUntilCancel, Fail };

    // `delayFrames`: how late the output arrives at the inputs, like a server's latency; a card
    // has at least a millisecond of it.
    explicit WireIo(Mode mode, std::function<void()> onSweep, std::size_t delayFrames = 48,
                    std::function<void(bool sweep, std::size_t frames)> onCall = {})
        : m_mode(mode),
          m_onSweep(std::move(onSweep)),
          m_delay(delayFrames),
          m_onCall(std::move(onCall)) {}
    AudioFormat Format() const override { return {}; }
    std::vector<AudioDevice> Devices() override { return {}; }
    PlayRecordResult PlayRecord(const PlayRecordRequest& request) override {
        PlayRecordResult result;
        const bool sweep =
            request.Output != nullptr &&
            std::any_of(request.Output->Samples.begin(), request.Output->Samples.end(),
                        [](float s) { return s != 0.0f; });
        if (sweep && m_onSweep) m_onSweep();
        if (m_onCall) m_onCall(sweep, request.RecordFrames);
        if (m_mode == Mode::Fail && sweep) {
            result.Error = "the sound card went away";
            return result;
        }
        if (m_mode == Mode::HoldUntilCancel && sweep) {
            // Holds like a long sweep until cancelled; the deadline keeps a broken test from
            // hanging.
            QElapsedTimer timer;
            timer.start();
            while (!(request.Cancel && request.Cancel->load()) && timer.elapsed() < 10000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            result.Cancelled = true;
            return result;
        }
        result.Ok = true;
        result.Recorded.Channels = 2;
        result.Recorded.Samples.assign(request.RecordFrames * 2, 0.0f);
        std::uint32_t seed = 12345;
        const auto played = [&](std::size_t f, std::size_t delay) {
            return request.Output && f >= delay && f - delay < request.Output->Frames()
                       ? request.Output->Samples[(f - delay) * std::size_t(request.Output->Channels)]
                       : 0.0f;
        };
        constexpr std::size_t kAirFrames = 48;
        for (std::size_t f = 0; f < request.RecordFrames; ++f) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = (float(seed >> 8) / float(1u << 24) - 0.5f) * 1e-4f;
            result.Recorded.Samples[f * 2] = played(f, m_delay + kAirFrames) + noise;
            result.Recorded.Samples[f * 2 + 1] = played(f, m_delay);
        }
        return result;
    }

private:
    Mode m_mode;
    std::function<void()> m_onSweep;
    std::size_t m_delay;
    std::function<void(bool sweep, std::size_t frames)> m_onCall;
};

class TuneMeasureRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParameterModel model;
        InitSetups(model);
        // Every output audible, EQ not flat: a solo has something to change.
        for (auto& setup : model.Setups) {
            for (auto& ch : setup.Channels) {
                ch.EQBand[5].Gain = -4.0f;
                ch.CustomEQ[1].Gain = 2.0f;
            }
        }
        for (int s = 0; s < kSetupCount; ++s) RebuildSetupImage(sink.image, model, s);
        sink.stored = sink.image;
        before = sink.image;
    }

    TuneMeasureJob Job(std::vector<int> channels, bool bypassEq = false) {
        TuneMeasureJob job;
        job.Channels = std::move(channels);
        job.Setup = 1;
        job.BypassEq = bypassEq;
        job.Settings.Sweep.Length = kMinSweepLength;
        job.Settings.NoiseMs = 50.0;
        job.Settings.TailMs = 100.0;
        return job;
    }

    // Runs `job` with a backend of `mode`; true when the pass finished in time.
    bool RunPass(const TuneMeasureJob& job, WireIo::Mode mode,
                 std::function<void(TuneMeasureRunner&)> during = {}) {
        runner = std::make_unique<TuneMeasureRunner>(sink, [this, mode] {
            return std::make_unique<WireIo>(mode, [this] {
                std::lock_guard lock(mutex);
                heard.push_back(Playing());
            });
        });
        runner->measured = [this](int channel, int, const MeasureResult& r) {
            measured.emplace_back(channel, r.Ok);
        };
        runner->finished = [this](const TuneMeasureOutcome& o) { outcome = o; };
        outcome.reset();
        if (!runner->Start(job)) return false;
        if (during) during(*runner);
        return RunEventsUntil([this] { return outcome.has_value(); }, 20000);
    }

    // The outputs of setup 2 whose gain word is not 0, as a bit set, and whether channel 1's
    // band 6 is flat.
    std::pair<int, bool> Playing() const {
        int playing = 0;
        for (int k = 0; k < kImageChannelCount; ++k) {
            if (LoadValueWord(sink.image, SetupImageOffset(1) + OutputGainOffset(k)) != 0) {
                playing |= 1 << k;
            }
        }
        const bool flat = LoadValueWord(sink.image, SetupImageOffset(1) + BandOffset(0, 5)) == 0;
        return {playing, flat};
    }

    RecordingEditSink sink;
    DeviceImage before{};
    std::unique_ptr<TuneMeasureRunner> runner;
    std::optional<TuneMeasureOutcome> outcome;
    std::vector<std::pair<int, bool>> measured;
    std::mutex mutex;
    std::vector<std::pair<int, bool>> heard;  // what played at each sweep
};

TEST_F(TuneMeasureRunnerTest, EachChannelPlaysAloneAndEverythingGoesBack) {
    ASSERT_TRUE(RunPass(Job({0, 2, 3}, true), WireIo::Mode::Wire));
    ASSERT_EQ(outcome->end, TuneMeasureOutcome::End::Done) << outcome->message.toStdString();
    EXPECT_TRUE(outcome->restored);
    EXPECT_EQ(measured, (std::vector<std::pair<int, bool>>{{0, true}, {2, true}, {3, true}}));
    // Channel 1 alone with its EQ flat, then 3 and 4 alone (channel 1's EQ back by then).
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{
                         {0b0001, true}, {0b0100, false}, {0b1000, false}}));
    EXPECT_EQ(sink.image, before);
    EXPECT_FALSE(sink.ImageUnsaved());
    // The last posts carry the words of before: the amplifier was sent them, not just the image.
    DeviceImage sent = before;
    for (const auto& post : sink.Params()) {
        std::copy(post.bytes.begin(), post.bytes.end(), sent.begin() + std::ptrdiff_t(post.offset));
    }
    EXPECT_EQ(sent, before);
}

TEST_F(TuneMeasureRunnerTest, CancelFailureAndRefusedJobsLeaveTheImageAsItWas) {
    ASSERT_TRUE(RunPass(Job({1, 2}), WireIo::Mode::HoldUntilCancel, [this](TuneMeasureRunner& r) {
        ASSERT_TRUE(RunEventsUntil(
            [this] {
                std::lock_guard lock(mutex);
                return !heard.empty();
            },
            10000));
        r.Cancel();
    }));
    EXPECT_EQ(outcome->end, TuneMeasureOutcome::End::Cancelled);
    EXPECT_TRUE(outcome->restored);
    EXPECT_EQ(sink.image, before);
    EXPECT_TRUE(measured.empty());

    ASSERT_TRUE(RunPass(Job({3}), WireIo::Mode::Fail));
    EXPECT_EQ(outcome->end, TuneMeasureOutcome::End::Failed);
    EXPECT_TRUE(outcome->message.contains(QStringLiteral("sound card")))
        << outcome->message.toStdString();
    EXPECT_EQ(sink.image, before);

    for (const std::vector<int>& channels : {std::vector<int>{}, {4}, {-1}}) {
        runner = std::make_unique<TuneMeasureRunner>(sink, [] { return nullptr; });
        EXPECT_FALSE(runner->Start(Job(channels)));
    }
    EXPECT_EQ(sink.image, before);
}

TEST_F(TuneMeasureRunnerTest, ALostLinkGetsItsWordsBackOnceItIsUp) {
    ASSERT_TRUE(RunPass(Job({0, 1}), WireIo::Mode::HoldUntilCancel, [this](TuneMeasureRunner&) {
        ASSERT_TRUE(RunEventsUntil(
            [this] {
                std::lock_guard lock(mutex);
                return !heard.empty();
            },
            10000));
        sink.online = false;
    }));
    EXPECT_EQ(outcome->end, TuneMeasureOutcome::End::LinkLost);
    EXPECT_FALSE(outcome->restored);
    EXPECT_TRUE(runner->RestoreOwed());
    EXPECT_NE(sink.image, before);  // nothing could be sent meanwhile
    // A new pass waits for the words owed.
    EXPECT_FALSE(runner->Start(Job({2})));

    std::optional<bool> later;
    runner->restoredLater = [&](bool restored) { later = restored; };
    sink.online = true;
    ASSERT_TRUE(RunEventsUntil([&] { return later.has_value(); }, 10000));
    EXPECT_TRUE(*later);
    EXPECT_FALSE(runner->RestoreOwed());
    EXPECT_EQ(sink.image, before);
}

// After the first sweep the tail shrinks to what the sound's arrival and the decay need, and
// the noise is captured once per pass; a sound that comes later than the short tail allows for
// (the latency grew) is measured again with the whole tail, its channel still alone (the next
// one's words went out when the sweep was recorded), and every channel is reported once.
TEST_F(TuneMeasureRunnerTest, TheTailFollowsTheArrivalAndTheNoiseIsCapturedOncePerPass) {
    std::vector<std::pair<bool, std::size_t>> calls;  // a sweep?, frames recorded
    std::atomic<std::size_t> delay{480};              // 10 ms
    runner = std::make_unique<TuneMeasureRunner>(sink, [&] {
        return std::make_unique<WireIo>(
            WireIo::Mode::Wire,
            [this] {
                std::lock_guard lock(mutex);
                heard.push_back(Playing());
            },
            delay.load(),
            [&](bool sweep, std::size_t frames) {
                std::lock_guard lock(mutex);
                calls.emplace_back(sweep, frames);
            });
    });
    std::vector<std::optional<double>> snr;
    runner->measured = [&](int channel, int, const MeasureResult& r) {
        measured.emplace_back(channel, r.Ok);
        snr.push_back(r.SnrDb);
    };
    runner->finished = [this](const TuneMeasureOutcome& o) { outcome = o; };
    TuneMeasureJob job = Job({0, 1, 2});
    job.Settings.TailMs = 1000.0;
    const std::size_t sweep = job.Settings.Sweep.Length;
    const std::size_t noise = 2400;  // 50 ms
    const std::size_t whole = sweep + 48000;
    auto pass = [&] {
        outcome.reset();
        calls.clear();
        heard.clear();
        measured.clear();
        snr.clear();
        return runner->Start(job) &&
               RunEventsUntil([this] { return outcome.has_value(); }, 20000) &&
               outcome->end == TuneMeasureOutcome::End::Done;
    };

    ASSERT_TRUE(pass());
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], std::make_pair(false, noise));
    EXPECT_EQ(calls[1], std::make_pair(true, whole));
    // 10 ms of latency and the ringing of the deconvolution's band limit, well inside a second.
    const std::size_t near = calls[2].second;
    EXPECT_TRUE(calls[2].first);
    EXPECT_GT(near, sweep + 480);
    EXPECT_LT(near, sweep + 14400);
    EXPECT_EQ(calls[3], calls[2]);
    EXPECT_EQ(measured, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}}));
    for (const std::optional<double>& s : snr) EXPECT_TRUE(s.has_value());

    delay = 14400;  // 300 ms: the short tail would cut the sweep's end off
    ASSERT_TRUE(pass()) << (outcome ? outcome->message.toStdString() : "no end");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], std::make_pair(false, noise));
    // The new pass's backend opens new streams: 30 ms more room for their latency.
    EXPECT_EQ(calls[1], std::make_pair(true, near + 1440));
    EXPECT_EQ(calls[2], std::make_pair(true, whole));
    EXPECT_GT(calls[3].second, sweep + 14400 + 2400);  // room for a decay after the arrival
    EXPECT_LT(calls[3].second, whole);
    EXPECT_EQ(calls[4], calls[3]);
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{
                         {0b0001, false}, {0b0001, false}, {0b0010, false}, {0b0100, false}}));
    EXPECT_EQ(measured, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}}));
    for (const std::optional<double>& s : snr) EXPECT_TRUE(s.has_value());
    EXPECT_EQ(sink.image, before);
}

}  // namespace
}  // namespace vantrel::test
