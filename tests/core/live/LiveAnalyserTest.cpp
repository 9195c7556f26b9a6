// The live analysis on a known acoustic path: the noise it plays, the transfer function and
// coherence it shows, how its average follows a change, the delay finder and the microphone's
// bands; and a run through a streaming backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

#include "core/autoeq/Curve.h"
#include "core/autoeq/Smoothing.h"
#include "core/live/LiveAnalyser.h"
#include "core/live/LiveNoise.h"
#include "core/live/LiveRun.h"
#include "core/measure/MeasureFixtures.h"

namespace vantrel {
namespace {

using test::Biquad;
using test::kPi;

// The analysis rate: 48000 frames is one second, and it converts the model's frequencies and the
// arrival time between samples and milliseconds.
constexpr double kRate = 48000.0;

// Renders `frames` mono samples of the given kind and level through the real noise source, widened
// to double for the path model.
std::vector<double> Noise(NoiseKind kind, std::size_t frames, double levelDbfs = -20.0) {
    NoiseSettings settings;
    settings.Kind = kind;
    settings.LevelDbfs = levelDbfs;
    NoiseSource source(settings);
    std::vector<float> samples(frames);
    source.Generate(samples);
    return {samples.begin(), samples.end()};
}

// Only PeriodicPink sets Periodic, so the random kinds run with it off.
LiveSettings SettingsFor(NoiseKind kind) {
    LiveSettings settings;
    settings.Periodic = kind == NoiseKind::PeriodicPink;
    return settings;
}

// Feeds a recording to the analyser in blocks of 10 ms, updating whenever it is due.
void Feed(LiveAnalyser& analyser, const AudioBuffer& recording, const LiveView& view = {},
          std::size_t from = 0, std::size_t to = static_cast<std::size_t>(-1)) {
    // 480 frames is 10 ms at 48 kHz.
    constexpr std::size_t kBlock = 480;
    // The default `to` of SIZE_MAX clamps to the recording's length. For example, 1000 frames go
    // in blocks of 480, 480 and 40.
    to = std::min(to, recording.Frames());
    for (std::size_t at = from; at < to; at += kBlock) {
        const std::size_t frames = std::min(kBlock, to - at);
        // The recording is interleaved stereo, so frame `at` starts at sample 2*at and a block
        // spans 2*frames samples.
        analyser.Push(std::span<const float>(recording.Samples.data() + 2 * at, 2 * frames), 2,
                      ChannelMap{});
        // Update runs only when the analyser says it is due, so the curve's Updates count shows
        // the analyser's own pacing rather than the block count.
        if (analyser.Due()) analyser.Update(view);
    }
}

// The path's magnitude, smoothed as the analyser smooths, at the curve's points.
std::vector<double> ModelDb(const test::Path& path, const std::vector<double>& hz, int smoothing) {
    // Builds the magnitude on a 1/96-octave grid from 5 Hz to just under 23 kHz as the gain, the
    // filter and one echo. A -10 dB reflection has linear gain of about 0.316, delayed by 53
    // samples as a phase rotation. The main delay is left out because it changes phase, not
    // magnitude.
    Curve model;
    for (double f = 5.0; f < 23000.0; f *= std::exp2(1.0 / 96.0)) {
        const std::complex<double> echo =
            1.0 + std::pow(10.0, path.ReflectionGainDb / 20.0) *
                      std::polar(1.0, -2.0 * kPi * f * path.ReflectionDelaySamples / kRate);
        model.Hz.push_back(f);
        model.Db.push_back(path.GainDb +
                           20.0 * std::log10(std::abs(path.Filter.At(f, kRate) * echo)));
    }
    // Smoothing and resampling at the analyser's own frequencies lets the test compare the two
    // curves point by point.
    return SmoothCurveAt(model, smoothing, hz).Db;
}

// The main delay of 240.3 samples is fractional, so the arrival check within 0.1 sample needs the
// finder to resolve below one sample. The noise floor of -90 dBFS keeps the coherence near 1.
test::Path RoomPath() {
    test::Path path;
    path.GainDb = -9.0;
    path.Filter = Biquad::Peaking(kRate, 1000.0, 6.0, 2.0);
    path.DelaySamples = 240.3;
    path.ReflectionDelaySamples = 53.0;
    path.ReflectionGainDb = -10.0;
    path.NoiseDbfs = -90.0;
    return path;
}

constexpr long kLatency = 300;  // the card's, before the microphone and the loopback alike

TEST(LiveNoise, EachKindHasItsLevelAndSlope) {
    struct Case {
        NoiseKind kind;
        double dbPerOctave;
    } const cases[] = {
        {NoiseKind::PeriodicPink, 0.0}, {NoiseKind::Pink, 0.0}, {NoiseKind::White, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // 2^18 frames, about 5.5 s, keeps the level estimate within the 0.3 dB tolerance.
        const std::vector<double> x = Noise(c.kind, std::size_t{1} << 18, -20.0);
        double energy = 0.0;
        for (double v : x) energy += v * v;
        EXPECT_NEAR(10.0 * std::log10(energy / static_cast<double>(x.size())), -20.0, 0.3);

        // Octave powers from 62.5 Hz to 16 kHz, through the analyser's own bands.
        LiveSettings settings = SettingsFor(c.kind);
        // With the loopback off, only the microphone bands are filled and the transfer curve stays
        // empty, as checked below.
        settings.Loopback = false;
        LiveAnalyser analyser(settings);
        AudioBuffer recording;
        recording.Channels = 2;
        // The noise goes to the microphone channel 0, and channel 1 stays silent.
        for (double v : x) recording.Samples.insert(recording.Samples.end(), {float(v), 0.0f});
        LiveView view;
        view.Averaging = LiveAveraging::UntilReset;
        // Octave bands: pink noise keeps equal power in each octave, so 0 dB per step, and white
        // noise doubles with each octave's bandwidth, so about +3 dB per step.
        view.BandFraction = 1;
        Feed(analyser, recording, view);
        const LiveCurve& curve = analyser.Curve();
        ASSERT_FALSE(curve.BandHz.empty());
        EXPECT_TRUE(curve.Db.empty());
        double previous = 0.0;
        for (std::size_t i = 0; i < curve.BandHz.size(); ++i) {
            // Only bands from about 62.5 Hz to 16 kHz are compared, each against its lower
            // neighbour.
            if (curve.BandHz[i] < 60.0 || curve.BandHz[i] > 17000.0) continue;
            if (previous != 0.0) {
                EXPECT_NEAR(curve.BandDb[i] - previous, c.dbPerOctave, 0.6)
                    << curve.BandHz[i] << " Hz";
            }
            previous = curve.BandDb[i];
        }
    }

    // The periodic kind repeats exactly; nothing plays for settings that cannot be played.
    NoiseSettings periodic;
    NoiseSource source(periodic);
    std::vector<float> twice(2 * periodic.Period);
    source.Generate(twice);
    // Two periods generated back to back must match sample for sample.
    EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + periodic.Period,
                           twice.begin() + periodic.Period));
    NoiseSettings loud;
    loud.LevelDbfs = 0.0;
    // The settings check rejects 0 dBFS with its range. A source built from those settings then
    // writes zeros over the whole buffer rather than playing them.
    EXPECT_EQ(CheckNoiseSettings(loud), "noise level 0.0 dBFS is outside -60..-6");
    NoiseSource silent(loud);
    silent.Generate(twice);
    EXPECT_TRUE(std::all_of(twice.begin(), twice.end(), [](float v) { return v == 0.0f; }));
}

// A sine reads its RMS level in its band and little beside it.
TEST(LiveAnalyser, BandsReadTheMicrophonesLevel) {
    // A 0.5-amplitude 1 kHz sine has an RMS of 0.354, about -9.03 dBFS, which the 1 kHz band must
    // read within 0.2 dB.
    LiveSettings settings;
    settings.Loopback = false;
    settings.Periodic = false;
    LiveAnalyser analyser(settings);
    AudioBuffer recording;
    recording.Channels = 2;
    for (std::size_t i = 0; i < 48000; ++i) {
        const float v =
            static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(i) / kRate));
        recording.Samples.insert(recording.Samples.end(), {v, 0.0f});
    }
    Feed(analyser, recording);
    const LiveCurve& curve = analyser.Curve();
    // The search uses exact equality, so one band centre must be exactly 1000.0 Hz.
    const auto at = std::find(curve.BandHz.begin(), curve.BandHz.end(), 1000.0);
    ASSERT_NE(at, curve.BandHz.end());
    const auto i = static_cast<std::size_t>(at - curve.BandHz.begin());
    EXPECT_NEAR(curve.BandDb[i], 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.2);
    // Bands two steps away on either side must be at least 40 dB down.
    EXPECT_LT(curve.BandDb[i - 2], curve.BandDb[i] - 40.0);
    EXPECT_LT(curve.BandDb[i + 2], curve.BandDb[i] - 40.0);
    // The whole microphone level equals the band level because the sine puts all its energy in
    // that one band.
    EXPECT_NEAR(curve.MicDbfs, curve.BandDb[i], 0.1);
}

