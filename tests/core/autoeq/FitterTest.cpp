#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/autoeq/AmpEq.h"
#include "core/autoeq/Fitter.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/autoeq/Smoothing.h"
#include "core/response/ExactResponse.h"
#include "core/response/Measurement.h"
#include "core/model/Scales.h"

namespace vantrel {
namespace {

const EqCapabilities& Caps() {
    static const EqCapabilities caps = AmplifierEqCapabilities();
    return caps;
}

// A speaker whose response is 80 dB shaped by the amplifier's own peaking sections.
Curve Response(const std::vector<PeakingFilter>& filters) {
    Curve c;
    c.Hz = LogFrequencyGrid(20.0, 20000.0, 96.0);
    c.Db.assign(c.Size(), 80.0);
    const PeakingGrid grid(c.Hz);
    std::vector<double> db;
    for (const PeakingFilter& f : filters) {
        grid.Db(f, db);
        for (std::size_t i = 0; i < c.Size(); ++i) c.Db[i] += db[i];
    }
    return c;
}

FitRequest Request(const Curve& measurement, FitControls controls, double maxBoost = 3.0) {
    FitRequest r;
    r.Measurements = {measurement};
    r.Target.Kind = TargetKind::Flat;
    r.Controls = controls;
    r.MaxBoostDb = maxBoost;
    return r;
}

double EqDbAt(const EqSettings& eq, double hz) {
    return PeakingGrid({hz}).EqDb(eq, Caps()).front();
}

bool HasRule(const FitResult& fit, const std::string& words) {
    for (const std::string& rule : fit.Rules) {
        if (rule.find(words) != std::string::npos) return true;
    }
    return false;
}

// Every value on the amplifier's grids and within its limits, the boost limit and the match range;
// the controls not fitted flat; never worse than before.
void ExpectOnGridsAndLimits(const FitRequest& request, const FitResult& fit) {
    ASSERT_TRUE(fit.Ok) << fit.Error;
    const double maxGain = std::min(std::floor(request.MaxBoostDb * 10.0 + 1e-6) / 10.0, 6.0);
    for (const PeakingFilter& p : fit.Eq.Points) {
        if (p.GainDb == 0.0) continue;
        EXPECT_NE(request.Controls, FitControls::Bands);
        EXPECT_EQ(p.Hz, static_cast<double>(QuantizeEqFreq(p.Hz)));
        EXPECT_EQ(p.GainDb, static_cast<double>(QuantizeEqGain(p.GainDb)));
        EXPECT_EQ(p.Q, static_cast<double>(QuantizeQ(p.Q)));
        EXPECT_GE(p.Hz, fit.LowHz);
        EXPECT_LE(p.Hz, fit.HighHz);
        EXPECT_GE(p.GainDb, -24.0);
        EXPECT_LE(p.GainDb, maxGain + 1e-6);
    }
    for (std::size_t b = 0; b < fit.Eq.BandGainsDb.size(); ++b) {
        const double g = fit.Eq.BandGainsDb[b];
        if (g == 0.0) continue;
        EXPECT_NE(request.Controls, FitControls::Points);
        EXPECT_EQ(g, static_cast<double>(QuantizeEqGain(g)));
        EXPECT_GE(g, -15.0);
        EXPECT_LE(g, maxGain + 1e-6);
        const double centre = EqBandFrequencies[b];
        EXPECT_TRUE(centre >= fit.LowHz && centre <= fit.HighHz) << "band at " << centre;
    }
    EXPECT_LE(fit.After.RmsDb, fit.Before.RmsDb);
}

// A response that is exactly one peaking filter is fitted back to its inverse, as far as the
// grids allow, and the result is then almost flat.
TEST(Fitter, PeakingResponseIsFittedBackToItsInverse) {
    const struct {
        PeakingFilter speaker;
        FitControls controls;
        double maxBoost;
    } cases[] = {
        {{1000.0, 5.0, 2.0}, FitControls::Points, 3.0},
        {{4000.0, 8.0, 6.0}, FitControls::Points, 3.0},
        {{250.0, -4.0, 1.5}, FitControls::Points, 6.0},
        {{1000.0, 6.0, 2.0}, FitControls::Both, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.speaker.Hz) + " Hz " + std::to_string(c.speaker.GainDb));
        FitRequest request = Request(Response({c.speaker}), c.controls, c.maxBoost);
        request.SmoothingFraction = 12.0;
        const FitResult fit = FitEq(request, Caps());
        ExpectOnGridsAndLimits(request, fit);
        EXPECT_LT(fit.After.RmsDb, 0.15);
        EXPECT_GT(fit.Before.RmsDb, 0.5);
        if (c.controls != FitControls::Points) continue;
        // The strongest point sits on the speaker's peak and undoes it.
        const PeakingFilter* strongest = &fit.Eq.Points.front();
        for (const PeakingFilter& p : fit.Eq.Points) {
            if (std::abs(p.GainDb) > std::abs(strongest->GainDb)) strongest = &p;
        }
        EXPECT_NEAR(std::log10(strongest->Hz / c.speaker.Hz), 0.0, 0.021);
        EXPECT_NEAR(strongest->GainDb, -c.speaker.GainDb, 0.6);
        EXPECT_NEAR(strongest->Q / c.speaker.Q, 1.0, 0.3);
    }

