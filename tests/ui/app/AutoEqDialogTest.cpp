// Auto EQ in the window: the dialog fits again on each option change and refuses what it cannot
// read; Apply puts the fit on the EQ page's channels as one undoable edit the amplifier receives.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/autoeq/AmpEq.h"
#include "core/autoeq/EqResponse.h"
#include "core/model/PresetFile.h"
#include "core/model/Scales.h"
#include "core/model/TuneHistory.h"
#include "support/LiveWindowFixture.h"
#include "support/TempFolder.h"
#include "ui/app/AutoEqDlg.h"
#include "ui/app/AutoEqPlot.h"
#include "ui/app/TuneTools.h"
#include "ui/controls/CGdipButton.h"
#include "ui/curves/CSpectrumCtl.h"

namespace vantrel {
namespace {

// A measurement as text (frequency and dB per line): the amplifier's own peaking filters, plus a
// second-order roll-off below `highPassHz` when it is above 0.
std::string MeasurementText(const std::vector<PeakingFilter>& filters, double highPassHz = 0.0) {
    const std::vector<double> hz = LogFrequencyGrid(20.0, 20000.0, 24.0);
    EqSettings eq;
    eq.Points = filters;
    EqCapabilities caps = AmplifierEqCapabilities();
    caps.PointCount = static_cast<int>(filters.size());
    caps.BandHz.clear();
    const std::vector<double> db = PeakingGrid(hz).EqDb(eq, caps);
    std::ostringstream text;
    text << "* synthetic\nFreq(Hz) SPL(dB)\n";
    for (std::size_t i = 0; i < hz.size(); ++i) {
        double level = db[i];
        if (highPassHz > 0.0) level -= 10.0 * std::log10(1.0 + std::pow(highPassHz / hz[i], 4.0));
        text << hz[i] << ' ' << level << '\n';
    }
    return text.str();
}

// The point cutting most, with its index.
std::size_t DeepestPoint(const std::vector<PeakingFilter>& points) {
    std::size_t deepest = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].GainDb < points[deepest].GainDb) deepest = i;
    }
    return deepest;
}

void Choose(QComboBox* box, int data) {
    const int index = box->findData(data);
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
}