// With each kind of noise the curve is the path's response and the coherence all but 1; the
// delay finder finds the path's delay.
TEST(LiveAnalyser, TransferFunctionCoherenceAndArrivalAreThePaths) {
    const test::Path path = RoomPath();
    for (const NoiseKind kind : {NoiseKind::PeriodicPink, NoiseKind::Pink, NoiseKind::White}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The same seed for each kind makes the microphone noise repeat, so any failure can be
        // reproduced.
        std::mt19937 random(7);
        const AudioBuffer recording = test::Record(path, Noise(kind, 3 * 48000), kLatency, random);
        LiveAnalyser analyser(SettingsFor(kind));
        LiveView view;
        view.Averaging = LiveAveraging::Medium;
        Feed(analyser, recording, view);
        const LiveCurve& curve = analyser.Curve();
        // More than 40 updates from 3 s of audio shows the curve was averaged over many frames.
        ASSERT_GT(curve.Updates, 40u);
        const std::vector<double> model = ModelDb(path, curve.Hz, view.Smoothing);
        for (std::size_t i = 0; i < curve.Hz.size(); ++i) {
            if (curve.Hz[i] < 50.0 || curve.Hz[i] > 18000.0) continue;
            // The limits of 50 Hz to 18 kHz leave out the extreme ends of the band.
            ASSERT_NEAR(curve.Db[i], model[i], 0.25) << curve.Hz[i] << " Hz";
            ASSERT_GT(curve.Coherence[i], 0.98) << curve.Hz[i] << " Hz";
        }
        const std::optional<double> arrival = analyser.ArrivalMs();
        ASSERT_TRUE(arrival);
        // kLatency delays both the microphone and the loopback, so only the path's own 240.3
        // samples (about 5.006 ms) should show as arrival.
        EXPECT_NEAR(*arrival * kRate / 1000.0, path.DelaySamples, 0.1);
    }
}

