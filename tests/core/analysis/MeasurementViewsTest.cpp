#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/analysis/MeasurementViews.h"
#include "core/analysis/ViewText.h"
#include "core/measure/WavFile.h"
#include "core/response/ExactResponse.h"
#include "core/response/Measurement.h"

namespace vantrel {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kRate = 48000;

// Unit impulses at the given samples with the given heights, 2^16 samples long.
std::vector<double> Impulses(std::initializer_list<std::pair<int, double>> taps) {
    std::vector<double> h(std::size_t{1} << 16, 0.0);
    for (const auto& [at, gain] : taps) h[static_cast<std::size_t>(at)] = gain;
    return h;
}

// The biquad run over a unit impulse at `at`.
std::vector<double> Filtered(const Biquad& s, int at) {
    std::vector<double> h(std::size_t{1} << 16, 0.0);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        const double x = n == static_cast<std::size_t>(at) ? 1.0 : 0.0;
        const double y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        h[n] = y;
    }
    return h;
}

double BiquadPhase(const Biquad& s, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
    return std::arg((s.b0 + z1 * (s.b1 + z1 * s.b2)) / (1.0 + z1 * (s.a1 + z1 * s.a2)));
}

double ValueAt(const ViewLine& line, double x) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < line.X.size(); ++i) {
        if (std::abs(line.X[i] - x) < std::abs(line.X[best] - x)) best = i;
    }
    return line.Y[best];
}

// A pure delay, from an impulse and from a response with its phase: no phase once the arrival
// is out, a flat group delay of the delay, the impulse at 0 ms and a step to 1 there.
TEST(MeasurementViews, PureDelay) {
    const double delayMs = 250.0 * 1000.0 / kRate;
    // Down to 2 Hz, so that its step holds over the milliseconds looked at.
    Curve response;
    response.Hz = LogFrequencyGrid(2.0, 20000.0, 96.0);
    for (const double hz : response.Hz) {
        response.Db.push_back(0.0);
        response.PhaseDeg.push_back(std::remainder(-360.0 * hz * delayMs / 1000.0, 360.0));
    }
    const ViewMeasurement views[] = {
        ViewFromImpulse("impulse", Impulses({{250, 1.0}}), kRate),
        ViewFromResponse("response", response),
    };
    for (const ViewMeasurement& m : views) {
        SCOPED_TRACE(m.Name);
        ASSERT_TRUE(m.HasPhase());
        ASSERT_TRUE(m.HasImpulse());
        EXPECT_NEAR(*m.ArrivalMs, delayMs, 1e-3);
        const ViewLine phase = PhaseView(m, true);
        ASSERT_FALSE(phase.X.empty());
        for (std::size_t i = 0; i < phase.X.size(); ++i) {
            if (phase.X[i] >= 20.0 && phase.X[i] <= 20000.0) {
                ASSERT_NEAR(phase.Y[i], 0.0, 0.5) << phase.X[i];
            }
        }
        const ViewLine delay = GroupDelayView(m, 0.0);
        for (const double ms : delay.Y) ASSERT_NEAR(ms, delayMs, 1e-3);
        const TimeView impulse = ImpulseView(m, false);
        EXPECT_NEAR(ValueAt(impulse.Line, 0.0), 1.0, 0.02);
        EXPECT_NEAR(ValueAt(impulse.Line, 2.0), 0.0, 0.02);
        // Made from a band (2 Hz..20 kHz), the step rings a little more.
        const double ripple = m.Name == "impulse" ? 0.02 : 0.1;
        const TimeView step = StepView(m, false);
        EXPECT_NEAR(ValueAt(step.Line, -2.0), 0.0, ripple);
        EXPECT_NEAR(ValueAt(step.Line, 2.0), 1.0, ripple);
    }
}

