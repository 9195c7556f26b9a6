// Guided tuning's pieces that need no sound: the measurements kept beside the preset read back
// as they were written (and a broken or foreign file is reported, never fatal), and the question
// before a tweeter without its high-pass is swept.

#include <gtest/gtest.h>

#include <QListWidget>
#include <cmath>
#include <fstream>

#include "support/EditorFixture.h"
#include "support/TempFolder.h"
#include "ui/app/AutoTuneDlg.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel::test {
namespace {

MeasureResult SyntheticResult(double arrivalMs, double tiltDb) {
    MeasureResult r;
    r.Ok = true;
    r.SweepsAveraged = 1;
    r.ArrivalMs = arrivalMs;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.05) {
        r.Response.push_back({hz, tiltDb * std::log2(hz / 1000.0), 10.0});
    }
    return r;
}

TEST(TuneStoreTest, MeasurementsReadBackAsWrittenAndBadFilesAreReported) {
    EXPECT_EQ(TuneFolderFor("/a/b/car.dat"), std::filesystem::path("/a/b/car-measurements"));
    TempFolder dir("vantrel-tunestore");
    const std::filesystem::path folder = dir / "car-measurements";
    const MeasureSettings settings;
    for (int p = 0; p < 3; ++p) {
        std::string error;
        ASSERT_TRUE(SaveTuneMeasurement(folder, 0, p, SyntheticResult(1.25 + p, -1.0), settings,
                                        true, &error))
            << error;
    }
    ASSERT_TRUE(
        SaveTuneMeasurement(folder, 2, 0, SyntheticResult(3.5, 2.0), settings, false, nullptr));
    ParameterModel model;
    InitSetups(model);
    model.Setups[0].Channels[2].DelayTime = 1.84f;
    ASSERT_TRUE(SaveMeasuredWith(folder, model));
    // Channel 3 lacks position 2: its position 3 is not taken as its second.
    ASSERT_TRUE(
        SaveTuneMeasurement(folder, 2, 2, SyntheticResult(3.5, 2.0), settings, false, nullptr));
    // What is not ours, or is broken, is left alone or reported.
    std::ofstream(folder / "ch2-pos1.txt") << "not a measurement at all\n";
    std::ofstream(folder / "ch7-pos1.txt") << "20 0\n";
    std::ofstream(folder / "ch1-pos0.txt") << "20 0\n";
    std::ofstream(folder / "notes.txt") << "hello\n";

    const StoredTune stored = LoadTuneFolder(folder);
    EXPECT_EQ(stored.Positions.size(), 5u);
    ASSERT_EQ(stored.Problems.size(), 1u);
    EXPECT_NE(stored.Problems[0].find("ch2-pos1.txt"), std::string::npos);
    ASSERT_TRUE(stored.MeasuredWith);
    EXPECT_FLOAT_EQ(stored.MeasuredWith->Setups[0].Channels[2].DelayTime, 1.84f);

    const auto& first = stored.Positions.at({0, 1});
    EXPECT_TRUE(first.EqBypassed);
    ASSERT_TRUE(first.Position.ArrivalMs);
    EXPECT_NEAR(*first.Position.ArrivalMs, 2.25, 1e-9);
    ASSERT_TRUE(first.Position.Response.HasPhase());
    const auto at = CurveDbAt(first.Position.Response, 4000.0);
    ASSERT_TRUE(at);
    EXPECT_NEAR(*at, -2.0, 0.01);
    EXPECT_FALSE(stored.Positions.at({2, 0}).EqBypassed);

    const auto inputs = TuneInputs(stored, {0, 1, 2});
    ASSERT_EQ(inputs.size(), 2u) << "channel 2 has nothing readable";
    EXPECT_EQ(inputs[0].Channel, 0);
    EXPECT_EQ(inputs[0].Positions.size(), 3u);
    EXPECT_FALSE(inputs[0].MeasuredWithEq);
    EXPECT_EQ(inputs[1].Channel, 2);
    EXPECT_EQ(inputs[1].Positions.size(), 1u);
    EXPECT_TRUE(inputs[1].MeasuredWithEq);

    EXPECT_TRUE(LoadTuneFolder(dir / "none").Positions.empty());
}

TEST(AutoTuneDialogTest, ATweeterWithoutItsHighPassIsSweptOnlyAfterAYes) {
    ParameterModel model;
    InitSetups(model);
    model.MarkIndex = {2, 4, 0, 0, 0, 0};  // FL Tweeter, FL Woofer
    model.Setups[0].Channels[0].HighPassOn = 0;
    RecordingEditSink sink;
    std::vector<QString> questions;
    bool answer = false;
    DialogHooks hooks;
    hooks.askYesNo = [&](const QString& text, const QString&) {
        questions.push_back(text);
        return answer;
    };
    const Dialogs dialogs(nullptr, hooks);
    AutoTuneDlgContext context;
    context.model = [&]() -> const ParameterModel& { return model; };
    context.sink = &sink;
    context.dialogs = &dialogs;
    AutoTuneDlg dialog(std::move(context));

    dialog.GoNext();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("CH 1 FL Tweeter")))
        << questions[0].toStdString();
    EXPECT_EQ(dialog.CurrentPage(), AutoTuneDlg::kSetupPage);
    // The level check asks too, and plays nothing on No.
    dialog.LevelCheck();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(dialog.Runner().Running());
    EXPECT_TRUE(sink.posts.empty());

    // Not ticked: not asked.
    dialog.SetupPage()->ChannelList()->item(0)->setCheckState(Qt::Unchecked);
    dialog.GoNext();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(dialog.CurrentPage(), AutoTuneDlg::kMeasurePage);
    dialog.GoBack();

    dialog.SetupPage()->ChannelList()->item(0)->setCheckState(Qt::Checked);
    answer = true;
    dialog.GoNext();
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(dialog.CurrentPage(), AutoTuneDlg::kMeasurePage);
}

}  // namespace
}  // namespace vantrel::test
