#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "core/measure/MeasureFixtures.h"
#include "core/measure/MeasurementRun.h"
#include "core/measure/RewText.h"
#include "core/measure/WavFileIo.h"
#include "core/platform/FileText.h"
#include "core/response/Measurement.h"

namespace vantrel {
namespace {

using test::Biquad;
using test::Path;
using test::TempFolder;

constexpr double kRate = 48000.0;

MeasureSettings ShortSweep(int sweeps = 1) {
    MeasureSettings settings;
    settings.Sweep.Length = std::size_t{1} << 15;
    settings.Sweep.LevelDbfs = -6.0;
    settings.Sweeps = sweeps;
    settings.NoiseMs = 100.0;
    return settings;
}

struct Measured {
    MeasureResult Result;
    std::filesystem::path Played;
};

Measured Measure(const TempFolder& folder, const MeasureSettings& settings, const Path& path,
                 const std::vector<long>& latencies, ChannelMap map = {}, unsigned seed = 1) {
    const auto recording = folder.Path / "recording.wav";
    test::WriteRecording(recording, settings, path, latencies, seed);
    WavFileIoOptions options;
    options.PlaybackFile = folder.Path / "played.wav";
    options.RecordingFile = recording;
    WavFileIo io(options);
    return {RunMeasurement(io, settings, map), options.PlaybackFile};
}

// Largest deviation, in dB, of the measured response from the path's over 20 Hz..`topHz`.
double LargestError(const MeasureResult& result, const Path& path, double topHz = 20000.0) {
    double worst = 0.0;
    for (const ResponsePoint& p : result.Response) {
        if (p.Hz < 20.0 || p.Hz > topHz) {
            continue;
        }
        const double expected =
            path.GainDb + 20.0 * std::log10(std::abs(path.Filter.At(p.Hz, kRate)));
        worst = std::max(worst, std::abs(p.Db - expected));
    }
    return worst;
}

double Rms(const MeasureResult& result, const Path& path) {
    double sum = 0.0;
    int count = 0;
    for (const ResponsePoint& p : result.Response) {
        if (p.Hz >= 20.0 && p.Hz <= 20000.0) {
            const double expected =
                path.GainDb + 20.0 * std::log10(std::abs(path.Filter.At(p.Hz, kRate)));
            sum += (p.Db - expected) * (p.Db - expected);
            ++count;
        }
    }
    return std::sqrt(sum / count);
}

bool Mentions(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

struct KnownPath {
    const char* Name;
    Biquad Filter;
    double DelaySamples;
    long Latency;
    std::size_t SweepLength;
};

TEST(MeasurementRun, MeasuresAKnownFilterAndDelay) {
    const KnownPath cases[] = {
        {"boost", Biquad::Peaking(kRate, 300.0, 6.0, 2.0), 37.3, 480, 1u << 15},
        {"cut", Biquad::Peaking(kRate, 4000.0, -9.0, 4.0), 120.71, 0, 1u << 15},
        // The longer sweep puts the band limit's edge closer to 20 Hz in the transform.
        {"bass", Biquad::Peaking(kRate, 40.0, 8.0, 1.5), 3.05, 1234, 1u << 16},
    };
    for (const KnownPath& known : cases) {
        SCOPED_TRACE(known.Name);
        TempFolder folder(known.Name);
        Path path;
        path.Filter = known.Filter;
        path.DelaySamples = known.DelaySamples;
        MeasureSettings settings = ShortSweep();
        settings.Sweep.Length = known.SweepLength;
        const MeasureResult result = Measure(folder, settings, path, {known.Latency}).Result;
        ASSERT_TRUE(result.Ok) << (result.Errors.empty() ? "" : result.Errors.front());
        EXPECT_LE(LargestError(result, path), 0.05);
        ASSERT_TRUE(result.ArrivalMs);
        EXPECT_NEAR(*result.ArrivalMs * kRate / 1000.0, known.DelaySamples, 0.05);
        // The phase is the filter's and the delay's, from the loopback.
        for (const ResponsePoint& p : result.Response) {
            if (p.Hz < 20.0 || p.Hz > 20000.0) {
                continue;
            }
            const double expected = std::arg(known.Filter.At(p.Hz, kRate)) * 180.0 / test::kPi -
                                    360.0 * p.Hz * known.DelaySamples / kRate;
            const double error = std::remainder(p.PhaseDeg - expected, 360.0);
            ASSERT_LT(std::abs(error), 1.0) << p.Hz << " Hz";
        }
        EXPECT_FALSE(result.Clipped);
        ASSERT_TRUE(result.SnrDb);
        EXPECT_GT(*result.SnrDb, 100.0);
    }
}

TEST(MeasurementRun, SaysWhatIsWrongWithTheInput) {
    struct Case {
        const char* Name;
        Path Model;
        ChannelMap Map;
        const char* Error;
        bool Timed;
    };
    Path clipping;
    clipping.GainDb = 9.0;
    Path silent;
    silent.GainDb = -400.0;
    Path unwired;
    unwired.LoopbackWired = false;
    // The sweep as played, no speaker, amplifier or air on the way: wrong wiring.
    Path itself;
    itself.GainDb = 0.0;
    ChannelMap noLoopback;
    noLoopback.LoopbackInput = -1;
    noLoopback.LoopbackOutput = -1;
    const Case cases[] = {
        {"the sweep itself", itself, {}, "records the sweep itself", true},
        {"the sweep itself, no loopback", itself, noLoopback, "records the sweep itself", false},
        {"clipping", clipping, {}, "The microphone input (channel 1) clipped", true},
        {"silent", silent, {}, "No signal at the microphone input (channel 1)", false},
        {"unwired",
         unwired,
         {},
         "No sweep at the loopback input (channel 2): wire output 2",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder(c.Name);
        const MeasureResult result = Measure(folder, ShortSweep(), c.Model, {100}, c.Map).Result;
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(Mentions(result.Errors, c.Error))
            << (result.Errors.empty() ? "no error" : result.Errors.front());
        EXPECT_EQ(result.ArrivalMs.has_value(), c.Timed);
    }
    // Flat and two samples late is still a sound that travelled.
    TempFolder folder("near");
    Path near = itself;
    near.DelaySamples = 2.0;
    const MeasureResult result = Measure(folder, ShortSweep(), near, {100}).Result;
    EXPECT_TRUE(result.Ok) << (result.Errors.empty() ? "" : result.Errors.front());
}

// The level check's advice: down by what the peak needs, up by what the noise needs as far as the
// headroom allows, the rest from a gain elsewhere.
TEST(MeasurementRun, AdvisesHowFarToMoveTheLevel) {
    struct Case {
        const char* what;
        double peakDbfs;
        bool clipped;
        std::optional<double> snrDb;
        double sweepDbfs;
        bool good;
        double changeDb;
        double gainDb;
        const char* says;
    } const cases[] = {
        {"right", -10.0, false, 60.0, -12.0, true, 0.0, 0.0, ""},
        {"clipped", 0.0, true, 60.0, -12.0, false, -6.0, 0.0,
         "the microphone clipped: lower the sweep level by at least 6.0 dB (to -18.0 dBFS)"},
        {"too close", -0.5, false, 60.0, -12.0, false, -5.5, 0.0,
         "lower the sweep level by 5.5 dB (to -17.5 dBFS)"},
        {"noisy, room", -30.0, false, 35.0, -25.0, false, 15.0, 0.0,
         "raise the sweep level by 15.0 dB (to -10.0 dBFS)"},
        // The loopback's room too: the sweep stays 6 dB below full scale.
        {"noisy, some room", -18.0, false, 30.0, -12.0, false, 6.0, 14.0,
         "raise the sweep level by 6.0 dB (to -6.0 dBFS), then the microphone's or the "
         "amplifier's gain by 14.0 dB"},
        {"noisy, no room", -5.0, false, 30.0, -12.0, false, 0.0, 20.0,
         "raise the microphone's or the amplifier's gain by 20.0 dB (the sweep has no room to "
         "rise)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeasureResult result;
        result.PeakDbfs = c.peakDbfs;
        result.Clipped = c.clipped;
        result.SnrDb = c.snrDb;
        const LevelAdvice advice = AdviseLevel(result, c.sweepDbfs);
        EXPECT_EQ(advice.Good, c.good);
        EXPECT_NEAR(advice.ChangeDb, c.changeDb, 1e-9);
        EXPECT_NEAR(advice.GainNeededDb, c.gainDb, 1e-9);
        EXPECT_EQ(advice.Text, c.says);
    }
}

// Damaged audio is refused by name, in the sweep (microphone or loopback) and in the noise.
TEST(MeasurementRun, RefusesARecordingWithSamplesThatAreNotNumbers) {
    const MeasureSettings settings = ShortSweep();
    const ChannelMap map;
    const AudioBuffer good = BuildSweepOutput(settings, map, 2);
    const AudioBuffer quiet{2, std::vector<float>(NoiseRecordFrames(settings) * 2, 0.0f)};
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (const int where : {0, 1, 2}) {  // microphone, loopback, the noise
            AudioBuffer sweep = good;
            AudioBuffer noise = quiet;
            (where < 2 ? sweep : noise).Samples[2000 + static_cast<std::size_t>(where % 2)] = bad;
            const MeasureResult result =
                AnalyseSweeps(settings, map, std::span<const AudioBuffer>(&sweep, 1), &noise);
            EXPECT_FALSE(result.Ok) << where;
            EXPECT_TRUE(Mentions(result.Errors, "samples that are not numbers")) << where;
        }
    }
}

TEST(MeasurementRun, WithoutALoopbackMeasuresTheMagnitudeOnly) {
    TempFolder folder("noloop");
    Path path;
    path.Filter = Biquad::Peaking(kRate, 1000.0, -6.0, 1.0);
    path.DelaySamples = 50.4;
    ChannelMap map;
    map.LoopbackInput = -1;
    map.LoopbackOutput = -1;
    const Measured run = Measure(folder, ShortSweep(), path, {300}, map);
    ASSERT_TRUE(run.Result.Ok) << run.Result.Errors.front();
    EXPECT_FALSE(run.Result.ArrivalMs);
    EXPECT_TRUE(Mentions(run.Result.Notes, "No loopback: the arrival time is not measured"));
    EXPECT_LE(LargestError(run.Result, path), 0.05);

    // Nothing is played on the output the loopback would have used.
    const WavRead played = LoadWav(run.Played);
    ASSERT_TRUE(played.Data) << played.Error;
    float loudest = 0.0f;
    for (std::size_t i = 1; i < played.Data->Audio.Samples.size(); i += 2) {
        loudest = std::max(loudest, std::abs(played.Data->Audio.Samples[i]));
    }
    EXPECT_EQ(loudest, 0.0f);
}

TEST(MeasurementRun, AveragesRepeatedSweepsAlignedOnTheLoopback) {
    Path path;
    path.Filter = Biquad::Peaking(kRate, 2000.0, 4.0, 2.0);
    path.DelaySamples = 20.5;
    path.NoiseDbfs = -55.0;
    TempFolder one("one");
    const MeasureResult single = Measure(one, ShortSweep(1), path, {200}, {}, 7).Result;
    TempFolder four("four");
    // Each play starts with another latency, as a sound server's does.
    const MeasureResult averaged =
        Measure(four, ShortSweep(4), path, {200, 731, 90, 2001}, {}, 7).Result;
    ASSERT_TRUE(single.Ok);
    ASSERT_TRUE(averaged.Ok);
    EXPECT_EQ(averaged.SweepsAveraged, 4);
    // Four sweeps average the noise down by about 6 dB.
    EXPECT_LT(Rms(averaged, path), 0.65 * Rms(single, path));
    ASSERT_TRUE(averaged.ArrivalMs);
    EXPECT_NEAR(*averaged.ArrivalMs * kRate / 1000.0, 20.5, 0.05);
    // Level of the sweep (-6 dBFS peak, -6 dB path: RMS about -15 dBFS) over the noise.
    ASSERT_TRUE(averaged.SnrDb);
    EXPECT_NEAR(*averaged.SnrDb, -6.0 - 6.0 - 3.0 + 55.0, 1.0);
}

// A bass channel behind a steep boost and a low-pass the amplifier plays: its roll-off sinks into
// the noise, where the detector can only guess the magnitude. Told what the amplifier plays, it
// reads the start from the speaker alone, so a new EQ leaves the arrival where it was.
TEST(MeasurementRun, TheAmplifiersFiltersTakenOutLeaveTheArrivalToTheDelay) {
    constexpr double kDelay = 96.4;
    // RBJ low-pass at 80 Hz, Q 2: as steep and as peaked as a bass channel's crossover and EQ.
    const double w0 = 2.0 * test::kPi * 80.0 / kRate;
    const double alpha = std::sin(w0) / (2.0 * 2.0);
    const double a0 = 1.0 + alpha;
    Biquad lowPass;
    lowPass.b0 = (1.0 - std::cos(w0)) / 2.0 / a0;
    lowPass.b1 = (1.0 - std::cos(w0)) / a0;
    lowPass.b2 = lowPass.b0;
    lowPass.a1 = -2.0 * std::cos(w0) / a0;
    lowPass.a2 = (1.0 - alpha) / a0;
    Path path;
    path.Filter = lowPass;
    path.DelaySamples = kDelay;
    path.NoiseDbfs = -70.0;
    TempFolder folder("played");
    MeasureSettings settings = ShortSweep();
    settings.Sweep.Length = std::size_t{1} << 16;
    settings.Played = [&lowPass](double hz) { return lowPass.At(hz, kRate); };
    const MeasureResult told = Measure(folder, settings, path, {300}, {}, 3).Result;
    ASSERT_TRUE(told.Ok) << (told.Errors.empty() ? "" : told.Errors.front());
    ASSERT_TRUE(told.ArrivalMs);
    // Within what the noise at the band's top edge leaves (seeded: about 0.15 sample).
    EXPECT_NEAR(*told.ArrivalMs * kRate / 1000.0, kDelay, 0.25);
    // The same recording with the low-pass guessed lands about a sample early.
    settings.Played = nullptr;
    const MeasureResult guessed = Measure(folder, settings, path, {300}, {}, 3).Result;
    ASSERT_TRUE(guessed.ArrivalMs);
    EXPECT_GT(std::abs(*guessed.ArrivalMs * kRate / 1000.0 - kDelay), 0.5);

    // Nonsense from whoever tells gives a finite arrival or says to measure again.
    const std::function<std::complex<double>(double)> nonsense[] = {
        [](double) { return std::complex<double>(std::nan(""), 0.0); },
        [](double) { return std::complex<double>(0.0, 0.0); },
        [](double hz) { return std::complex<double>(hz > 100.0 ? 1e300 : 1.0, 0.0); },
    };
    for (std::size_t i = 0; i < std::size(nonsense); ++i) {
        SCOPED_TRACE("nonsense " + std::to_string(i));
        settings.Played = nonsense[i];
        const MeasureResult result = Measure(folder, settings, path, {300}, {}, 3).Result;
        if (result.Ok) {
            ASSERT_TRUE(result.ArrivalMs);
            EXPECT_TRUE(std::isfinite(*result.ArrivalMs));
        } else {
            EXPECT_TRUE(result.Interrupted);
            EXPECT_TRUE(Mentions(result.Errors, "measure again"));
        }
    }
}

TEST(MeasurementRun, GatedWindowLeavesOutAReflectionAndTheDirectSoundTimesIt) {
    Path path;
    path.DelaySamples = 40.25;
    // Louder than the direct sound, 2 ms later (a speaker aimed at the glass).
    path.ReflectionDelaySamples = 96.0;
    path.ReflectionGainDb = 3.0;
    path.GainDb = -12.0;
    MeasureSettings settings = ShortSweep();
    TempFolder full("full");
    const MeasureResult comb = Measure(full, settings, path, {500}).Result;
    settings.Window.LeftMs = 1.0;
    settings.Window.RightMs = 1.8;
    TempFolder gated("gated");
    const MeasureResult direct = Measure(gated, settings, path, {500}).Result;
    ASSERT_TRUE(comb.Ok);
    ASSERT_TRUE(direct.Ok);
    for (const MeasureResult* result : {&comb, &direct}) {
        ASSERT_TRUE(result->ArrivalMs);
        EXPECT_NEAR(*result->ArrivalMs * kRate / 1000.0, 40.25, 0.05);
    }
    auto spread = [](const MeasureResult& result) {
        double low = 1e9;
        double high = -1e9;
        for (const ResponsePoint& p : result.Response) {
            if (p.Hz >= 2000.0 && p.Hz <= 20000.0) {
                low = std::min(low, p.Db);
                high = std::max(high, p.Db);
            }
        }
        return high - low;
    };
    // The full window shows the comb of direct and reflection; the gated one the direct sound
    // (with a little ripple where it cuts the band-limited impulse's own ringing).
    EXPECT_GT(spread(comb), 10.0);
    EXPECT_LT(spread(direct), 0.2);
}

TEST(MeasurementRun, SeparatesHarmonicDistortionFromTheResponse) {
    TempFolder folder("thd");
    Path path;
    path.GainDb = 0.0;
    // y = x + 0.04 x^2: at a peak of 0.5 the second harmonic is 0.04 * 0.5 / 2 = 1 %.
    path.Distortion = [](double x) { return x + 0.04 * x * x; };
    path.DelaySamples = 10.0;
    // The test's square is digital: swept only so high that its harmonic stays below half the
    // sample rate rather than folding back.
    MeasureSettings settings = ShortSweep();
    settings.Sweep.EndHz = 11000.0;
    const MeasureResult result = Measure(folder, settings, path, {64}).Result;
    ASSERT_TRUE(result.Ok) << (result.Errors.empty() ? "" : result.Errors.front());
    EXPECT_LE(LargestError(result, path, 10000.0), 0.05);
    int checked = 0;
    for (const DistortionPoint& p : result.Distortion) {
        if (p.Hz >= 100.0 && p.Hz <= 5000.0) {
            EXPECT_NEAR(p.ThdPercent, 1.0, 0.05) << p.Hz << " Hz";
            EXPECT_NEAR(p.HarmonicPercent[0], 1.0, 0.05) << p.Hz << " Hz";
            EXPECT_LT(p.HarmonicPercent[1], 0.01) << p.Hz << " Hz";
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
}

TEST(MeasurementRun, StopsOnTheBackendsFailureOrACancel) {
    TempFolder folder("short");
    const MeasureSettings settings = ShortSweep(2);
    // Only one sweep's recording where two are played.
    test::WriteRecording(folder.Path / "recording.wav", settings, Path{}, {0});
    WavFileIoOptions options;
    options.RecordingFile = folder.Path / "recording.wav";
    WavFileIo io(options);
    const MeasureResult result = RunMeasurement(io, settings, {});
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(Mentions(result.Errors, "Playing and recording failed:"));
    EXPECT_TRUE(Mentions(result.Errors, "recording.wav ends 0 ms into this recording"));

    WavFileIo again(options);
    const std::atomic<bool> cancel{true};
    const MeasureResult cancelled = RunMeasurement(again, settings, {}, {&cancel, {}});
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_TRUE(Mentions(cancelled.Errors, "cancelled"));

    ChannelMap same;
    same.LoopbackInput = 0;
    const MeasureResult refused = RunMeasurement(again, settings, same);
    EXPECT_TRUE(Mentions(refused.Errors, "input channel 1 cannot record the loopback"));
}

// A sound server under load breaks a recording up: a block of the stream is lost, or silence is
// let in where it could not keep up. Either puts part of the sweep in the wrong place, which
// looks like a measurement and is none; the loopback shows it, and the take is refused. Measured
// again, the next take counts.
TEST(MeasurementRun, RefusesARecordingTheServerBrokeUpAndMeasuresAgain) {
    struct Case {
        const char* Name;
        double AtSweep;  // where in the sweep, 0..1
        long Frames;     // > 0: silence let in, < 0: a block lost
    };
    const Case cases[] = {
        {"a block lost halfway", 0.5, -1024},
        {"a block lost near the end", 0.93, -256},
        {"silence let in early", 0.1, 2048},
        {"a short gap", 0.6, 64},
    };
    Path path;
    path.Filter = Biquad::Peaking(kRate, 1000.0, 4.0, 2.0);
    path.DelaySamples = 90.5;
    path.NoiseDbfs = -80.0;
    const MeasureSettings settings = ShortSweep();
    const std::size_t noiseFrames = NoiseRecordFrames(settings);
    const std::size_t sweepFrames = SweepRecordFrames(settings);
    constexpr long kLatency = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder("broken");
        const auto recording = folder.Path / "recording.wav";
        // The broken take, then a clean one.
        test::WriteRecording(recording, settings, path, {kLatency, kLatency});
        WavRead read = LoadWav(recording);
        ASSERT_TRUE(read.Data) << read.Error;
        std::vector<float>& samples = read.Data->Audio.Samples;
        const auto frame = [](std::size_t f) { return static_cast<std::ptrdiff_t>(2 * f); };
        const std::size_t at =
            noiseFrames + static_cast<std::size_t>(kLatency) +
            static_cast<std::size_t>(c.AtSweep * static_cast<double>(settings.Sweep.Length));
        const std::size_t end = noiseFrames + sweepFrames;
        const auto count = static_cast<std::size_t>(std::abs(c.Frames));
        if (c.Frames < 0) {
            samples.erase(samples.begin() + frame(at), samples.begin() + frame(at + count));
            samples.insert(samples.begin() + frame(end - count), 2 * count, 0.0f);
        } else {
            samples.erase(samples.begin() + frame(end - count), samples.begin() + frame(end));
            samples.insert(samples.begin() + frame(at), 2 * count, 0.0f);
        }
        ASSERT_TRUE(SaveWav(recording, read.Data->Audio, settings.Sweep.SampleRate));

        WavFileIoOptions options;
        options.RecordingFile = recording;
        WavFileIo once(options);
        const MeasureResult refused = RunMeasurement(once, settings, {});
        EXPECT_FALSE(refused.Ok);
        EXPECT_TRUE(refused.Interrupted);
        EXPECT_TRUE(Mentions(refused.Errors, "The recording was interrupted"))
            << (refused.Errors.empty() ? "no error" : refused.Errors.front());
        EXPECT_TRUE(Mentions(refused.Errors, "measure again."));

        WavFileIo twice(options);
        MeasureControl control;
        control.RetriesWhenInterrupted = 1;
        const MeasureResult again = RunMeasurement(twice, settings, {}, control);
        ASSERT_TRUE(again.Ok) << again.Errors.front();
        EXPECT_TRUE(Mentions(again.Notes, "the sweeps were measured again"));
        ASSERT_TRUE(again.ArrivalMs);
        EXPECT_NEAR(*again.ArrivalMs * kRate / 1000.0, path.DelaySamples, 0.05);
        EXPECT_LE(LargestError(again, path), 0.1);
    }

    // The microphone's sound before the loopback's: the two channels were not recorded together.
    Path early = path;
    early.DelaySamples = -400.0;
    TempFolder folder("early");
    const MeasureResult refused = Measure(folder, settings, early, {kLatency}).Result;
    EXPECT_TRUE(refused.Interrupted);
    EXPECT_TRUE(Mentions(refused.Errors,
                         "The recording was interrupted (the microphone's sound "
                         "came -8.3 ms after the loopback's): measure again."))
        << (refused.Errors.empty() ? "no error" : refused.Errors.front());
}

TEST(MeasurementRun, WritesRoomEqWizardTextThatReadsBack) {
    TempFolder folder("rew");
    Path path;
    path.Filter = Biquad::Peaking(kRate, 500.0, 3.0, 1.0);
    path.DelaySamples = 96.0;  // 2 ms
    const MeasureSettings settings = ShortSweep();
    const MeasureResult result = Measure(folder, settings, path, {10}).Result;
    ASSERT_TRUE(result.Ok);
    const std::string text = FormatRewResponse(result, settings, "channel 1 position pos1");
    EXPECT_NE(text.find("* channel 1 position pos1\n"), std::string::npos);
    EXPECT_NE(text.find("* Arrival: 2.000 ms\n"), std::string::npos);
    ASSERT_TRUE(ReadRewArrivalMs(text));
    EXPECT_DOUBLE_EQ(*ReadRewArrivalMs(text), 2.0);

    const auto file = folder.Path / "ch1-pos1.txt";
    ASSERT_TRUE(SaveRewText(file, text));
    const MeasurementResult read = LoadMeasurement(file);
    ASSERT_TRUE(read.Data) << read.Error;
    ASSERT_EQ(read.Data->Points.size(), result.Response.size());
    const auto at1k = std::find_if(read.Data->Points.begin(), read.Data->Points.end(),
                                   [](const MeasurementPoint& p) { return p.Hz >= 1000.0; });
    ASSERT_NE(at1k, read.Data->Points.end());
    EXPECT_NEAR(at1k->Db,
                path.GainDb + 20.0 * std::log10(std::abs(path.Filter.At(at1k->Hz, kRate))), 0.05);
    ASSERT_TRUE(at1k->PhaseDeg);

    const std::string thd = FormatRewDistortion(result, "");
    const MeasurementResult thdRead = ParseMeasurement(thd);
    ASSERT_TRUE(thdRead.Data) << thdRead.Error;
    EXPECT_EQ(thdRead.Data->Points.size(), result.Distortion.size());
}

}  // namespace
}  // namespace vantrel
