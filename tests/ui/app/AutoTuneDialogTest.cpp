// Guided tuning's pieces that need no sound: the question before a tweeter without its high-pass
// is swept, the same tune from the same measurements in the window and on the command line, and
// measurements of an earlier tune never offered as this one's.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <sstream>

#include "cli/Cli.h"
#include "core/autoeq/AmpEq.h"
#include "core/model/PresetFile.h"
#include "core/tune/TuneFolder.h"
#include "support/TempFolder.h"
#include "ui/app/AutoTuneMeasurePage.h"
#include "ui/app/AutoTuneResultPage.h"

#include "support/EditorFixture.h"
#include "ui/app/AutoTuneDlg.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel::test {
namespace {

constexpr std::time_t kTaken = 1714574400;

// A channel heard at one position: a level, a resonance and a dip of its own, and its arrival.
MeasureResult Heard(double levelDb, double resonanceHz, double dipHz, double arrivalMs) {
    MeasureResult r;
    r.Ok = true;
    r.SweepsAveraged = 1;
    r.ArrivalMs = arrivalMs;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.02) {
        const double up = std::log2(hz / resonanceHz);
        const double down = std::log2(hz / dipHz);
        r.Response.push_back(
            {hz, levelDb + 7.0 * std::exp(-up * up / 0.05) - 5.0 * std::exp(-down * down / 0.1),
             0.0});
    }
    return r;
}

// A tweeter, a woofer and a rear speaker crossed over, as measured with them.
ParameterModel CrossedOverTune() {
    ParameterModel model;
    InitSetups(model);
    model.MarkIndex = {2, 4, 9, 0, 0, 0};  // FL Tweeter, FL Woofer, RL Full
    auto& ch = model.Setups[0].Channels;
    ch[0].HighPassOn = 1;
    ch[0].HighPassFreq = 2000.0f;
    ch[1].LowPassOn = 1;
    ch[1].LowPassFreq = 2000.0f;
    ch[2].HighPassOn = 1;
    ch[2].HighPassFreq = 100.0f;
    ch[2].CustomEQ[0] = {1000.0f, -3.0f, 2.0f, 0};
    return model;
}

// Three channels at two positions, kept as the window keeps them, with the tune measured with.
void WriteMeasurements(const std::filesystem::path& folder, const ParameterModel& model) {
    const MeasureSettings settings;
    const double levels[] = {-18.0, -10.0, -14.0};
    const double arrivals[] = {2.9, 3.4, 4.6};
    for (int c = 0; c < 3; ++c) {
        for (int p = 0; p < 2; ++p) {
            ASSERT_TRUE(SaveTuneMeasurement(
                folder, c, TunePositionName(p),
                Heard(levels[c] - p, 800.0 * (c + 1) * (1.0 + 0.1 * p), 3000.0 / (c + 1),
                      arrivals[c] + 0.3 * p),
                settings, true, kTaken + p * 60, nullptr));
        }
    }
    ASSERT_TRUE(SaveMeasuredWith(folder, model));
}

struct DialogRig {
    explicit DialogRig(const ParameterModel& tune) : model(tune) {
        // A tweeter unprotected in the setup played is swept: the question is not this test's.
        hooks.askYesNo = [](const QString&, const QString&) { return true; };
        context.model = [this]() -> const ParameterModel& { return model; };
        context.sink = &sink;
        context.dialogs = &dialogs;
        context.keptWith = QStringLiteral("test car, kept here");
        context.apply = [this](const AutoTuneResult& result) {
            ApplyAutoTune(model.CurrentSetup(), result);
            return true;
        };
    }
    ParameterModel model;
    RecordingEditSink sink;
    DialogHooks hooks;
    const Dialogs dialogs{nullptr, hooks};
    AutoTuneDlgContext context;
};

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