// Noise at the microphone that the loopback does not explain lowers the coherence, not the level.
TEST(LiveAnalyser, NoiseLowersTheCoherence) {
    test::Path path;
    path.GainDb = -40.0;
    path.NoiseDbfs = -60.0;
    std::mt19937 random(3);
    // The path is 40 dB down with microphone noise at -60 dBFS, so the noise is loud compared with
    // the signal at the microphone but unrelated to the loopback.
    const AudioBuffer recording =
        test::Record(path, Noise(NoiseKind::PeriodicPink, 3 * 48000), kLatency, random);
    LiveAnalyser analyser(LiveSettings{});
    LiveView view;
    view.Averaging = LiveAveraging::UntilReset;
    Feed(analyser, recording, view);
    const LiveCurve& curve = analyser.Curve();
    // Pink noise against white: the signal leads at the bottom and drowns at the top.
    const auto at = [&](double hz) {
        return static_cast<std::size_t>(std::lower_bound(curve.Hz.begin(), curve.Hz.end(), hz) -
                                        curve.Hz.begin());
    };
    EXPECT_GT(curve.Coherence[at(50.0)], 0.95);
    EXPECT_LT(curve.Coherence[at(15000.0)], 0.5);
    // Uncorrelated noise lowers the coherence but leaves the transfer level at 300 Hz near the
    // path's -40 dB.
    EXPECT_NEAR(curve.Db[at(300.0)], -40.0, 0.5);
}