// The group delay of the amplifier's own peaking section against its closed form.
TEST(MeasurementViews, BiquadGroupDelay) {
    const Biquad s = PeakingSection(9.0, 1000.0, 2.0);
    const ViewMeasurement m = ViewFromImpulse("peak", Filtered(s, 480), kRate);
    ASSERT_TRUE(m.HasPhase());
    const ViewLine delay = GroupDelayView(m, 0.0);
    for (const double hz : {200.0, 700.0, 1000.0, 1300.0, 5000.0}) {
        const double dHz = 0.01;
        const double slope = (BiquadPhase(s, hz + dHz) - BiquadPhase(s, hz - dHz)) / (2 * dHz);
        const double expected = 10.0 - slope / (2.0 * kPi) * 1000.0;
        EXPECT_NEAR(ValueAt(delay, hz), expected, 0.01) << hz;
    }
}

// A direct sound and one reflection: the first slice is their comb, the slices between them the
// reflection alone (flat at its level), the slices after it nothing.
TEST(MeasurementViews, SingleReflectionWaterfall) {
    const double gain = 0.5;
    const int gap = 96;  // 2 ms: the comb's tops at multiples of 500 Hz, its notches between
    const ViewMeasurement m =
        ViewFromImpulse("reflection", Impulses({{1000, 1.0}, {1000 + gap, gain}}), kRate);
    WaterfallSettings settings;
    settings.Slices = 9;
    settings.RangeMs = 4.0;  // a slice every 0.5 ms
    settings.RiseMs = 0.25;
    settings.SmoothingFraction = 0.0;
    settings.Hz = {250.0, 500.0, 750.0, 1000.0, 3250.0, 8000.0};
    const Waterfall w = ComputeWaterfall(m, settings);
    ASSERT_EQ(w.Db.size(), 9u);
    const double top = 20.0 * std::log10(1.0 + gain);
    const double notch = 20.0 * std::log10(1.0 - gain);
    const double alone = 20.0 * std::log10(gain);
    const double first[] = {notch, top, notch, top, notch, top};
    for (std::size_t f = 0; f < settings.Hz.size(); ++f) {
        EXPECT_NEAR(w.Db[0][f], first[f], 0.05) << settings.Hz[f];
        for (std::size_t k = 1; k <= 4; ++k) EXPECT_NEAR(w.Db[k][f], alone, 0.05) << k;
        for (std::size_t k = 5; k < 9; ++k) EXPECT_LT(w.Db[k][f], -150.0) << k;
    }
    EXPECT_DOUBLE_EQ(w.StartMs[2], 1.0);
    // The spectrogram sees the sound at the arrival and nothing long after it.
    const Spectrogram sg = ComputeSpectrogram(m);
    ASSERT_FALSE(sg.Db.empty());
    const auto at = [&](double ms) {
        std::size_t best = 0;
        for (std::size_t c = 0; c < sg.TimesMs.size(); ++c) {
            if (std::abs(sg.TimesMs[c] - ms) < std::abs(sg.TimesMs[best] - ms)) best = c;
        }
        return sg.Db[best][sg.Hz.size() / 2];
    };
    EXPECT_GT(at(0.0), -30.0);
    EXPECT_LT(at(150.0), -150.0);
}

// A reflection read from a response with phase (a text export) shows in the impulse made from it.
TEST(MeasurementViews, ImpulseMadeFromAResponse) {
    Curve response;
    response.Hz = LogFrequencyGrid(10.0, 20000.0, 192.0);
    for (const double hz : response.Hz) {
        const std::complex<double> h =
            (1.0 + 0.6 * std::polar(1.0, -2.0 * kPi * hz * 0.00125)) *
            std::polar(1.0, -2.0 * kPi * hz * 0.004);
        response.Db.push_back(20.0 * std::log10(std::abs(h)));
        response.PhaseDeg.push_back(std::arg(h) * 180.0 / kPi);
    }
    const ViewMeasurement m = ViewFromResponse("made", response);
    ASSERT_TRUE(m.HasImpulse());
    EXPECT_NEAR(*m.ArrivalMs, 4.0, 0.01);
    const TimeView impulse = ImpulseView(m, false);
    EXPECT_NEAR(ValueAt(impulse.Line, 0.0), 1.0, 0.05);
    EXPECT_NEAR(ValueAt(impulse.Line, 1.25), 0.6, 0.05);
    EXPECT_NEAR(ValueAt(impulse.Line, 0.625), 0.0, 0.05);
}

