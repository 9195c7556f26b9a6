#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/autoeq/AmpEq.h"
#include "core/autoeq/DipJudge.h"
#include "core/autoeq/ExcessPhase.h"
#include "core/autoeq/Fitter.h"
#include "core/response/ExactResponse.h"

namespace vantrel {
namespace {

using Complex = std::complex<double>;
using Response = std::function<Complex(double hz)>;
constexpr double kPi = std::numbers::pi;
constexpr double kRate = 48000.0;

Complex At(const Biquad& s, double hz) {
    const Complex z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
    return (s.b0 + z1 * (s.b1 + z1 * s.b2)) / (1.0 + z1 * (s.a1 + z1 * s.a2));
}

// The same magnitude with the numerator's zeros mirrored out of the unit circle.
Biquad Mirrored(Biquad s) {
    std::swap(s.b0, s.b2);
    return s;
}

// An RBJ high-pass at 48 kHz.
Biquad HighPass(double hz, double q) {
    const double w = 2.0 * kPi * hz / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double c = std::cos(w);
    return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
            (1.0 - alpha) / a0};
}

// A direct sound and one later path `gain` times as strong; above 1 the path is the stronger
// and its notches are not minimum phase.
Response TwoPaths(double gain, double delayMs) {
    return [=](double hz) { return 1.0 + gain * std::polar(1.0, -2.0 * kPi * hz * delayMs / 1e3); };
}

Curve Sampled(const Response& h, double delayMs, double perOctave = 96.0) {
    Curve c;
    c.Hz = LogFrequencyGrid(10.0, 20000.0, perOctave);
    for (const double hz : c.Hz) {
        const Complex v = h(hz) * std::polar(1.0, -2.0 * kPi * hz * delayMs / 1e3);
        c.Db.push_back(80.0 + 20.0 * std::log10(std::abs(v)));
        c.PhaseDeg.push_back(std::arg(v) * 180.0 / kPi);
    }
    return c;
}

// The minimum phase read from the magnitude alone is the phase of minimum-phase responses, and
// the excess phase left once the delay is found is nil.
TEST(ExcessPhase, MinimumPhaseResponsesHaveNoExcess) {
    struct Case {
        const char* what;
        Response h;
        double toleranceDeg;
        double perOctave;
        double topHz;  // a comb goes on beyond the data: its phase is read well below the end
        double delayToleranceMs;
    };
    const Biquad cut = PeakingSection(-10.0, 1000.0, 2.0);
    const Biquad boost = PeakingSection(6.0, 250.0, 4.0);
    const Biquad highPass = HighPass(60.0, 0.707);
    const Case cases[] = {
        {"peaking cut", [&](double hz) { return At(cut, hz); }, 0.5, 96.0, 5000.0, 1e-3},
        {"high-pass and boost",
         [&](double hz) { return At(highPass, hz) * At(boost, hz); }, 0.5, 96.0, 5000.0, 1e-3},
        // A comb needs its notches resolved: 20 points between two at 10 kHz.
        {"weaker reflection", TwoPaths(0.6, 1.3), 2.0, 192.0, 1500.0, 5e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Above 5 kHz a digital section parts from its analog twin, which the relation holds for.
        const std::vector<double> hz = LogFrequencyGrid(30.0, c.topHz, 12.0);
        const std::vector<double> minimum = MinimumPhaseDeg(Sampled(c.h, 0.0, c.perOctave), hz);
        ASSERT_EQ(minimum.size(), hz.size());
        for (std::size_t i = 0; i < hz.size(); ++i) {
            EXPECT_NEAR(minimum[i], std::arg(c.h(hz[i])) * 180.0 / kPi, c.toleranceDeg) << hz[i];
        }
        const Curve delayed = Sampled(c.h, 3.217, c.perOctave);
        const auto delay = FindPhaseDelayMs(delayed);
        ASSERT_TRUE(delay);
        EXPECT_NEAR(*delay, 3.217, c.delayToleranceMs);
        const auto excess = ComputeExcessPhase(delayed);
        ASSERT_TRUE(excess);
        for (std::size_t i = 0; i < excess->Hz.size() && excess->Hz[i] <= 2.0 * c.topHz; ++i) {
            ASSERT_NEAR(excess->Deg[i], 0.0, 2.0 * c.toleranceDeg) << excess->Hz[i];
        }
    }
}

TEST(ExcessPhase, NoPhaseOrAConstantOneGivesNone) {
    Curve none = Sampled(TwoPaths(0.5, 1.0), 0.0);
    none.PhaseDeg.clear();
    EXPECT_FALSE(ComputeExcessPhase(none));
    Curve zeros = Sampled(TwoPaths(0.5, 1.0), 0.0);
    zeros.PhaseDeg.assign(zeros.Size(), 0.0);
    EXPECT_FALSE(ComputeExcessPhase(zeros));
    EXPECT_FALSE(FindPhaseDelayMs(zeros));
}

// Dips of one depth and shape, minimum phase or not: only the phase tells them apart.
TEST(DipJudge, MinimumPhaseAndCancellationOfTheSameDepth) {
    struct Case {
        const char* what;
        Response h;
        double lowHz, highHz;
        DipKind kind;
    };
    const Biquad cut = PeakingSection(-12.0, 1000.0, 3.0);
    const Case cases[] = {
        {"resonance's dip", [&](double hz) { return At(cut, hz); }, 900, 1100,
         DipKind::MinimumPhase},
        {"its mirror", [&](double hz) { return At(Mirrored(cut), hz); }, 900, 1100,
         DipKind::Cancellation},
        // The first notch of each at 200 Hz, 15 dB deep.
        {"weaker path", TwoPaths(0.7, 2.5), 185, 215, DipKind::MinimumPhase},
        {"stronger path", TwoPaths(1.0 / 0.7, 2.5), 185, 215, DipKind::Cancellation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto excess = ComputeExcessPhase(Sampled(c.h, 2.0));
        ASSERT_TRUE(excess);
        JudgedDip dip;
        dip.LowHz = c.lowHz;
        dip.HighHz = c.highHz;
        JudgeDip(dip, {*excess});
        EXPECT_EQ(dip.Kind, c.kind) << dip.ExcessStepDeg;
        if (c.kind == DipKind::MinimumPhase) {
            EXPECT_LT(dip.ExcessStepDeg, 10.0);
        }
    }
    JudgedDip unjudged;
    unjudged.LowHz = 900;
    unjudged.HighHz = 1100;
    JudgeDip(unjudged, {});
    EXPECT_EQ(unjudged.Kind, DipKind::Unjudged);
}

// The fit boosts a minimum-phase dip within the maximum boost and leaves the same dip alone when
// it is a cancellation, however shallow; the rules and the dips say which was which. Without
// phase, the dip is held as a null.
TEST(DipJudge, FitterBoostsOnlyMinimumPhaseDips) {
    const EqCapabilities caps = AmplifierEqCapabilities();
    const Biquad cut = PeakingSection(-14.0, 1000.0, 3.0);
    // Shallow enough that a dip without a phase keeps part of the boost; a cancellation gets none.
    const Biquad shallow = PeakingSection(-7.0, 1000.0, 3.0);
    struct Case {
        const char* what;
        Biquad section;
        bool phase;
        DipKind kind;
        const char* rule;
    };
    const Case cases[] = {
        {"minimum phase", cut, true, DipKind::MinimumPhase, "boosted like any region: minimum phase"},
        {"cancellation", Mirrored(cut), true, DipKind::Cancellation, "a cancellation, its excess"},
        {"no phase", cut, false, DipKind::Unjudged, "boost limited in the dip at"},
        {"shallow, minimum phase", shallow, true, DipKind::MinimumPhase, "boosted like any"},
        {"shallow cancellation", Mirrored(shallow), true, DipKind::Cancellation,
         "a cancellation, its excess"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitRequest request;
        request.Measurements = {Sampled([&](double hz) { return At(c.section, hz); }, 4.0)};
        if (!c.phase) request.Measurements[0].PhaseDeg.clear();
        request.Target.Kind = TargetKind::Flat;
        request.MaxBoostDb = 3.0;
        request.Controls = FitControls::Points;
        const FitResult fit = FitEq(request, caps);
        ASSERT_TRUE(fit.Ok) << fit.Error;
        ASSERT_EQ(fit.Dips.size(), 1u);
        EXPECT_EQ(fit.Dips[0].Kind, c.kind);
        EXPECT_NEAR(fit.Dips[0].Hz, 1000.0, 30.0);
        bool said = false;
        for (const std::string& rule : fit.Rules) said = said || rule.find(c.rule) != std::string::npos;
        EXPECT_TRUE(said);
        const double boost = PeakingGrid({1000.0}).EqDb(fit.Eq, caps).front();
        if (c.kind == DipKind::MinimumPhase) {
            EXPECT_GT(boost, 2.5);
        } else {
            EXPECT_LE(boost, 0.3);
        }
    }
}

// A cancellation is found by its excess phase whatever the magnitude does: a shallow notch (4 dB)
// that neither depth search sees, and the same notch inside a wider minimum-phase dip, get no
// boost around them; a minimum-phase dip elsewhere is still filled.
TEST(DipJudge, FitterFindsACancellationByItsPhaseAlone) {
    const EqCapabilities caps = AmplifierEqCapabilities();
    const Biquad notch = Mirrored(PeakingSection(-4.0, 1000.0, 2.0));
    const Biquad wideDip = PeakingSection(-8.0, 900.0, 1.0);
    const Biquad elsewhere = PeakingSection(-10.0, 4000.0, 4.0);
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "inside a wider dip" : "alone");
        FitRequest request;
        request.Measurements = {Sampled(
            [&](double hz) {
                return At(notch, hz) * At(elsewhere, hz) * (inside ? At(wideDip, hz) : 1.0);
            },
            2.0)};
        request.Target.Kind = TargetKind::Flat;
        request.MaxBoostDb = 3.0;
        request.SmoothingFraction = 6.0;
        const FitResult fit = FitEq(request, caps);
        ASSERT_TRUE(fit.Ok) << fit.Error;
        std::string rules;
        for (const std::string& rule : fit.Rules) rules += rule + "\n";
        const PeakingGrid around(
            LogFrequencyGrid(1000.0 / std::exp2(1.0 / 6.0), 1000.0 * std::exp2(1.0 / 6.0), 96.0));
        const std::vector<double> eq = around.EqDb(fit.Eq, caps);
        EXPECT_LE(*std::max_element(eq.begin(), eq.end()), 0.5) << rules;
        EXPECT_NE(rules.find("a cancellation"), std::string::npos) << rules;
        EXPECT_GT(PeakingGrid({4000.0}).EqDb(fit.Eq, caps).front(), 2.5) << rules;
    }
}

}  // namespace
}  // namespace vantrel