    // A speaker that is exactly one graphic band is fitted back by that band.
    FitRequest bands = Request(Response({{1000.0, 4.0, kGraphicBandQ}}), FitControls::Bands);
    bands.SmoothingFraction = 12.0;
    const FitResult fit = FitEq(bands, Caps());
    ExpectOnGridsAndLimits(bands, fit);
    for (std::size_t b = 0; b < fit.Eq.BandGainsDb.size(); ++b) {
        EXPECT_NEAR(fit.Eq.BandGainsDb[b], EqBandFrequencies[b] == 1000 ? -4.0 : 0.0, 0.35)
            << EqBandFrequencies[b] << " Hz";
    }
    EXPECT_LT(fit.After.RmsDb, 0.1);
}

// A deep narrow null is not boosted, a broad shallow dip at the same place is.
TEST(Fitter, NullIsNotBoosted) {
    for (const FitControls controls :
         {FitControls::Points, FitControls::Bands, FitControls::Both}) {
        const FitRequest request = Request(Response({{2000.0, -25.0, 8.0}}), controls, 6.0);
        const FitResult fit = FitEq(request, Caps());
        ExpectOnGridsAndLimits(request, fit);
        // Neither the null nor its flanks: a soft limit, a hair above 0 dB at most.
        for (const double hz : {1600.0, 1800.0, 2000.0, 2250.0, 2500.0}) {
            EXPECT_LE(EqDbAt(fit.Eq, hz), 0.3) << hz;
        }
        EXPECT_TRUE(HasRule(fit, "boost limited in the dip at 19"));
    }
    const FitRequest broad = Request(Response({{2000.0, -3.0, 1.0}}), FitControls::Both, 6.0);
    const FitResult fit = FitEq(broad, Caps());
    EXPECT_GT(EqDbAt(fit.Eq, 2000.0), 2.0);
    EXPECT_FALSE(HasRule(fit, "dip"));
}

// Several positions are fitted as their power average: a null that moves with the mic is mostly
// filled by the other position, and nothing stays to be boosted.
TEST(Fitter, PositionsArePowerAveraged) {
    const Curve here = Response({{1000.0, -25.0, 10.0}});
    const Curve there = Response({{1300.0, -25.0, 10.0}});
    FitRequest both = Request(here, FitControls::Both);
    both.Measurements.push_back(there);
    const FitResult fit = FitEq(both, Caps());
    ExpectOnGridsAndLimits(both, fit);
    EXPECT_TRUE(HasRule(fit, "power average of 2 positions"));
    const FitResult averaged =
        FitEq(Request(PowerAverage({here, there}), FitControls::Both), Caps());
    EXPECT_EQ(fit.Measured.Db, averaged.Measured.Db);
    EXPECT_EQ(fit.Eq.BandGainsDb, averaged.Eq.BandGainsDb);
    EXPECT_EQ(fit.After.RmsDb, averaged.After.RmsDb);
    // Each null alone is 25 dB deep; in the average neither goes below -3 dB before smoothing.
    const FitResult alone = FitEq(Request(here, FitControls::Both), Caps());
    EXPECT_GT(*CurveDbAt(fit.Measured, 1000.0), *CurveDbAt(alone.Measured, 1000.0) + 3.0);
    EXPECT_GT(*CurveDbAt(fit.Measured, 1000.0), 80.0 - 6.0);
}

// A small deterministic generator, so that the cases are the same on every run.
class Lcg {
public:
    double Next(double lo, double hi) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double>(m_state >> 11) / 9007199254740992.0;
        return lo + unit * (hi - lo);
    }

private:
    std::uint64_t m_state = 42;
};