QPushButton* ButtonNamed(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

class AutoEqDialogTest : public test::LiveWindowTest {
protected:
    void ChooseAutoEq() {
        window->editorHooks.popupMenu = [](const std::vector<MenuItem>& items, QPoint) {
            for (const MenuItem& item : items) {
                if (item.text == QStringLiteral("Auto EQ...")) return item.command;
            }
            return 0;
        };
        window->ShowBackgroundMenu({});
    }
};

TEST_F(AutoEqDialogTest, ApplyReachesTheAmplifierAndOneUndoTakesItBack) {
    Connect();
    window->Tools().clock = [] { return std::int64_t{0}; };
    // The EQ page with its first pair linked: an EQ edit reaches channels 1 and 2.
    ClickOn(window->Controls().EQLoadBtn);
    ClickOn(window->Controls().Eq2GroupBtn[0]);
    ASSERT_EQ(window->Model().CurrentSetup().GroupEQFlag, 0b0011);
    BeginBurst();
    test::TempFolder folder("vantrel-autoeq");
    // A speaker with a 8 dB resonance at 1 kHz: the fit cuts it.
    const std::string text = MeasurementText({{1000.0, 8.0, 2.0}});
    const auto file = folder.Put("door.txt", text);
    // The EQ page's curve shows a second position; the dialog offers it first.
    window->Controls().EQSpectrumCurve->SetMeasurement(ParseMeasurement(text).Data);
    window->editorHooks.chooseFile = [&](bool save, const QString&, const QString&) {
        EXPECT_FALSE(save);
        return std::optional(file);
    };
    std::vector<QString> warnings;
    window->editorHooks.showWarning = [&](const QString& warning, const QString&) {
        warnings.push_back(warning);
    };
    const auto before = TuneBytes(window->Model());
    const ChannelRecord third = window->Model().CurrentSetup().Channels[2];

    // From the EQ page curve's menu too; Cancel changes nothing and leaves no step.
    const std::size_t steps = window->Tools().History().UndoCount();
    int offered = 0;
    window->editorHooks.runDialog = [&](QDialog&) {
        ++offered;
        return int(QDialog::Rejected);
    };
    CSpectrumCtl* curve = window->Controls().EQSpectrumCurve;
    DialogHooks curveHooks;
    curveHooks.popupMenu = [](const std::vector<MenuItem>& items, QPoint) {
        return items.back().text == QStringLiteral("Auto EQ...") ? items.back().command : 0;
    };
    curve->SetHooks(curveHooks);
    curve->ShowContextMenu({});
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(TuneBytes(window->Model()), before);
    EXPECT_EQ(window->Tools().History().UndoCount(), steps);

    FitResult fit;
    window->editorHooks.runDialog = [&](QDialog& shown) {
        auto* dialog = dynamic_cast<AutoEqDlg*>(&shown);
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return int(QDialog::Rejected);
        EXPECT_EQ(dialog->MeasurementList()->count(), 1);
        EXPECT_TRUE(dialog->Fit().Ok) << dialog->Fit().Error;
        QTest::mouseClick(ButtonNamed(dialog, "Add..."), Qt::LeftButton);
        EXPECT_EQ(dialog->MeasurementList()->count(), 2);
        EXPECT_EQ(dialog->MeasurementList()->item(1)->text(), "door.txt");
        Choose(dialog->TargetBox(), int(TargetKind::Flat));
        Choose(dialog->ControlsBox(), int(FitControls::Points));
        fit = dialog->Fit();
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
        return dialog->result();
    };
    ChooseAutoEq();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(warnings.empty());
    ASSERT_TRUE(fit.Ok) << fit.Error;
    EXPECT_GT(fit.Before.RmsDb, 1.5);
    EXPECT_LT(fit.After.RmsDb, 0.3);

    const SetupRecord& setup = window->Model().CurrentSetup();
    for (std::size_t c : {0u, 1u}) {
        const ChannelRecord& ch = setup.Channels[c];
        EXPECT_EQ(ch.EQBypass, 0);
        for (std::size_t j = 0; j < ch.CustomEQ.size(); ++j) {
            EXPECT_FLOAT_EQ(ch.CustomEQ[j].Gain, static_cast<float>(fit.Eq.Points[j].GainDb));
            if (fit.Eq.Points[j].GainDb == 0.0) continue;
            EXPECT_FLOAT_EQ(ch.CustomEQ[j].Freq, static_cast<float>(fit.Eq.Points[j].Hz));
            EXPECT_FLOAT_EQ(ch.CustomEQ[j].Q, static_cast<float>(fit.Eq.Points[j].Q));
        }
        for (const auto& band : ch.EQBand) EXPECT_EQ(band.Gain, 0.0f);
    }
    const PeakingFilter& cut = fit.Eq.Points[DeepestPoint(fit.Eq.Points)];
    EXPECT_LE(cut.GainDb, -6.0);
    EXPECT_NEAR(std::log2(cut.Hz / 1000.0), 0.0, 1.0 / 6.0);
    for (std::size_t j = 0; j < third.CustomEQ.size(); ++j) {
        EXPECT_EQ(setup.Channels[2].CustomEQ[j].Gain, third.CustomEQ[j].Gain) << "not selected";
    }
    ExpectAmplifierEqualsWindow();

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(TuneBytes(window->Model()), before);
    ExpectAmplifierEqualsWindow(false);
}

// The dialog alone: a file it cannot read is refused, the options reach the fit, and a fit that
// cannot be made cannot be applied.
TEST(AutoEqDlgTest, RefusesBadFilesAndFitsAgainOnEachOption) {
    test::TempFolder folder("vantrel-autoeq");
    std::vector<std::filesystem::path> chosen = {folder.Put("notes.txt", "hello\n1 2 3 4 x\n"),
                                                 folder.Put("flat.txt", MeasurementText({}))};
    DialogHooks hooks;
    hooks.chooseFile = [&](bool, const QString&, const QString&) {
        std::optional<std::filesystem::path> next;
        if (!chosen.empty()) {
            next = chosen.front();
            chosen.erase(chosen.begin());
        }
        return next;
    };
    std::vector<QString> warnings;
    hooks.showWarning = [&](const QString& text, const QString&) { warnings.push_back(text); };
    Dialogs dialogs(nullptr, hooks);
    // The channel plays a 8 dB cut at 1 kHz: a flat measurement made through it is a speaker
    // with a 8 dB peak there.
    ChannelRecord channel;
    channel.EQBypass = 0;
    channel.CustomEQ[0] = EqPoint{};
    channel.CustomEQ[0].Freq = QuantizeEqFreq(1000.0);
    channel.CustomEQ[0].Gain = -8.0f;
    channel.CustomEQ[0].Q = QuantizeQ(2.0);
    channel.CustomEQ[0].Bypass = 0;
    AutoEqDlg dialog(channel, "CH 1", dialogs);
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled()) << "nothing measured yet";

    dialog.ChooseMeasurementFile();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].contains("notes.txt")) << warnings[0].toStdString();
    EXPECT_EQ(dialog.MeasurementList()->count(), 0);
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());

    dialog.ChooseMeasurementFile();
    ASSERT_EQ(dialog.MeasurementList()->count(), 1);
    Choose(dialog.TargetBox(), int(TargetKind::Flat));
    Choose(dialog.ControlsBox(), int(FitControls::Points));
    ASSERT_TRUE(dialog.Fit().Ok) << dialog.Fit().Error;
    EXPECT_LT(dialog.Fit().Before.RmsDb, 0.05) << "measured flat with a flat EQ";
    EXPECT_GT(dialog.Fit().Eq.Points[DeepestPoint(dialog.Fit().Eq.Points)].GainDb, -0.5);

    Choose(dialog.MeasuredWithBox(), 1);
    ASSERT_TRUE(dialog.Fit().Ok) << dialog.Fit().Error;
    EXPECT_GT(dialog.Fit().Before.RmsDb, 1.5) << "the current EQ is taken out";
    EXPECT_LT(dialog.Fit().After.RmsDb, 0.3);
    const PeakingFilter cut = dialog.Fit().Eq.Points[DeepestPoint(dialog.Fit().Eq.Points)];
    EXPECT_LE(cut.GainDb, -6.0);
    EXPECT_NEAR(std::log2(cut.Hz / 1000.0), 0.0, 1.0 / 6.0);
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
    EXPECT_TRUE(dialog.FiguresText().contains("After:")) << dialog.FiguresText().toStdString();

    dialog.LowBox()->setValue(300);
    dialog.HighBox()->setValue(3000);
    EXPECT_EQ(dialog.Fit().LowHz, 300.0);
    EXPECT_EQ(dialog.Fit().HighHz, 3000.0);
    dialog.HighBox()->setValue(300);
    EXPECT_FALSE(dialog.Fit().Ok);
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    EXPECT_TRUE(dialog.Plot()->Traces().empty());

    dialog.HighBox()->setValue(3000);
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());

    // A target file: none chosen leaves the target as it was; one read is aimed at.
    Choose(dialog.TargetBox(), int(TargetKind::File));
    EXPECT_EQ(dialog.TargetBox()->currentData().toInt(), int(TargetKind::Flat));
    chosen = {folder.Put("slope.txt", "# falling\n100 0\n1000 0\n10000 -6\n")};
    Choose(dialog.TargetBox(), int(TargetKind::File));
    EXPECT_EQ(dialog.TargetBox()->currentData().toInt(), int(TargetKind::File));
    ASSERT_TRUE(dialog.Fit().Ok) << dialog.Fit().Error;
    const Curve target = dialog.Fit().Target;
    EXPECT_NEAR(target.Db.front() - target.Db.back(), 6.0 * std::log10(3000.0 / 1000.0), 0.1);
    // Another file through the button; one that cannot be read keeps the one in use.
    chosen = {folder.Put("rising.txt", "100 0\n1000 0\n10000 6\n"),
              folder.Put("empty.txt", "# nothing\n")};
    QTest::mouseClick(dialog.TargetFileButton(), Qt::LeftButton);
    EXPECT_LT(dialog.Fit().Target.Db.front(), dialog.Fit().Target.Db.back());
    const std::size_t warned = warnings.size();
    QTest::mouseClick(dialog.TargetFileButton(), Qt::LeftButton);
    EXPECT_EQ(warnings.size(), warned + 1);
    EXPECT_LT(dialog.Fit().Target.Db.front(), dialog.Fit().Target.Db.back());

    // Unticking the only measurement leaves nothing to fit.
    dialog.MeasurementList()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
}

