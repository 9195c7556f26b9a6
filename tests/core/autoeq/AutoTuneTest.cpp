#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "core/autoeq/AmpEq.h"
#include "core/autoeq/AutoTune.h"
#include "core/model/Scales.h"

namespace vantrel {
namespace {

// A speaker at `levelDb` with the amplifier's own peaking sections as its resonances, heard
// `arrivalMs` after the loopback (as phase).
Curve Speaker(double levelDb, double arrivalMs, const std::vector<PeakingFilter>& resonances = {}) {
    Curve c;
    c.Hz = LogFrequencyGrid(20.0, 20000.0, 96.0);
    c.Db.assign(c.Size(), levelDb);
    const PeakingGrid grid(c.Hz);
    std::vector<double> db;
    for (const PeakingFilter& f : resonances) {
        grid.Db(f, db);
        for (std::size_t i = 0; i < c.Size(); ++i) c.Db[i] += db[i];
    }
    for (const double hz : c.Hz) {
        c.PhaseDeg.push_back(std::remainder(-360.0 * hz * arrivalMs / 1000.0, 360.0));
    }
    return c;
}

TuneChannelInput Input(int channel, const std::vector<TunePosition>& positions,
                       bool withEq = true) {
    TuneChannelInput input;
    input.Channel = channel;
    input.Positions = positions;
    input.MeasuredWithEq = withEq;
    return input;
}

AutoTuneRequest FlatRequest(std::vector<TuneChannelInput> channels) {
    AutoTuneRequest request;
    request.Channels = std::move(channels);
    request.Target.Kind = TargetKind::Flat;
    return request;
}

const ChannelTune& Tuned(const AutoTuneResult& result, int channel) {
    for (const ChannelTune& tune : result.Channels) {
        if (tune.Channel == channel) return tune;
    }
    ADD_FAILURE() << "channel " << channel + 1 << " not in the result";
    return result.Channels.front();
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Same(const EqPoint& a, const EqPoint& b) {
    return a.Freq == b.Freq && a.Gain == b.Gain && a.Q == b.Q && a.Bypass == b.Bypass;
}

bool Same(const ChannelRecord& a, const ChannelRecord& b) {
    auto scalars = [](const ChannelRecord& c) {
        return std::tuple(c.Mute, c.LevelLock, c.LevelVal, c.HighPassOn, c.HighPassLock,
                          c.HighPassFreq, c.HighPassSlope, c.LowPassOn, c.LowPassLock,
                          c.LowPassFreq, c.LowPassSlope, c.DelayOn, c.DelayTime, c.Trim,
                          c.EQBypass);
    };
    if (scalars(a) != scalars(b)) return false;
    for (std::size_t j = 0; j < a.CustomEQ.size(); ++j) {
        if (!Same(a.CustomEQ[j], b.CustomEQ[j])) return false;
    }
    for (std::size_t j = 0; j < a.EQBand.size(); ++j) {
        if (!Same(a.EQBand[j], b.EQBand[j])) return false;
    }
    return true;
}

bool Mentions(const std::vector<std::string>& texts, const std::string& words) {
    for (const std::string& text : texts) {
        if (text.find(words) != std::string::npos) return true;
    }
    return false;
}

// Arrivals and levels as measured contain the delay section's delay and trim only while it is
// on: the measured values are taken back to the speaker before the latest and the quietest are
// found, and the results land on the amplifier's grids.
TEST(AutoTuneTest, DelaysAndTrimsCountOnlyWhatTheDelaySectionMadeHeard) {
    SetupRecord setup;
    // Channel 1: section on, 1.00 ms and 4 dB heard. Channel 2: section off, its 5 ms and 10 dB
    // unheard. Channel 3: section on, nothing set.
    setup.Channels[0].DelayOn = 1;
    setup.Channels[0].DelayTime = 1.0f;
    setup.Channels[0].Trim = 4.0f;
    setup.Channels[1].DelayTime = 5.0f;
    setup.Channels[1].Trim = 10.0f;
    setup.Channels[2].DelayOn = 1;
    // Speakers: channel 1 at 3.0 ms acoustically (4.0 measured), 80 dB (76 heard); channel 2 at
    // 3.52 ms, 74 dB; channel 3 at 2.2 ms, 77 dB.
    const AutoTuneRequest request = FlatRequest({
        Input(0, {{Speaker(76.0, 4.0), 4.0}}),
        Input(1, {{Speaker(74.0, 3.52), 3.52}}),
        Input(2, {{Speaker(77.0, 2.2), 2.2}}),
    });
    const AutoTuneResult result = AnalyseAutoTune(request, setup);
    ASSERT_TRUE(result.Ok) << result.Error;
    struct Expect {
        int channel;
        float delayMs;
        float trimDb;
    };
    // The latest (channel 2) gets no delay, the quietest (channel 2) no trim.
    for (const Expect& e :
         {Expect{0, 0.52f, 6.0f}, Expect{1, 0.0f, 0.0f}, Expect{2, 1.32f, 3.0f}}) {
        SCOPED_TRACE("channel " + std::to_string(e.channel + 1));
        const ChannelTune& tune = Tuned(result, e.channel);
        ASSERT_TRUE(tune.Ok) << tune.Error;
        EXPECT_TRUE(tune.DelaySet);
        EXPECT_FLOAT_EQ(tune.DelayMs, QuantizeDelayTime(e.delayMs));
        EXPECT_NEAR(tune.TrimDb, e.trimDb, 0.051);
        EXPECT_FLOAT_EQ(tune.TrimDb, QuantizeTrim(-tune.TrimDb));
        EXPECT_EQ(tune.Record.DelayOn, 1);
        EXPECT_EQ(tune.Record.DelayTime, tune.DelayMs);
        EXPECT_EQ(tune.Record.Trim, tune.TrimDb);
        EXPECT_NEAR(tune.FiguresAfter.RmsDb, 0.0, 0.05);
    }
}

// Levels are matched against the target's over each band: with the car target a subwoofer as
// loud as a midrange is left louder by the target's bass lift over its band, and says so; with a
// flat target the two get one level.
TEST(AutoTuneTest, TheCarTargetsBassLiftLiftsTheSubwoofer) {
    SetupRecord setup;
    setup.Channels[0].LowPassOn = 1;
    setup.Channels[0].LowPassFreq = 80.0f;
    setup.Channels[1].HighPassOn = 1;
    setup.Channels[1].HighPassFreq = 300.0f;
    for (const TargetKind kind : {TargetKind::Car, TargetKind::Flat}) {
        AutoTuneRequest request = FlatRequest(
            {Input(0, {{Speaker(80.0, 5.0), 5.0}}), Input(1, {{Speaker(80.0, 2.0), 2.0}})});
        request.Target.Kind = kind;
        const AutoTuneResult result = AnalyseAutoTune(request, setup);
        ASSERT_TRUE(result.Ok) << result.Error;
        const ChannelTune& sub = Tuned(result, 0);
        const ChannelTune& mid = Tuned(result, 1);
        // The car target over the subwoofer's 20..57 Hz against 420..10000 Hz.
        const double lift = kind == TargetKind::Car ? sub.TargetLevelDb - mid.TargetLevelDb : 0.0;
        EXPECT_GT(lift, kind == TargetKind::Car ? 5.0 : -0.1);
        // As heard after the trims.
        EXPECT_NEAR((sub.LevelDb - sub.TrimDb) - (mid.LevelDb - mid.TrimDb), lift, 0.06);
        EXPECT_EQ(Mentions(sub.Rules, "(its bass lift)"), kind == TargetKind::Car);
    }
}

// Delays rounded to the 0.02 ms grid each on its own would leave these arrivals 0.018 ms apart
// (one rounded down by 0.009, another up by 0.009); rounded together they land within the
// 0.011 ms their fractions of a step span, and the latest still gets no delay.
TEST(AutoTuneTest, DelaysRoundTogetherSoTheArrivalsStayClosest) {
    struct Case {
        std::vector<double> arrivalsMs;  // the first is the latest
        double spreadMs;                 // the closest the grid allows
    };
    for (const Case& c : {Case{{10.0, 8.991, 7.989}, 0.011}, Case{{5.0, 4.0, 2.5}, 0.0},
                          Case{{6.0, 5.003, 4.013, 3.0071}, 0.013}}) {
        SCOPED_TRACE(::testing::PrintToString(c.arrivalsMs));
        std::vector<TuneChannelInput> inputs;
        for (std::size_t i = 0; i < c.arrivalsMs.size(); ++i) {
            inputs.push_back(
                Input(static_cast<int>(i), {{Speaker(75.0, c.arrivalsMs[i]), c.arrivalsMs[i]}}));
        }
        const AutoTuneResult result = AnalyseAutoTune(FlatRequest(inputs), SetupRecord{});
        ASSERT_TRUE(result.Ok) << result.Error;
        EXPECT_FLOAT_EQ(Tuned(result, 0).DelayMs, 0.0f);
        double earliest = 1e9;
        double latest = -1e9;
        for (std::size_t i = 0; i < c.arrivalsMs.size(); ++i) {
            const float delay = Tuned(result, static_cast<int>(i)).DelayMs;
            EXPECT_FLOAT_EQ(delay, QuantizeDelayTime(delay));
            const double heard = c.arrivalsMs[i] + delay;
            earliest = std::min(earliest, heard);
            latest = std::max(latest, heard);
        }
        EXPECT_LE(latest - earliest, c.spreadMs + 1e-4);
    }
}

// Delays beyond 20 ms and trims beyond 30 dB stop there and say so, as does a channel whose first
// position has no arrival (it keeps the delay it is heard with while the others align); such a
// tune is not called good.
TEST(AutoTuneTest, LimitsAndMissingArrivalAreReported) {
    SetupRecord setup;
    setup.Channels[3].DelayTime = 7.0f;  // unheard: the section is off
    const AutoTuneRequest request = FlatRequest({
        Input(0, {{Speaker(40.0, 1.0), 1.0}}),
        Input(1, {{Speaker(80.0, 25.0), 25.0}}),
        Input(3, {{Speaker(70.0, 2.0), std::nullopt}}),
    });
    const AutoTuneResult result = AnalyseAutoTune(request, setup);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_FLOAT_EQ(Tuned(result, 0).DelayMs, 20.0f);
    EXPECT_FLOAT_EQ(Tuned(result, 0).TrimDb, 0.0f);
    EXPECT_FLOAT_EQ(Tuned(result, 1).DelayMs, 0.0f);
    EXPECT_FLOAT_EQ(Tuned(result, 1).TrimDb, 30.0f);
    EXPECT_FALSE(Tuned(result, 3).DelaySet);
    EXPECT_FLOAT_EQ(Tuned(result, 3).Record.DelayTime, 0.0f);
    const std::vector<std::string> lines = ShortfallLines(result);
    EXPECT_TRUE(Mentions(lines, "channel 1 is not aligned: it arrives 24.00 ms")) << lines.size();
    EXPECT_TRUE(Mentions(lines, "channel 2 is not levelled: it is 40.0 dB louder"));
    EXPECT_TRUE(Mentions(lines, "stays 10.0 dB too loud"));
    EXPECT_TRUE(Mentions(lines, "channel 4 is not aligned: no arrival time"));
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_FALSE(result.Good());
}

// The EQ is fitted on the power average of the positions and only within the passband: a
// resonance inside it is taken out, one on the crossover's slope is left alone. Whether the sweep
// ran with the channel's EQ or bypassed it, the same speaker gets the same EQ, and "before" is
// what the channel sounded like with the EQ it had.
TEST(AutoTuneTest, EqFitsThePassbandOfTheAveragedSpeakerWithTheOldEqTakenOut) {
    SetupRecord setup;
    ChannelRecord& ch = setup.Channels[0];
    ch.HighPassOn = 1;
    ch.HighPassFreq = 200.0f;
    ch.LowPassOn = 1;
    ch.LowPassFreq = 4000.0f;
    ch.CustomEQ[0] = {500.0f, -3.0f, 2.0f, 0};  // an old EQ, in the sweep when it was active
    const std::vector<PeakingFilter> room = {{1000.0, 6.0, 4.0}, {180.0, 8.0, 4.0}};
    const Curve speaker = Speaker(80.0, 2.0, room);
    Curve heard = speaker;
    const std::vector<double> oldEq = ChannelEqExactDb(ch, heard.Hz);
    for (std::size_t i = 0; i < heard.Size(); ++i) heard.Db[i] += oldEq[i];
    // Two positions whose power average is the speaker's level: +-1 dB in power.
    Curve up = heard;
    Curve down = heard;
    for (double& db : up.Db) db += 10.0 * std::log10(1.25);
    for (double& db : down.Db) db += 10.0 * std::log10(0.75);

    const AutoTuneResult active =
        AnalyseAutoTune(FlatRequest({Input(0, {{up, 2.0}, {down, 2.0}}, true)}), setup);
    const AutoTuneResult bypassed =
        AnalyseAutoTune(FlatRequest({Input(0, {{speaker, 2.0}}, false)}), setup);
    ASSERT_TRUE(active.Ok) << active.Error;
    ASSERT_TRUE(bypassed.Ok) << bypassed.Error;
    const ChannelTune& tune = active.Channels[0];
    ASSERT_TRUE(tune.EqSet);
    const Passband passband = ChannelPassband(ch);
    EXPECT_NEAR(passband.LowHz, 200.0 * std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(passband.HighHz, 4000.0 / std::sqrt(2.0), 1e-3);
    EXPECT_DOUBLE_EQ(tune.FitLowHz, passband.LowHz);
    EXPECT_DOUBLE_EQ(tune.FitHighHz, passband.HighHz);
    const double at1k = PeakingGrid({1000.0}).EqDb(tune.Eq, AmplifierEqCapabilities()).front();
    const double at180 = PeakingGrid({180.0}).EqDb(tune.Eq, AmplifierEqCapabilities()).front();
    EXPECT_LT(at1k, -4.0);
    EXPECT_GT(at180, -1.0);
    EXPECT_LT(tune.FiguresAfter.RmsDb, 0.5);
    EXPECT_GT(tune.FiguresBefore.RmsDb, 1.0);
    // Before: the speaker with the old EQ's cut at 500 Hz, in both ways of measuring.
    for (const ChannelTune* t : {&active.Channels[0], &bypassed.Channels[0]}) {
        const auto at500 = CurveDbAt(t->Before, 500.0);
        const auto at2k = CurveDbAt(t->Before, 2000.0);
        ASSERT_TRUE(at500 && at2k);
        EXPECT_NEAR(*at2k - *at500, 3.0, 0.3);
    }
    EXPECT_NEAR(bypassed.Channels[0].FiguresAfter.RmsDb, tune.FiguresAfter.RmsDb, 0.05);
    // The level is the first position's, 1 dB above the average here.
    EXPECT_NEAR(bypassed.Channels[0].LevelDb + 10.0 * std::log10(1.25), tune.LevelDb, 0.1);
    ASSERT_EQ(tune.Eq.Points.size(), bypassed.Channels[0].Eq.Points.size());
    for (std::size_t j = 0; j < tune.Eq.Points.size(); ++j) {
        EXPECT_NEAR(tune.Eq.Points[j].GainDb, bypassed.Channels[0].Eq.Points[j].GainDb, 0.3);
    }
}

// Measured again as predicted, a tuned channel checks out with the figures and level the tune
// predicted; a channel not tuned, or a measurement that misses its band, gives no check.
TEST(AutoTuneTest, CheckOfATunedChannelAgreesWithItsPrediction) {
    const SetupRecord setup;
    const Curve speaker = Speaker(80.0, 2.0, {{1000.0, 6.0, 4.0}, {3000.0, -3.0, 2.0}});
    const AutoTuneRequest request = FlatRequest({Input(0, {{speaker, 2.0}})});
    const AutoTuneResult result = AnalyseAutoTune(request, setup);
    ASSERT_TRUE(result.Ok) << result.Error;
    const ChannelTune& tune = result.Channels[0];
    Curve tuned = speaker;
    const std::vector<double> eq = ChannelEqExactDb(tune.Record, tuned.Hz);
    for (std::size_t i = 0; i < tuned.Size(); ++i) tuned.Db[i] += eq[i];
    const std::optional<ChannelCheck> check = CheckTunedChannel(request, tune, {tuned});
    ASSERT_TRUE(check);
    EXPECT_NEAR(check->Figures.RmsDb, tune.FiguresAfter.RmsDb, 0.05);
    EXPECT_NEAR(check->LevelDb, tune.LevelDb, 0.05);
    EXPECT_GT(CheckTunedChannel(request, tune, {speaker})->Figures.RmsDb, 1.0);

    ChannelTune notTuned = tune;
    notTuned.Ok = false;
    Curve narrow = tuned;
    narrow.Hz.resize(narrow.Size() / 2);
    narrow.Db.resize(narrow.Hz.size());
    narrow.PhaseDeg.clear();
    EXPECT_FALSE(CheckTunedChannel(request, notTuned, {tuned}));
    EXPECT_FALSE(CheckTunedChannel(request, tune, {narrow}));
    EXPECT_FALSE(CheckTunedChannel(request, tune, {}));
}

// A subwoofer's passband lies below the default match range: it is fitted over its passband
// instead, and said so; a channel whose passband is too narrow to fit gets an error of its own
// while the others are tuned.
TEST(AutoTuneTest, PassbandOutsideTheRangeIsFittedOrRefusedPerChannel) {
    SetupRecord setup;
    setup.Channels[0].LowPassOn = 1;
    setup.Channels[0].LowPassFreq = 80.0f;
    setup.Channels[1].HighPassOn = 1;
    setup.Channels[1].HighPassFreq = 1000.0f;
    setup.Channels[1].LowPassOn = 1;
    setup.Channels[1].LowPassFreq = 2000.0f;
    const AutoTuneResult result = AnalyseAutoTune(
        FlatRequest({Input(0, {{Speaker(80.0, 5.0, {{40.0, 6.0, 3.0}}), 5.0}}),
                     Input(1, {{Speaker(80.0, 1.0), 1.0}}), Input(2, {{Speaker(75.0, 1.0), 1.0}})}),
        setup);
    ASSERT_TRUE(result.Ok) << result.Error;
    const ChannelTune& sub = result.Channels[0];
    ASSERT_TRUE(sub.Ok) << sub.Error;
    EXPECT_TRUE(sub.EqSet);
    EXPECT_DOUBLE_EQ(sub.FitHighHz, 80.0 / std::sqrt(2.0));
    EXPECT_TRUE(Mentions(sub.Rules, "misses the passband"));
    EXPECT_FALSE(result.Channels[1].Ok);
    EXPECT_TRUE(Mentions({result.Channels[1].Error}, "crossovers leave too little"))
        << result.Channels[1].Error;
    EXPECT_TRUE(result.Channels[2].Ok);
    EXPECT_FLOAT_EQ(result.Channels[2].DelayMs, 4.0f);
}

TEST(AutoTuneTest, BadRequestsGiveAnErrorAndNoTune) {
    const SetupRecord setup;
    Curve nan = Speaker(80.0, 1.0);
    for (double& db : nan.Db) db = kNaN;
    // A good request with one thing changed.
    auto With = [](auto change) {
        AutoTuneRequest request = FlatRequest({Input(0, {{Speaker(80.0, 1.0), 1.0}})});
        change(request);
        return request;
    };
    struct Case {
        const char* name;
        AutoTuneRequest request;
        const char* error;
    };
    const Case cases[] = {
        {"nothing", FlatRequest({}), "no channel"},
        {"channel 7", FlatRequest({Input(6, {{Speaker(80.0, 1.0), 1.0}})}), "does not exist"},
        {"channel 0", FlatRequest({Input(-1, {{Speaker(80.0, 1.0), 1.0}})}), "does not exist"},
        {"twice",
         FlatRequest(
             {Input(1, {{Speaker(80.0, 1.0), 1.0}}), Input(1, {{Speaker(80.0, 1.0), 1.0}})}),
         "given twice"},
        {"no position", FlatRequest({Input(0, {})}), "no channel could"},
        {"not a number", FlatRequest({Input(0, {{nan, 1.0}})}), "no channel could"},
        {"one point", FlatRequest({Input(0, {{Curve{{1000.0}, {80.0}, {}}, 1.0}})}),
         "no channel could"},
        {"range falling", With([](AutoTuneRequest& r) {
             r.LowHz = 5000.0;
             r.HighHz = 100.0;
         }),
         "match range"},
        {"range not a number", With([](AutoTuneRequest& r) { r.LowHz = kNaN; }), "match range"},
        {"boost below 0", With([](AutoTuneRequest& r) { r.MaxBoostDb = -1.0; }), "boost"},
        {"target file empty", With([](AutoTuneRequest& r) { r.Target.Kind = TargetKind::File; }),
         "target file"},
        {"target file falling", With([](AutoTuneRequest& r) {
             r.Target.Kind = TargetKind::File;
             r.Target.File = Curve{{1000.0, 100.0}, {0.0, 1.0}, {}};
         }),
         "target file"},
        {"car bass beyond 24 dB", With([](AutoTuneRequest& r) {
             r.Target.Kind = TargetKind::Car;
             r.Target.BassDb = 30.0;
         }),
         "bass and tilt"},
        {"no smoothing", With([](AutoTuneRequest& r) { r.SmoothingFraction = 0.0; }), "smoothing"},
        {"smoothing not a number", With([](AutoTuneRequest& r) { r.SmoothingFraction = kNaN; }),
         "smoothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoTuneResult result = AnalyseAutoTune(c.request, setup);
        EXPECT_FALSE(result.Ok);
        EXPECT_NE(result.Error.find(c.error), std::string::npos) << result.Error;
        SetupRecord applied = setup;
        ApplyAutoTune(applied, result);
        EXPECT_EQ(applied.Channels[0].DelayOn, 0);
    }
}

// Applying sets delay section, delay, trim and EQ of the tuned channels and nothing else, so an
// edit made between analysis and apply (a level) survives.
TEST(AutoTuneTest, ApplySetsOnlyWhatWasTuned) {
    SetupRecord setup;
    setup.Channels[1].EQBypass = 1;
    const AutoTuneResult result =
        AnalyseAutoTune(FlatRequest({Input(1, {{Speaker(80.0, 1.0, {{1500.0, 6.0, 3.0}}), 1.0}}),
                                     Input(2, {{Speaker(70.0, 3.0), 3.0}})}),
                        setup);
    ASSERT_TRUE(result.Ok) << result.Error;
    SetupRecord applied = setup;
    applied.Channels[1].LevelVal = 9.0f;
    ApplyAutoTune(applied, result);
    for (const ChannelTune& tune : result.Channels) {
        ChannelRecord expected = tune.Record;
        if (tune.Channel == 1) expected.LevelVal = 9.0f;
        const ChannelRecord& got = applied.Channels[static_cast<std::size_t>(tune.Channel)];
        EXPECT_TRUE(Same(got, expected)) << "channel " << tune.Channel + 1;
    }
    EXPECT_EQ(applied.Channels[1].EQBypass, 0);
    EXPECT_FLOAT_EQ(applied.Channels[1].DelayTime, 2.0f);
    EXPECT_NEAR(applied.Channels[1].Trim, 10.0f, 0.5f);
    EXPECT_TRUE(Same(applied.Channels[0], setup.Channels[0]));
}

// Two flat speakers 0.5 ms apart cancel at 1 kHz in the sum; once the earlier one is delayed,
// they add up to +6 dB across the band.
TEST(AutoTuneTest, PairSumShowsTheNotchBeforeAndItsRepairAfter) {
    SetupRecord setup;
    const AutoTuneRequest request =
        FlatRequest({Input(0, {{Speaker(80.0, 2.0), 2.0}}), Input(1, {{Speaker(80.0, 2.5), 2.5}})});
    const AutoTuneResult result = AnalyseAutoTune(request, setup);
    ASSERT_TRUE(result.Ok) << result.Error;
    const Curve before = PredictPairSum(request, setup, result, 0, 1, false);
    const Curve after = PredictPairSum(request, setup, result, 0, 1, true);
    ASSERT_FALSE(before.Empty());
    ASSERT_FALSE(after.Empty());
    EXPECT_LT(*CurveDbAt(before, 1000.0), 80.0);
    EXPECT_NEAR(*CurveDbAt(before, 2000.0), 86.0, 0.5);
    for (const double hz : {100.0, 1000.0, 3000.0, 10000.0}) {
        EXPECT_NEAR(*CurveDbAt(after, hz), 86.0, 0.2) << hz;
    }
    EXPECT_TRUE(PredictPairSum(request, setup, result, 0, 0, true).Empty());
    EXPECT_TRUE(PredictPairSum(request, setup, result, 0, 4, true).Empty());
    AutoTuneRequest noPhase = request;
    noPhase.Channels[1].Positions[0].Response.PhaseDeg.clear();
    EXPECT_TRUE(PredictPairSum(noPhase, setup, result, 0, 1, true).Empty());
}

TEST(AutoTuneTest, SidePairsJoinNeighbouringWaysOfOneSide) {
    // Marks: 2 FL Tweeter, 3 FL Midrange, 4 FL Woofer, 6 FR Tweeter, 8 FR Woofer, 5 FR Full.
    struct Case {
        const char* name;
        std::array<std::int32_t, kChannelCount> marks;
        std::vector<int> channels;
        std::vector<std::pair<int, int>> pairs;
    };
    const Case cases[] = {
        {"three-way left", {4, 2, 3, 0, 0, 0}, {0, 1, 2}, {{0, 2}, {1, 2}}},
        {"two-way both sides", {2, 6, 4, 8, 0, 0}, {0, 1, 2, 3}, {{0, 2}, {1, 3}}},
        {"not tuned, full range, unmarked", {2, 4, 5, 0, 6, 8}, {0, 2, 3, 4, 5}, {{4, 5}}},
        {"two of one way", {4, 4, 2, 0, 0, 0}, {0, 1, 2}, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterModel model;
        model.MarkIndex = c.marks;
        EXPECT_EQ(SidePairs(model, c.channels), c.pairs);
    }
}

}  // namespace
}  // namespace vantrel