TEST(Fitter, LimitsAndGridsAlwaysHoldAndResultsRepeat) {
    Lcg random;
    for (int n = 0; n < 6; ++n) {
        std::vector<PeakingFilter> speaker;
        for (int k = 0; k < 7; ++k) {
            speaker.push_back({std::exp(random.Next(std::log(30.0), std::log(15000.0))),
                               random.Next(-12.0, 12.0), random.Next(0.5, 12.0)});
        }
        const Curve measurement = Response(speaker);
        const double lo = random.Next(60.0, 300.0);
        const double hi = random.Next(3000.0, 18000.0);
        for (const FitControls controls :
             {FitControls::Points, FitControls::Bands, FitControls::Both}) {
            for (const double maxBoost : {0.0, 1.25, 3.0, 10.0}) {
                SCOPED_TRACE("case " + std::to_string(n) + " boost " + std::to_string(maxBoost));
                FitRequest request = Request(measurement, controls, maxBoost);
                request.LowHz = lo;
                request.HighHz = hi;
                request.Target.Kind = n % 2 == 0 ? TargetKind::Car : TargetKind::Trend;
                const FitResult fit = FitEq(request, Caps());
                ExpectOnGridsAndLimits(request, fit);
                EXPECT_EQ(HasRule(fit, "hardware's +6.0 dB"), maxBoost > 6.0);
                const FitResult again = FitEq(request, Caps());
                EXPECT_EQ(again.After.RmsDb, fit.After.RmsDb);
                for (std::size_t j = 0; j < fit.Eq.Points.size(); ++j) {
                    EXPECT_EQ(again.Eq.Points[j].Hz, fit.Eq.Points[j].Hz);
                    EXPECT_EQ(again.Eq.Points[j].GainDb, fit.Eq.Points[j].GainDb);
                    EXPECT_EQ(again.Eq.Points[j].Q, fit.Eq.Points[j].Q);
                }
                EXPECT_EQ(again.Eq.BandGainsDb, fit.Eq.BandGainsDb);
            }
        }
    }
}

// Measured with the current EQ: the fit starts from the speaker, as if measured flat; and the
// predicted curve is what the amplifier's decoded filters play.
TEST(Fitter, CurrentEqIsTakenOutAndThePredictionIsWhatPlays) {
    const Curve speaker = Response({{700.0, 6.0, 3.0}, {3000.0, -4.0, 2.0}});
    ChannelRecord current;
    current.CustomEQ[0] = {500.0f, -3.0f, 2.0f, 0};
    current.CustomEQ[1] = {5000.0f, 4.0f, 5.0f, 1};  // bypassed: plays nothing
    current.EQBand[14].Gain = 2.5f;
    current.EQBand[20].Gain = -6.0f;
    current.HighPassOn = 1;  // crossovers are not part of the EQ taken out
    Curve measured = speaker;
    const std::vector<double> currentDb = ChannelEqExactDb(current, measured.Hz);
    for (std::size_t i = 0; i < measured.Size(); ++i) measured.Db[i] += currentDb[i];

    const FitResult flat = FitEq(Request(speaker, FitControls::Both), Caps());
    FitRequest withCurrent = Request(measured, FitControls::Both);
    withCurrent.CurrentEq = [&](const std::vector<double>& hz) {
        return ChannelEqExactDb(current, hz);
    };
    const FitResult taken = FitEq(withCurrent, Caps());
    ASSERT_TRUE(flat.Ok && taken.Ok);
    EXPECT_NEAR(taken.Before.RmsDb, flat.Before.RmsDb, 0.01);
    EXPECT_NEAR(taken.After.RmsDb, flat.After.RmsDb, 0.02);
    EXPECT_TRUE(HasRule(taken, "current EQ taken out"));

    ChannelRecord fitted = current;
    fitted.EQBypass = 1;
    ApplyEqSettings(fitted, taken.Eq);
    EXPECT_EQ(fitted.EQBypass, 0);
    EXPECT_EQ(fitted.CustomEQ[1].Bypass, 0);
    const std::vector<double> plays = ChannelEqExactDb(fitted, taken.Predicted.Hz);
    for (std::size_t i = 0; i < plays.size(); ++i) {
        EXPECT_NEAR(taken.Measured.Db[i] + plays[i], taken.Predicted.Db[i], 0.01)
            << taken.Predicted.Hz[i];
    }
    // The target handed back is aligned to the prediction.
    double sum = 0.0;
    for (std::size_t i = 0; i < plays.size(); ++i)
        sum += taken.Predicted.Db[i] - taken.Target.Db[i];
    EXPECT_NEAR(sum, 0.0, 1e-6);
}