// The same folder gives the same delays, trims and EQ words in the window (driven through the
// dialog's buttons) and on the command line.
TEST(AutoTuneDialogTest, TheWindowAndTheCommandLineTuneTheSameFromTheSameFolder) {
    TempFolder dir("vantrel-tune-parity");
    const ParameterModel tune = CrossedOverTune();
    const std::filesystem::path folder = dir / "car";
    ASSERT_NO_FATAL_FAILURE(WriteMeasurements(folder, tune));

    DialogRig rig(tune);
    rig.context.folder = folder;
    AutoTuneDlg dialog(std::move(rig.context));
    dialog.show();
    dialog.SetupPage()->PositionsBox()->setValue(2);
    QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
    ASSERT_EQ(dialog.CurrentPage(), AutoTuneDlg::kMeasurePage);
    EXPECT_EQ(dialog.NextPosition(), 2);
    const QString source = dialog.MeasurePage()->SourceLabel()->text();
    EXPECT_TRUE(source.contains(QStringLiteral("CH 1, CH 2, CH 3 at up to 2 positions, taken")))
        << source.toStdString();
    QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
    ASSERT_EQ(dialog.CurrentPage(), AutoTuneDlg::kResultPage);
    ASSERT_TRUE(dialog.Result().Ok) << dialog.Result().Error;
    QTest::mouseClick(dialog.ResultPage()->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.Applied());

    const std::filesystem::path preset = dir / "car.dat";
    ASSERT_TRUE(SavePresetFile(tune, preset));
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunCli({"autotune", preset.string(), "1", folder.string(), "--target", "car"}, out,
                     err),
              0)
        << err.str();
    ParameterModel cli;
    InitSetups(cli);
    ASSERT_TRUE(LoadPresetFile(cli, preset));

    for (int c = 0; c < 3; ++c) {
        const ChannelRecord& w = rig.model.Setups[0].Channels[std::size_t(c)];
        const ChannelRecord& l = cli.Setups[0].Channels[std::size_t(c)];
        EXPECT_FLOAT_EQ(w.DelayTime, l.DelayTime) << "CH " << c + 1;
        EXPECT_FLOAT_EQ(w.Trim, l.Trim) << "CH " << c + 1;
    }
    DeviceImage window{};
    DeviceImage line{};
    RebuildSetupImage(window, rig.model, 0);
    RebuildSetupImage(line, cli, 0);
    EXPECT_TRUE(std::equal(window.begin() + SetupImageOffset(0),
                           window.begin() + SetupImageOffset(0) + kSetupImageSize,
                           line.begin() + SetupImageOffset(0)));
    // Something was tuned: the words are not those of before.
    DeviceImage before{};
    RebuildSetupImage(before, tune, 0);
    EXPECT_NE(window, before);
}

// Measurements taken before a channel's crossover changed, or with another setup playing, are
// not offered: the dialog starts afresh and says why; the command line refuses them.
TEST(AutoTuneDialogTest, MeasurementsOfAnEarlierTuneAreNotOffered) {
    TempFolder dir("vantrel-tune-earlier");
    const ParameterModel measured = CrossedOverTune();
    const std::filesystem::path folder = dir / "car";
    ASSERT_NO_FATAL_FAILURE(WriteMeasurements(folder, measured));
    struct Case {
        const char* what;
        std::function<void(ParameterModel&)> change;
        bool offered;
    } const cases[] = {
        {"the same tune, tuned since", [](ParameterModel& m) {
             ApplyEqSettings(m.Setups[0].Channels[1], EqSettings{});
             m.Setups[0].Channels[1].DelayOn = 1;
             m.Setups[0].Channels[1].DelayTime = 0.5f;
             m.Setups[0].Channels[1].Trim = 4.0f;
         }, true},
        {"high-pass", [](ParameterModel& m) { m.Setups[0].Channels[2].HighPassFreq = 120.0f; },
         false},
        {"level", [](ParameterModel& m) { m.Setups[0].Channels[0].LevelVal = 10.0f; }, false},
        {"setup", [](ParameterModel& m) { m.CurrentSetupIndex = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParameterModel now = measured;
        c.change(now);
        DialogRig rig(now);
        rig.context.folder = folder;
        AutoTuneDlg dialog(std::move(rig.context));
        EXPECT_EQ(dialog.Stored().Channels.size(), c.offered ? 3u : 0u);
        dialog.SetupPage()->PositionsBox()->setValue(2);
        dialog.GoNext();
        EXPECT_EQ(dialog.NextPosition(), c.offered ? 2 : 0);
        EXPECT_EQ(dialog.MeasurePage()->SourceLabel()->text().contains(
                      QStringLiteral("not of this tune")),
                  !c.offered)
            << dialog.MeasurePage()->SourceLabel()->text().toStdString();

        const std::filesystem::path preset = dir / "now.dat";
        ASSERT_TRUE(SavePresetFile(now, preset));
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli({"autotune", preset.string(), std::to_string(now.CurrentSetupIndex + 1),
                          folder.string()},
                         out, err),
                  c.offered ? 0 : 1)
            << err.str();
    }
}

}  // namespace
}  // namespace vantrel::test