// A target drawn on the plot: started from the car curve, a point dragged, one added and one
// removed; saved as a target file it reads back as the same target.
TEST(AutoEqDlgTest, TargetDrawnOnThePlot) {
    test::TempFolder folder("vantrel-autoeq");
    std::optional<std::filesystem::path> next;
    DialogHooks hooks;
    hooks.chooseFile = [&](bool, const QString&, const QString&) { return next; };
    QStringList warnings;
    hooks.showWarning = [&](const QString& text, const QString&) { warnings << text; };
    Dialogs dialogs(nullptr, hooks);
    AutoEqDlg dialog(ChannelRecord{}, "CH 1", dialogs);
    ASSERT_TRUE(dialog.AddMeasurementFile(folder.Put("flat.txt", MeasurementText({}))));
    dialog.resize(1040, 560);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const Curve car = dialog.Fit().Target;

    QTest::mouseClick(dialog.EditTargetButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.DrawnTarget());
    AutoEqPlot* plot = dialog.Plot();
    ASSERT_EQ(plot->Handles().size(), 10u);
    // Drawn from the car curve, the target is the car curve at first.
    for (std::size_t i = 0; i < car.Size(); i += 24) {
        EXPECT_NEAR(dialog.Fit().Target.Db[i] - car.Db[i],
                    dialog.Fit().Target.Db[0] - car.Db[0], 0.6)
            << car.Hz[i];
    }
    EXPECT_FALSE(dialog.BassBox()->isEnabled()) << "the quick controls shape the car curve only";

    // The 1 kHz point dragged 6 dB up: the target rises there against 200 Hz.
    const auto rise = [&] {
        const Curve& t = dialog.Fit().Target;
        return *CurveDbAt(t, 1000.0) - *CurveDbAt(t, 200.0);
    };
    const double before = rise();
    const QPointF handle = plot->Handles()[5];
    ASSERT_EQ(handle.x(), 1000.0);
    const QPoint from = plot->PixelOf(handle).toPoint();
    const QPoint to = plot->PixelOf(QPointF(1000.0, handle.y() + 6.0)).toPoint();
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_NEAR(rise() - before, 6.0, 0.5);

    // A point added between 2 and 5 kHz, then removed again.
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier,
                       plot->PixelOf(QPointF(3000.0, plot->Handles()[6].y())).toPoint());
    ASSERT_EQ(plot->Handles().size(), 11u);
    EXPECT_NEAR(plot->Handles()[7].x(), 3000.0, 100.0);
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier,
                      plot->PixelOf(plot->Handles()[7]).toPoint());
    EXPECT_EQ(plot->Handles().size(), 10u);

    const Curve drawn = dialog.Fit().Target;
    next = folder / "house";
    QTest::mouseClick(dialog.SaveTargetButton(), Qt::LeftButton);
    const TargetFileResult saved = LoadTargetFile(folder / "house.txt");
    ASSERT_TRUE(saved.Target) << saved.Error;
    EXPECT_EQ(saved.Target->Size(), 10u);
    Choose(dialog.TargetBox(), int(TargetKind::Flat));
    next = folder / "house.txt";
    QTest::mouseClick(dialog.TargetFileButton(), Qt::LeftButton);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(dialog.TargetBox()->currentData().toInt(), int(TargetKind::File));
    for (std::size_t i = 0; i < drawn.Size(); ++i) {
        ASSERT_NEAR(dialog.Fit().Target.Db[i], drawn.Db[i], 0.01) << drawn.Hz[i];
    }
}

