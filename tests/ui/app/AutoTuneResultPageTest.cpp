// The auto tune result page says what a tune cannot reach before it is applied, and what Verify
// found after: a miss in red in the channel's row and in the last row, the whole tune's.

#include <gtest/gtest.h>

#include <QTableWidget>

#include "ui/app/AutoTuneResultPage.h"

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

}  // namespace
}  // namespace vantrel
