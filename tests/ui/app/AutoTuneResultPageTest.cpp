// The auto tune result page says what a tune cannot reach before it is applied, and what Verify
// found after: a miss in red in the channel's row and in the last row, the whole tune's. Its
// measurement views show each position before and after the new EQ.

#include <gtest/gtest.h>

#include <QTableWidget>
#include <cmath>
#include <memory>
#include <optional>

#include "core/autoeq/AmpEq.h"
#include "ui/app/AutoTuneResultPage.h"
#include "ui/curves/MeasurementPlot.h"
#include "ui/curves/MeasurementWindow.h"

namespace vantrel {
namespace {

ChannelTune Tuned(int channel) {
    ChannelTune tune;
    tune.Channel = channel;
    tune.Ok = true;
    tune.DelaySet = true;
    tune.FitLowHz = 100.0;
    tune.FitHighHz = 1000.0;
    for (double hz = 100.0; hz <= 1000.0; hz *= 1.1) {
        tune.Target.Hz.push_back(hz);
        tune.Target.Db.push_back(0.0);
    }
    tune.Before = tune.After = tune.Target;
    return tune;
}

VerifiedChannel Verified(int channel, bool levelOk) {
    VerifiedChannel v;
    v.Channel = channel;
    v.Measured = true;
    v.ArrivalOffMs = 0.0;
    v.ResidualOk = v.ArrivalOk = true;
    v.LevelOk = levelOk;
    return v;
}

bool Red(const QTableWidgetItem* item) {
    return item != nullptr && item->foreground().color() == QColor(200, 30, 30);
}

TEST(AutoTuneResultPageTest, WhatIsNotWithinGoalIsShownInRed) {
    AutoTuneResultPage page;
    AutoTuneResult result;
    result.Ok = true;
    result.Channels = {Tuned(0), Tuned(1)};
    result.Channels[1].Shortfalls.push_back({TuneCheck::Level, "it is 38.5 dB louder"});
    page.Show(result, {QStringLiteral("CH 1"), QStringLiteral("CH 2")}, {}, {});
    QTableWidget* table = page.Table();
    constexpr int kVerify = 6;
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, kVerify), nullptr) << "nothing to say before Verify";
    ASSERT_NE(table->item(1, kVerify), nullptr);
    EXPECT_EQ(table->item(1, kVerify)->text(), QStringLiteral("NOT within goal: level"));
    EXPECT_TRUE(Red(table->item(1, kVerify)));
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("Whole tune"));
    EXPECT_EQ(table->item(2, kVerify)->text(), QStringLiteral("NOT within goal"));
    EXPECT_TRUE(Red(table->item(2, kVerify)));

    // Verify finds what the tune said: the level of CH 2 off, marked as said.
    VerifiedChannel off = Verified(1, false);
    off.Announced = {TuneCheck::Level};
    page.ShowVerify({Verified(0, true), off});
    EXPECT_EQ(table->item(0, kVerify)->text(), QStringLiteral("within goal"));
    EXPECT_FALSE(Red(table->item(0, kVerify)));
    EXPECT_EQ(table->item(1, kVerify)->text(),
              QStringLiteral("NOT within goal: level (as the tune said)"));
    EXPECT_TRUE(Red(table->item(1, kVerify)));
    EXPECT_TRUE(Red(table->item(2, kVerify)));

    // A good tune, verified good.
    result.Channels[1].Shortfalls.clear();
    page.Show(result, {QStringLiteral("CH 1"), QStringLiteral("CH 2")}, {}, {});
    EXPECT_FALSE(Red(table->item(2, kVerify)));
    page.ShowVerify({Verified(0, true), Verified(1, true)});
    EXPECT_EQ(table->item(2, kVerify)->text(), QStringLiteral("within goal, verified"));
    EXPECT_FALSE(Red(table->item(2, kVerify)));
}

// The after of the views is the EQ found in place of the one the sweep heard: nothing where the
// tune keeps the EQ heard, all of it where the sweep bypassed the EQ.
TEST(AutoTuneResultPageTest, ViewsShowTheNewEqOverWhatTheSweepHeard) {
    const auto withPoint = [](double gainDb) {
        ChannelRecord record;
        EqSettings eq;
        eq.Points = {{1000.0, gainDb, 1.0}};
        ApplyEqSettings(record, eq);
        return record;
    };
    Curve flat;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.02) {
        flat.Hz.push_back(hz);
        flat.Db.push_back(0.0);
    }
    // How much higher 1 kHz stands than 100 Hz in a trace.
    const auto rise = [](const PlotTrace& trace) {
        const auto at = [&](double hz) {
            std::size_t best = 0;
            for (std::size_t i = 0; i < trace.Line.X.size(); ++i) {
                if (std::abs(trace.Line.X[i] - hz) < std::abs(trace.Line.X[best] - hz)) best = i;
            }
            return trace.Line.Y[best];
        };
        return at(1000.0) - at(100.0);
    };
    struct Case {
        const char* what;
        double heardDb;  // the EQ point in the setup measured
        double tunedDb;  // and in the tune found
        bool withEq;     // the sweep ran through the EQ
        double changeDb;
    };
    const Case cases[] = {
        {"an EQ added", 0.0, 6.0, true, 6.0},
        {"the EQ heard kept", 6.0, 6.0, true, 0.0},
        {"swept with the EQ bypassed", 6.0, 6.0, false, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoTuneResult result;
        result.Ok = true;
        result.Channels = {Tuned(2)};
        result.Channels[0].Record = withPoint(c.tunedDb);
        AutoTuneRequest request;
        TuneChannelInput input;
        input.Channel = 2;
        input.MeasuredWithEq = c.withEq;
        input.Positions = {{flat, std::nullopt}, {flat, std::nullopt}};
        request.Channels = {input};
        SetupRecord setup;
        setup.Channels[2] = withPoint(c.heardDb);
        AutoTuneResultPage page;
        page.SetMeasurements(request, setup);
        page.Show(result, {QStringLiteral("CH 3")}, {}, {});
        std::unique_ptr<MeasurementWindow> window(page.OpenViews());
        ASSERT_NE(window, nullptr);
        const PlotScene& scene = window->Plot()->Scene();
        ASSERT_EQ(scene.Panels.size(), 2u);
        ASSERT_EQ(scene.Panels[0].Traces.size(), 2u) << "every position of the channel";
        ASSERT_EQ(scene.Panels[1].Traces.size(), 2u);
        for (std::size_t p = 0; p < 2; ++p) {
            EXPECT_NEAR(rise(scene.Panels[1].Traces[p]) - rise(scene.Panels[0].Traces[p]),
                        c.changeDb, 1.0);
        }
    }
}

}  // namespace
}  // namespace vantrel