// Files: a sweep's text with its header, an impulse as WAV, a phase of zeros (none), and what is
// refused.
TEST(MeasurementViews, ReadsFiles) {
    std::string sweep =
        "* Measurement data measured by Vantrel\n* Window: 10.0 ms before, 300.0 ms after the "
        "arrival\n* Arrival: 2.500 ms\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    std::string zeros = "Freq dB Phase\n";
    for (const double hz : LogFrequencyGrid(20.0, 20000.0, 24.0)) {
        sweep += std::to_string(hz) + " 80 " + std::to_string(std::remainder(-0.9 * hz, 360.0)) + "\n";
        zeros += std::to_string(hz) + " 80 0\n";
    }
    const ViewMeasurementRead text = ParseViewMeasurement(sweep, "sweep");
    ASSERT_TRUE(text.Data) << text.Error;
    EXPECT_DOUBLE_EQ(*text.Data->ArrivalMs, 2.5);
    ASSERT_TRUE(text.Data->Window);
    EXPECT_DOUBLE_EQ(text.Data->Window->RightMs, 300.0);

    const ViewMeasurementRead flat = ParseViewMeasurement(zeros, "zeros");
    ASSERT_TRUE(flat.Data) << flat.Error;
    EXPECT_FALSE(flat.Data->HasPhase());
    EXPECT_FALSE(flat.Data->HasImpulse());

    AudioBuffer stereo{2, std::vector<float>(2 * 4800, 0.0f)};
    stereo.Samples[2 * 480] = 0.5f;
    const ViewMeasurementRead wav = ParseViewMeasurement(EncodeWav(stereo, kRate), "ir.wav");
    ASSERT_TRUE(wav.Data) << wav.Error;
    EXPECT_NEAR(*wav.Data->ArrivalMs, 10.0, 1e-3);
    EXPECT_NE(wav.Note.find("first of its 2 channels"), std::string::npos);

    struct Bad {
        std::string bytes;
        const char* error;
    };
    const Bad bad[] = {
        {EncodeWav(AudioBuffer{1, std::vector<float>(480, 0.0f)}, kRate), "silent"},
        {"Freq dB\n100 80\n50 80\n", "line 3"},
        {"RIFF\x10\0\0\0WAVEjunk", ""},
    };
    for (const Bad& b : bad) {
        const ViewMeasurementRead read = ParseViewMeasurement(b.bytes, "bad");
        EXPECT_FALSE(read.Data);
        EXPECT_NE(read.Error.find(b.error), std::string::npos) << read.Error;
    }
}

// The frequency views' text reads back as a measurement; the impulse's header says where its
// peak and its start lie.
TEST(MeasurementViews, TextExports) {
    const ViewMeasurement m = ViewFromImpulse("ir", Impulses({{480, 0.5}}), kRate);
    ViewOptions options;
    const auto phase = ViewText(m, ViewKind::Phase, options);
    ASSERT_TRUE(phase);
    const MeasurementResult read = ParseMeasurement(*phase);
    ASSERT_TRUE(read.Data) << read.Error;
    const ViewLine shown = PhaseView(m, true);
    ASSERT_EQ(read.Data->Points.size(), shown.X.size());
    EXPECT_NEAR(*read.Data->Points[100].PhaseDeg, shown.Y[100], 0.01);

    const auto impulse = ViewText(m, ViewKind::Impulse, options);
    ASSERT_TRUE(impulse);
    EXPECT_NE(impulse->find("\n0.5 // Peak value before normalisation\n480 // Peak index\n65536 "
                            "// Response length\n"),
              std::string::npos);
    EXPECT_NE(impulse->find("\n-0.01 // Start time (seconds)\n* Data start\n0\n"), std::string::npos);
    EXPECT_FALSE(ViewText(m, ViewKind::Waterfall, options));
    EXPECT_FALSE(ViewText(ViewFromResponse("no phase", Curve{{100, 200, 300, 400}, {1, 2, 3, 4}, {}}),
                          ViewKind::GroupDelay, options));
}

}  // namespace
}  // namespace vantrel
