#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/autoeq/TuneVerify.h"

namespace vantrel {
namespace {

Curve Flat(double lowHz, double highHz, double db) {
    Curve curve;
    for (double hz = lowHz; hz <= highHz; hz *= 1.05) {
        curve.Hz.push_back(hz);
        curve.Db.push_back(db);
    }
    return curve;
}

// Two channels tuned flat over 100 Hz..5 kHz and a subwoofer over 20..60 Hz, measured again at
// the levels and arrivals given: each judged on its own arrival against the latest one (the
// subwoofer to 5 degrees at 60 Hz, 0.23 ms, against the latest of the others), on its level and on
// its residual against the fixed goal. A miss the tune had announced is told from one it had not.
TEST(TuneVerifyTest, JudgesEachChannelsArrivalLevelAndResidual) {
    struct Case {
        const char* what;
        std::optional<double> arrivals[3];
        double levels[3];
        bool ok[3];
        double ripple = 0.0;     // dB on CH 1's response, alternating by octave
        bool announced = false;  // the tune said CH 1 would miss its residual
        bool unannounced[3] = {false, false, false};
    };
    const Case cases[] = {
        {"aligned", {9.5, 9.5, 9.5}, {0, 0, 0}, {true, true, true}},
        {"one a grid step early", {9.48, 9.5, 9.5}, {0, 0, 0}, {true, true, true}},
        {"one too early",
         {9.47, 9.5, 9.5},
         {0, 0, 0},
         {false, true, true},
         0,
         false,
         {true, false, false}},
        {"one too late",
         {9.5, 9.53, 9.5},
         {0, 0, 0},
         {false, true, true},
         0,
         false,
         {true, false, false}},
        {"the subwoofer early", {9.5, 9.5, 9.3}, {0, 0, 0}, {true, true, true}},
        {"the subwoofer too early",
         {9.5, 9.5, 9.25},
         {0, 0, 0},
         {true, true, false},
         0,
         false,
         {false, false, true}},
        {"the subwoofer late", {9.5, 9.5, 9.7}, {0, 0, 0}, {true, true, true}},
        {"the subwoofer too late",
         {9.5, 9.5, 9.75},
         {0, 0, 0},
         {true, true, false},
         0,
         false,
         {false, false, true}},
        {"only the subwoofer timed",
         {std::nullopt, std::nullopt, 9.7},
         {0, 0, 0},
         {false, false, true},
         0,
         false,
         {true, true, false}},
        {"one without an arrival",
         {std::nullopt, 9.5, 9.51},
         {0, 0, 0},
         {false, true, true},
         0,
         false,
         {true, false, false}},
        {"one too loud",
         {9.5, 9.5, 9.5},
         {0, 1.2, 0},
         {true, false, true},
         0,
         false,
         {false, true, false}},
        {"a rough residual",
         {9.5, 9.5, 9.5},
         {0, 0, 0},
         {false, true, true},
         2.0,
         false,
         {true, false, false}},
        {"a rough residual announced", {9.5, 9.5, 9.5}, {0, 0, 0}, {false, true, true}, 2.0, true},
    };
    for (const Case& c : cases) {
        AutoTuneResult tune;
        std::vector<TuneChannelInput> measured;
        for (int ch = 0; ch < 3; ++ch) {
            ChannelTune t;
            t.Channel = ch;
            t.Ok = true;
            const bool sub = ch == 2;
            t.FitLowHz = sub ? 20.0 : 100.0;
            t.FitHighHz = sub ? 60.0 : 5000.0;
            t.Target = Flat(t.FitLowHz, t.FitHighHz, 0.0);
            if (ch == 0 && c.announced) t.Shortfalls.push_back({TuneCheck::Residual, "rough"});
            tune.Channels.push_back(t);
            TunePosition at;
            at.Response = Flat(20.0, 20000.0, c.levels[ch]);
            if (ch == 0) {
                for (std::size_t i = 0; i < at.Response.Size(); ++i) {
                    const bool up = static_cast<int>(std::log2(at.Response.Hz[i])) % 2 == 0;
                    at.Response.Db[i] += up ? c.ripple : -c.ripple;
                }
            }
            at.ArrivalMs = c.arrivals[ch];
            measured.push_back({ch, {at}, true});
        }
        const std::vector<VerifiedChannel> verified = VerifyTune(tune, measured);
        ASSERT_EQ(verified.size(), 3u);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_TRUE(verified[ch].Measured) << c.what << ", CH " << ch + 1;
            EXPECT_EQ(verified[ch].Ok(), c.ok[ch]) << c.what << ", CH " << ch + 1;
            EXPECT_EQ(verified[ch].MissedUnannounced(), c.unannounced[ch])
                << c.what << ", CH " << ch + 1;
            EXPECT_EQ(VerifyVerdict(verified[ch]).rfind("NOT", 0) == 0, !c.ok[ch]) << c.what;
        }
    }
}

// A measurement that misses part of a channel's band confirms nothing of it; the arrival's move
// is what is left after the new delay.
TEST(TuneVerifyTest, AMeasurementShortOfTheBandIsNotAVerification) {
    AutoTuneResult tune;
    ChannelTune t;
    t.Ok = true;
    t.FitLowHz = 100.0;
    t.FitHighHz = 5000.0;
    t.Target = Flat(t.FitLowHz, t.FitHighHz, 0.0);
    t.DelaySet = true;
    t.ArrivalMs = 3.0;
    t.DelayMs = 1.5f;
    tune.Channels.push_back(t);
    TunePosition at{Flat(20.0, 20000.0, 0.0), 4.51};
    EXPECT_NEAR(*VerifyTune(tune, {{0, {at}, true}}).front().ArrivalMovedMs, 0.01, 1e-9);
    at.Response = Flat(200.0, 20000.0, 0.0);
    const VerifiedChannel short_ = VerifyTune(tune, {{0, {at}, true}}).front();
    EXPECT_FALSE(short_.Measured);
    EXPECT_TRUE(short_.MissedUnannounced());
    EXPECT_EQ(VerifyVerdict(short_), "NOT within goal: not measured");
}

}  // namespace
}  // namespace vantrel