// A woofer measured behind its low-pass at 1995 Hz, with the default match range 100..10000 Hz:
// told the crossover or not, the fit keeps to where the woofer plays. It does not cut the
// passband down to meet the roll-off (the EQ's mean level stays near 0 dB, no -24 dB cuts) and the
// prediction stays at the woofer's level; the band used is a rule.
TEST(Fitter, AWooferBehindItsLowPassIsFittedWhereItPlays) {
    ChannelRecord woofer;
    woofer.LowPassOn = 1;
    woofer.LowPassFreq = 1995.0f;
    woofer.LowPassSlope = 24;
    const ExactChannel lowPass = DecodeExactSetup(SetupRecord{.Channels = {woofer}}, 1).Channels[0];
    Curve measured = Response({{300.0, 4.0, 2.0}, {900.0, -3.0, 3.0}});
    for (std::size_t i = 0; i < measured.Size(); ++i) {
        measured.Db[i] += ExactResponse(lowPass, measured.Hz[i]).Db;
    }
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "told the low-pass" : "not told");
        FitRequest request = Request(measured, FitControls::Both);
        if (told) request.Crossovers = ChannelPassband(woofer);
        const FitResult fit = FitEq(request, Caps());
        ExpectOnGridsAndLimits(request, fit);
        EXPECT_LE(fit.HighHz, told ? 1995.0 / std::sqrt(2.0) + 1.0 : 2700.0);
        EXPECT_GE(fit.HighHz, 1300.0);
        EXPECT_TRUE(HasRule(fit, told ? "held to the crossovers' passband" : "where it plays"));
        double deepest = 0.0;
        for (const PeakingFilter& p : fit.Eq.Points) deepest = std::min(deepest, p.GainDb);
        for (const double g : fit.Eq.BandGainsDb) deepest = std::min(deepest, g);
        EXPECT_GT(deepest, -8.0);
        const std::vector<double> eq = PeakingGrid(fit.Predicted.Hz).EqDb(fit.Eq, Caps());
        double mean = 0.0;
        for (const double db : eq) mean += db / static_cast<double>(eq.size());
        EXPECT_NEAR(mean, 0.0, 1.5);
        EXPECT_LT(fit.After.RmsDb, 1.0);
    }
}

TEST(Fitter, RangeFollowsTheMeasurementAndBadInputIsRefused) {
    Curve tweeter = Response({{4000.0, 5.0, 2.0}});
    while (tweeter.Hz.front() < 300.0) {
        tweeter.Hz.erase(tweeter.Hz.begin());
        tweeter.Db.erase(tweeter.Db.begin());
    }
    const FitResult fit = FitEq(Request(tweeter, FitControls::Both), Caps());
    ASSERT_TRUE(fit.Ok) << fit.Error;
    EXPECT_DOUBLE_EQ(fit.LowHz, tweeter.LowHz());
    EXPECT_EQ(fit.HighHz, kDefaultFitHighHz);
    EXPECT_TRUE(HasRule(fit, "match range limited"));
    EXPECT_TRUE(HasRule(fit, "bands outside the match range left flat: 40 Hz, 50 Hz"));

    const Curve good = Response({});
    Curve broken;
    broken.Hz = {0.0, NAN};
    broken.Db = {1.0, 2.0};
    const struct {
        const char* what;
        FitRequest request;
    } cases[] = {
        {"no measurement given", FitRequest{}},
        {"measurement 2 holds no usable points",
         [&] {
             FitRequest r = Request(good, FitControls::Both);
             r.Measurements.push_back(broken);
             return r;
         }()},
        {"too little",
         [&] {
             FitRequest r = Request(good, FitControls::Both);
             r.LowHz = 19000.0;
             r.HighHz = 30000.0;
             return r;
         }()},
        {"match range",
         [&] {
             FitRequest r = Request(good, FitControls::Both);
             r.LowHz = 1000.0;
             r.HighHz = 100.0;
             return r;
         }()},
        {"maximum boost",
         [&] {
             FitRequest r = Request(good, FitControls::Both);
             r.MaxBoostDb = -1.0;
             return r;
         }()},
        {"target file",
         [&] {
             FitRequest r = Request(good, FitControls::Both);
             r.Target.Kind = TargetKind::File;
             return r;
         }()},
    };
    for (const auto& c : cases) {
        const FitResult r = FitEq(c.request, Caps());
        EXPECT_FALSE(r.Ok) << c.what;
        EXPECT_NE(r.Error.find(c.what), std::string::npos) << r.Error;
    }
}

// The shared real measurements: every file the reader takes is fitted within the limits and
// brought closer to its trend.
TEST(Fitter, RealMeasurements) {
    const std::filesystem::path folder = VANTREL_SOURCE_DIR "/../shared/measurements";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        GTEST_SKIP() << "the shared measurement folder " << folder << " is absent";
    }
    int fitted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".txt" && ext != ".frd" && ext != ".csv") continue;
        const MeasurementResult read = LoadMeasurement(entry.path());
        if (!read.Data) {
            std::cout << "note: " << entry.path().filename().string()
                      << " skipped, the reader refuses it: " << read.Error << "\n";
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        FitRequest request = Request(CurveFromMeasurement(*read.Data), FitControls::Both);
        request.Target.Kind = TargetKind::Trend;
        const FitResult fit = FitEq(request, Caps());
        ExpectOnGridsAndLimits(request, fit);
        EXPECT_LT(fit.After.RmsDb, 0.8 * fit.Before.RmsDb);
        ++fitted;
    }
    EXPECT_GT(fitted, 0);
}

}  // namespace
}  // namespace vantrel