// The average follows a change as fast as it is set to, and a restart shows the change alone
// once a frame recorded after it is in.
TEST(LiveAnalyser, AveragingFollowsAChangeAtItsPace) {
    test::Path before;
    before.GainDb = -12.0;
    test::Path after = before;
    after.GainDb = -6.0;
    // Both recordings use the same noise, so after the splice only the path gain steps from -12 to
    // -6 dB.
    const std::vector<double> noise = Noise(NoiseKind::PeriodicPink, 8 * 48000);
    std::mt19937 random(1);
    const AudioBuffer a = test::Record(before, noise, kLatency, random);
    const AudioBuffer b = test::Record(after, noise, kLatency, random);
    AudioBuffer changed;
    changed.Channels = 2;
    const std::size_t change = 4 * 48000;
    // The first 4 s come from the -12 dB recording and the rest from the -6 dB one. The factor 2
    // counts interleaved samples.
    changed.Samples.assign(a.Samples.begin(), a.Samples.begin() + 2 * change);
    changed.Samples.insert(changed.Samples.end(), b.Samples.begin() + 2 * change, b.Samples.end());

    struct Case {
        LiveAveraging averaging;
        bool restart;
        double seconds;  // after the change
        double lowDb;    // the level at 1 kHz lies within
        double highDb;
    } const cases[] = {
        {LiveAveraging::Fast, false, 1.5, -6.1, -5.9},
        {LiveAveraging::Slow, false, 1.5, -11.0, -8.0},
        {LiveAveraging::UntilReset, false, 3.0, -11.0, -7.5},
        {LiveAveraging::UntilReset, true, 0.6, -6.05, -5.95},
        {LiveAveraging::Slow, true, 0.6, -6.05, -5.95},
    };
    for (const Case& c : cases) {
        // averaging*2 + restart gives each case its own number in the trace.
        SCOPED_TRACE(static_cast<int>(c.averaging) * 2 + c.restart);
        LiveAnalyser analyser(LiveSettings{});
        LiveView view;
        view.Averaging = c.averaging;
        Feed(analyser, changed, view, 0, change);
        if (c.restart) analyser.Reset(4800);
        // Feeds only `seconds` after the change. For example, 1.5 s is 72000 frames, from frame
        // 192000 to 264000.
        Feed(analyser, changed, view, change, change + static_cast<std::size_t>(c.seconds * kRate));
        const LiveCurve& curve = analyser.Curve();
        const auto i = static_cast<std::size_t>(
            std::lower_bound(curve.Hz.begin(), curve.Hz.end(), 1000.0) - curve.Hz.begin());
        EXPECT_GE(curve.Db[i], c.lowDb);
        EXPECT_LE(curve.Db[i], c.highDb);
        if (c.restart) {
            // After a restart, the average may cover no more time than was fed since the restart.
            EXPECT_LE(curve.AveragedSeconds, c.seconds);
        }
    }
}

TEST(LiveAnalyser, SettingsThatCannotRunAreRefused) {
    // Each case changes one field of the default settings, so each message is tied to a single
    // rule. An empty string means the settings can run.
    const auto with = [](auto change) {
        LiveRunSettings s;
        change(s);
        return CheckLiveRunSettings(s, AudioFormat{});
    };
    EXPECT_EQ(with([](LiveRunSettings&) {}), "");
    // 3000 is not a power of two.
    EXPECT_EQ(with([](LiveRunSettings& s) { s.Analysis.Frame = 3000; }),
              "the frame must be a power of two, 1024..65536 samples");
    EXPECT_EQ(with([](LiveRunSettings& s) { s.Noise.Period = 8192; }),
              "periodic noise needs a period of one analysis frame");
    EXPECT_EQ(with([](LiveRunSettings& s) { s.Noise.Kind = NoiseKind::Pink; }),
              "random noise needs a windowed analysis");
    EXPECT_EQ(with([](LiveRunSettings& s) { s.Map.LoopbackInput = s.Map.LoopbackOutput = -1; }),
              "the transfer function needs a loopback");
    // The default AudioFormat is the device side, and the message reports 48000 Hz for it.
    EXPECT_EQ(with([](LiveRunSettings& s) { s.Analysis.SampleRate = 44100; }),
              "the audio device runs at 48000 Hz, the analysis at 44100 Hz");
}

