#include "ui/app/TuneVerify.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

// Two channels tuned flat over 100 Hz..5 kHz and a subwoofer over 20..60 Hz, measured again flat
// at the levels and arrivals given: each judged on its own arrival against the latest one (the
// subwoofer to 5 degrees at 60 Hz, 0.23 ms, against the latest of the others), and on its level.
TEST(TuneVerifyTest, JudgesEachChannelsArrivalAgainstTheLatestAndItsLevelAgainstTheMean) {
    struct Case {
        const char* what;
        std::optional<double> arrivals[3];
        double levels[3];
        bool ok[3];
    };
    const Case cases[] = {
        {"aligned", {9.5, 9.5, 9.5}, {0, 0, 0}, {true, true, true}},
        {"one a grid step early", {9.48, 9.5, 9.5}, {0, 0, 0}, {true, true, true}},
        {"one too early", {9.47, 9.5, 9.5}, {0, 0, 0}, {false, true, true}},
        {"one too late", {9.5, 9.53, 9.5}, {0, 0, 0}, {false, true, true}},
        {"the subwoofer early", {9.5, 9.5, 9.3}, {0, 0, 0}, {true, true, true}},
        {"the subwoofer too early", {9.5, 9.5, 9.25}, {0, 0, 0}, {true, true, false}},
        {"the subwoofer late", {9.5, 9.5, 9.7}, {0, 0, 0}, {true, true, true}},
        {"the subwoofer too late", {9.5, 9.5, 9.75}, {0, 0, 0}, {true, true, false}},
        {"only the subwoofer timed", {std::nullopt, std::nullopt, 9.7}, {0, 0, 0},
         {true, true, true}},
        {"one without an arrival", {std::nullopt, 9.5, 9.51}, {0, 0, 0}, {true, true, true}},
        {"one too loud", {9.5, 9.5, 9.5}, {0, 1.2, 0}, {true, false, true}},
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
            tune.Channels.push_back(t);
            TunePosition at;
            at.Response = Flat(20.0, 20000.0, c.levels[ch]);
            at.ArrivalMs = c.arrivals[ch];
            measured.push_back({ch, {at}, true});
        }
        const std::vector<VerifiedChannel> verified = VerifyTune(tune, measured);
        ASSERT_EQ(verified.size(), 3u);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_TRUE(verified[ch].Measured) << c.what << ", CH " << ch + 1;
            EXPECT_EQ(verified[ch].Ok(), c.ok[ch]) << c.what << ", CH " << ch + 1;
        }
    }
}

}  // namespace
}  // namespace vantrel
