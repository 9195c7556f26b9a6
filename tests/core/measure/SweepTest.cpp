/*
 * Tests the sweep generator and the deconvolution that turns a recorded sweep back into an impulse
 * response. Settings are checked first: a refused setting yields an error text and no samples. An
 * accepted one yields a sweep whose peak level, faded ends and exponential rise in frequency are
 * checked. A SweepDeconvolver built from the settings and a frame count deconvolves a recording
 * into an impulse, and FindArrival then places the direct sound in it to a fraction of a sample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/measure/ImpulseAnalysis.h"
#include "core/measure/Sweep.h"
#include "core/measure/MeasureFixtures.h"

namespace vantrel {
namespace {

// Each case changes one field of the default settings, so the expected error text belongs to that
// field alone.
TEST(Sweep, RefusesSettingsItCannotSweep) {
    struct Case {
        const char* Name;
        void (*Change)(SweepSettings&);
        const char* Error;
    };
    const Case cases[] = {
        {"short", [](SweepSettings& s) { s.Length = 1000; }, "sweep length 1000 samples"},
        {"long", [](SweepSettings& s) { s.Length = kMaxSweepLength + 1; },
         "outside 32768..1048576"},
        {"loud", [](SweepSettings& s) { s.LevelDbfs = 3.0; }, "sweep level 3.0 dBFS"},
        {"nan", [](SweepSettings& s) { s.LevelDbfs = std::nan(""); }, "sweep level"},
        {"nyquist", [](SweepSettings& s) { s.EndHz = 24000.0; }, "end below 24000 Hz"},
        {"narrow", [](SweepSettings& s) { s.StartHz = 10000.0; }, "span two octaves"},
        {"rate", [](SweepSettings& s) { s.SampleRate = 0; }, "sample rate 0 Hz"},
        {"fades", [](SweepSettings& s) { s.FadeInOctaves = 12.0; }, "fades"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SweepSettings sweep;
        c.Change(sweep);
        // The second call to CheckSweepSettings only prints the whole message when the expected
        // part is missing.
        EXPECT_NE(CheckSweepSettings(sweep).find(c.Error), std::string::npos)
            << CheckSweepSettings(sweep);
        // GenerateSweep must refuse the same settings the check refuses, returning no samples.
        EXPECT_TRUE(GenerateSweep(sweep).empty());
    }
    // The defaults must pass with an empty error text.
    EXPECT_EQ(CheckSweepSettings(SweepSettings{}), "");
}

TEST(Sweep, PlaysAtItsLevelAndFadesInAndOut) {
    SweepSettings settings;
    settings.Length = kMinSweepLength;
    settings.LevelDbfs = -12.0;
    const std::vector<double> sweep = GenerateSweep(settings);
    ASSERT_EQ(sweep.size(), kMinSweepLength);
    double peak = 0.0;
    for (double s : sweep) {
        peak = std::max(peak, std::abs(s));
    }
    // A level of -12 dBFS means a peak of about 0.251, since 20·log10(0.251) ≈ -12.
    EXPECT_NEAR(20.0 * std::log10(peak), -12.0, 0.01);
    // Both ends must be faded to near zero, so the sweep starts and stops without a step.
    EXPECT_LT(std::abs(sweep.front()), 1e-6);
    EXPECT_LT(std::abs(sweep.back()), 1e-6);
    // The frequency doubles in equal times: zero crossings in the middle octave and the next.
    const double octave = SweepRateSamples(settings) * std::log(2.0);
    auto crossings = [&](double from, double to) {
        int count = 0;
        for (auto i = static_cast<std::size_t>(from); i + 1 < static_cast<std::size_t>(to); ++i) {
            count += (sweep[i] < 0.0) != (sweep[i + 1] < 0.0);
        }
        return count;
    };
    const double middle = static_cast<double>(sweep.size()) / 2.0;
    // The tolerance of 4 crossings allows for part-cycles cut off at the window edges.
    EXPECT_NEAR(crossings(middle + octave, middle + 2 * octave),
                2.0 * crossings(middle, middle + octave), 4.0);
}

TEST(Sweep, DeconvolutionFindsADelayBetweenSamples) {
    SweepSettings settings;
    settings.Length = kMinSweepLength;
    const std::vector<double> sweep = GenerateSweep(settings);
    // The 2000 extra frames leave room for the largest tested delay, 1500.99, without cutting off
    // the sweep's end.
    const std::size_t frames = sweep.size() + 2000;
    SweepDeconvolver deconvolver(settings, frames);
    ASSERT_TRUE(deconvolver.Ok());
    for (double delay : {0.0, 100.25, 100.5, 733.73, 1500.99}) {
        SCOPED_TRACE(delay);
        std::vector<double> padded = sweep;
        padded.resize(frames, 0.0);
        // Fractional delays test interpolation between samples, and halving the level must not
        // move the found arrival.
        const std::vector<double> delayed = test::Delay(padded, delay);
        std::vector<float> recording(delayed.size());
        std::transform(delayed.begin(), delayed.end(), recording.begin(),
                       [](double s) { return static_cast<float>(0.5 * s); });
        const std::span<const double> impulse = deconvolver.Deconvolve(recording, 1, 0);
        ASSERT_EQ(impulse.size(), deconvolver.Size());
        const auto arrival = FindArrival(impulse, 100.0);
        ASSERT_TRUE(arrival);
        EXPECT_NEAR(*arrival, delay, 0.01);
    }
    // An all-zero impulse has no arrival, so the optional stays empty.
    EXPECT_FALSE(FindArrival(std::vector<double>(100, 0.0), 10.0));
}

TEST(Sweep, DeconvolutionRingsOnlyAfterTheImpulse) {
    // Ringing before the direct sound would be cut by the response window and bend the bass.
    SweepSettings settings;
    settings.Length = std::size_t{1} << 16;
    const std::vector<double> sweep = GenerateSweep(settings);
    constexpr std::size_t kDelay = 5000;
    // Padding of kDelay on both sides leaves room before the impulse at 5000, where pre-ringing
    // would show.
    std::vector<float> recording(sweep.size() + 2 * kDelay, 0.0f);
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        recording[i + kDelay] = static_cast<float>(sweep[i]);
    }
    SweepDeconvolver deconvolver(settings, recording.size());
    const std::span<const double> impulse = deconvolver.Deconvolve(recording, 1, 0);
    // Bass ringing shows in a running sum, where the band limit's treble ringing cancels out.
    double worst = 0.0;
    for (std::size_t span : {480u, 2400u, 4800u}) {
        double sum = 0.0;
        // Each sum stops 48 samples before the impulse, leaving its own main lobe out.
        for (std::size_t i = kDelay - span; i < kDelay - 48; ++i) {
            sum += impulse[i];
        }
        worst = std::max(worst, std::abs(sum));
    }
    // Zero-phase, the bass edge sums to about 0.06 here.
    EXPECT_LT(worst, 0.005);
}

TEST(Sweep, DirectSoundIsTheFirstStrongPeakNotTheStrongest) {
    std::vector<double> impulse(4000, 0.0);
    impulse[100] = 0.7;   // direct
    impulse[160] = -1.0;  // a stronger reflection
    impulse[3990] = 0.9;  // long before: not the direct sound (wraps to -10)
    // With 80 the direct peak at 100 is found, and with 10 the stronger one at 160 is found. As
    // these two calls show, the second argument bounds how far before the strongest peak an
    // earlier peak still counts.
    const auto arrival = FindArrival(impulse, 80.0);
    ASSERT_TRUE(arrival);
    EXPECT_NEAR(*arrival, 100.0, 0.01);
    EXPECT_NEAR(*FindArrival(impulse, 10.0), 160.0, 0.01);
}

}  // namespace
}  // namespace vantrel