// A backend that streams through a fixed path: the loopback as played, the microphone an
// attenuated copy `delay` samples later, in blocks of 10 ms as fast as they are taken.
class PathIo : public AudioIo {
public:
    // Only Stream is exercised; Format, Devices and PlayRecord return empty defaults.
    PathIo(double gain, std::size_t delay) : m_gain(gain), m_delay(delay) {}
    AudioFormat Format() const override { return {}; }
    std::vector<AudioDevice> Devices() override { return {}; }
    PlayRecordResult PlayRecord(const PlayRecordRequest&) override { return {}; }
    StreamResult Stream(const StreamRequest& request) override {
        std::vector<float> out(2 * 480);
        std::vector<float> in(2 * 480);
        // The history starts filled with zeros, so the first m_delay microphone samples are
        // silent.
        std::vector<float> history(m_delay + 480, 0.0f);
        while (!request.Stop->load()) {
            if (m_fail.load()) return {false, "the card went away"};
            request.Fill(out);
            for (std::size_t i = 0; i < 480; ++i) {
                history.push_back(out[2 * i]);
                // The newest played sample sits at size-1, so index size-1-m_delay is the one
                // played m_delay frames earlier. With a delay of 120, the microphone lags the
                // loopback by exactly 120 frames.
                in[2 * i] = static_cast<float>(m_gain * history[history.size() - 1 - m_delay]);
                // The right channel copies the played right sample, acting as the loopback.
                in[2 * i + 1] = out[2 * i + 1];
            }
            // Keeps only the last m_delay+1 played samples, which is all the next block needs to
            // look back.
            history.erase(history.begin(), history.end() - static_cast<long>(m_delay + 1));
            request.Recorded(in);
            // The short sleep stops the loop from spinning while still producing blocks far faster
            // than real time.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return {true, {}};
    }
    // The test thread changes these fields while the streaming loop reads them, hence the atomics.
    std::atomic<double> m_gain;
    std::atomic<bool> m_fail{false};

private:
    std::size_t m_delay;
};

TEST(LiveRun, StreamsUpdatesRestartsAndStops) {
    PathIo io(0.5, 120);
    LiveRun run(io, LiveRunSettings{});
    std::atomic<int> updates{0};
    // The counter is atomic so the test can read it while the run calls back.
    run.updated = [&] { ++updates; };
    std::string error;
    ASSERT_TRUE(run.Start(&error)) << error;
    // Polls every 5 ms for up to 20 s, then returns the final check so a timeout reads as false.
    const auto waitFor = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    const auto levelAt1k = [&] {
        const auto curve = run.Latest();
        const auto i = static_cast<std::size_t>(
            std::lower_bound(curve->Hz.begin(), curve->Hz.end(), 1000.0) - curve->Hz.begin());
        return curve->Db[i];
    };
    ASSERT_TRUE(waitFor([&] {
        const auto curve = run.Latest();
        return curve && curve->ArrivalMs && curve->Averaged > 10;
    }));
    // A gain of 0.5 is -6.02 dB. The arrival of 120 samples is 2.5 ms.
    EXPECT_NEAR(levelAt1k(), 20.0 * std::log10(0.5), 0.01);
    EXPECT_NEAR(*run.Latest()->ArrivalMs, 120.0 * 1000.0 / kRate, 0.002);

    // Averaged alike since the start, the curve shows the change only once restarted.
    LiveView view;
    view.Averaging = LiveAveraging::UntilReset;
    run.SetView(view);
    io.m_gain = 0.25;
    // After the restart, the number of averaged frames must fall below this count and then pass 3,
    // which shows a fresh average holding only the new gain of 0.25 (-12.04 dB).
    const std::uint64_t averaged = run.Latest()->Averaged;
    run.Restart();
    ASSERT_TRUE(waitFor([&] {
        const auto curve = run.Latest();
        return curve->Averaged > 3 && curve->Averaged < averaged;
    }));
    EXPECT_NEAR(levelAt1k(), 20.0 * std::log10(0.25), 0.01);

    run.Stop();
    EXPECT_FALSE(run.Running());
    const int stopped = updates.load();
    EXPECT_GT(stopped, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // No update callback may arrive once Stop has returned.
    EXPECT_EQ(updates.load(), stopped);

    // A backend that fails ends the run with its reason.
    ASSERT_TRUE(run.Start(&error)) << error;
    io.m_fail = true;
    // The backend's failure ends the run by itself, and Failure returns the backend's own reason.
    ASSERT_TRUE(waitFor([&] { return !run.Running(); }));
    EXPECT_EQ(run.Failure(), "the card went away");
}

}  // namespace
}  // namespace vantrel