// The plot draws the three curves; with VANTREL_AUTOEQ_SCREENSHOT set the dialog is saved there
// as the README's picture.
// A measurement this tool took says how it was measured, and "Measured with" follows it: the EQ
// flat when the title says it was bypassed, else the EQ it heard, which is the one of the tune
// kept beside it when that is not the current one.
TEST(AutoEqDlgTest, AMeasurementOfThisToolSetsWhatItWasMeasuredWith) {
    test::TempFolder folder("vantrel-autoeq-ours");
    ChannelRecord channel;
    channel.CustomEQ[0] = {QuantizeEqFreq(1000.0), -8.0f, QuantizeQ(2.0), 0};
    ParameterModel earlier;
    InitSetups(earlier);
    earlier.Setups[0].Channels[0] = channel;
    earlier.Setups[0].Channels[0].CustomEQ[0].Gain = -3.0f;
    std::filesystem::create_directories(folder / "kept");
    ASSERT_TRUE(SavePresetFile(earlier, folder / "kept" / "measured-with.dat"));
    const std::string ours = "Vantrel measurement, channel 1, position pos1";
    const struct {
        std::filesystem::path file;
        std::string title;
        int with;  // 0 flat, 1 the current EQ, 2 the EQ it was measured with
    } cases[] = {
        {folder / "rew.txt", "REW", 0},
        {folder / "bypassed.txt", ours + ", EQ bypassed", 0},
        {folder / "active.txt", ours, 1},
        {folder / "kept" / "ch1-pos1.txt", ours, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        std::ofstream(c.file) << "* " << c.title << "\n" << MeasurementText({});
        const Dialogs dialogs(nullptr, DialogHooks{});
        AutoEqDlg dialog(channel, "CH 1", dialogs);
        ASSERT_TRUE(dialog.AddMeasurementFile(c.file));
        EXPECT_EQ(dialog.MeasuredWithBox()->currentData().toInt(), c.with);
        Choose(dialog.TargetBox(), int(TargetKind::Flat));
        ASSERT_TRUE(dialog.Fit().Ok) << dialog.Fit().Error;
        // Measured flat: the EQ taken out is what "before" shows (a little less, smoothed).
        const double cut = c.with == 1 ? 8.0 : c.with == 2 ? 3.0 : 0.0;
        EXPECT_NEAR(dialog.Fit().Before.MaxDb, cut, 1.5);
    }
}

TEST(AutoEqDlgTest, DrawsTheMeasuredTargetAndPredictedCurves) {
    test::TempFolder folder("vantrel-autoeq");
    // A door woofer and tweeter as a car gives them: resonances, a dip and a bass roll-off.
    const auto file = folder.Put("door-left.txt", MeasurementText({{180.0, 5.0, 3.0},
                                                                   {420.0, -4.0, 4.0},
                                                                   {1200.0, 6.0, 2.5},
                                                                   {2600.0, -5.0, 5.0},
                                                                   {5200.0, 4.0, 3.0},
                                                                   {9000.0, -3.0, 1.5}},
                                                                  45.0));
    DialogHooks hooks;
    Dialogs dialogs(nullptr, hooks);
    AutoEqDlg dialog(ChannelRecord{}, "CH 1, CH 2", dialogs);
    ASSERT_TRUE(dialog.AddMeasurementFile(file));
    ASSERT_TRUE(dialog.Fit().Ok) << dialog.Fit().Error;
    EXPECT_LT(dialog.Fit().After.RmsDb, dialog.Fit().Before.RmsDb);
    ASSERT_EQ(dialog.Plot()->Traces().size(), 3u);
    dialog.resize(1040, 560);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage plot = dialog.Plot()->grab().toImage();
    int predicted = 0;
    int target = 0;
    for (int y = 0; y < plot.height(); ++y) {
        for (int x = 0; x < plot.width(); ++x) {
            const QColor pixel = plot.pixelColor(x, y);
            predicted += pixel == QColor(255, 160, 0) ? 1 : 0;
            target += pixel == QColor(90, 200, 130) ? 1 : 0;
        }
    }
    EXPECT_GT(predicted, 100);
    EXPECT_GT(target, 40);
    if (const char* path = std::getenv("VANTREL_AUTOEQ_SCREENSHOT")) {
        EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(path)));
    }
}

}  // namespace
}  // namespace vantrel
