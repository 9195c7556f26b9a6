// The measurement window: every view drawn, zoom and pan by mouse and keys, the cursor's
// readout, the pictures and texts saved, and the ways in (the curve's menu, the auto EQ dialog).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>

#include "core/autoeq/Curve.h"
#include "core/model/TuneExchange.h"
#include "core/response/ExactResponse.h"
#include "core/response/Measurement.h"
#include "support/TempFolder.h"
#include "ui/app/AutoEqDlg.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/MeasurementPlot.h"
#include "ui/curves/MeasurementWindow.h"

namespace vantrel {
namespace {

constexpr double kPi = std::numbers::pi;

// A speaker 3 ms away: 80 dB with a minimum-phase dip at 1 kHz and a reflection 1.5 ms later,
// as text with its phase.
std::string SpeakerText(double reflection = 0.4) {
    const Biquad dip = PeakingSection(-12.0, 1000.0, 3.0);
    std::string text = "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (const double hz : LogFrequencyGrid(20.0, 20000.0, 96.0)) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / 48000.0);
        const std::complex<double> h =
            (dip.b0 + z1 * (dip.b1 + z1 * dip.b2)) / (1.0 + z1 * (dip.a1 + z1 * dip.a2)) *
            (1.0 + reflection * std::polar(1.0, -2.0 * kPi * hz * 0.0015)) *
            std::polar(1.0, -2.0 * kPi * hz * 0.003);
        text += DecimalText(hz, 3) + " " + DecimalText(80.0 + 20.0 * std::log10(std::abs(h)), 3) +
                " " + DecimalText(std::arg(h) * 180.0 / kPi, 2) + "\n";
    }
    return text;
}

class MeasurementWindowTest : public ::testing::Test {
protected:
    MeasurementWindowTest() {
        m_hooks.chooseFile = [this](bool, const QString&, const QString&) { return m_next; };
        m_hooks.showWarning = [this](const QString& text, const QString&) { m_warnings << text; };
        m_window = new MeasurementWindow(m_dialogs);
        m_window->resize(1000, 600);
    }
    ~MeasurementWindowTest() override { delete m_window; }

    test::TempFolder m_folder{"vantrel-views"};
    DialogHooks m_hooks;
    Dialogs m_dialogs{nullptr, m_hooks};
    std::optional<std::filesystem::path> m_next;
    QStringList m_warnings;
    MeasurementWindow* m_window = nullptr;
};

// Every view has something to draw for a measurement with a phase; a file without phase shows
// its magnitude and says why the rest stays empty.
TEST_F(MeasurementWindowTest, DrawsEveryView) {
    ASSERT_TRUE(m_window->OpenFile(m_folder.Put("speaker.txt", SpeakerText())));
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    std::vector<QImage> pictures;
    for (const ViewKind kind : kViewKinds) {
        SCOPED_TRACE(std::string(ViewKindName(kind)));
        m_window->SetView(kind);
        EXPECT_FALSE(NothingToDraw(m_window->Plot()->Scene()));
        pictures.push_back(m_window->Plot()->Picture());
        for (std::size_t i = 0; i + 1 < pictures.size(); ++i) EXPECT_NE(pictures[i], pictures.back());
    }
    // The fit's judgement of the dip is marked on the frequency views.
    m_window->SetView(ViewKind::Magnitude);
    const auto& dips = m_window->Plot()->Scene().Dips;
    ASSERT_FALSE(dips.empty());
    EXPECT_EQ(dips.front().Kind, DipKind::MinimumPhase);

    ASSERT_TRUE(m_window->OpenFile(m_folder.Put("level.txt", "Freq dB\n100 80\n1000 81\n10000 79\n")));
    EXPECT_TRUE(m_window->Status().contains("level.txt has no phase")) << m_window->Status().toStdString();
    m_window->List()->item(0)->setCheckState(Qt::Unchecked);
    m_window->SetView(ViewKind::Impulse);
    ASSERT_TRUE(NothingToDraw(m_window->Plot()->Scene()));
    EXPECT_TRUE(NothingToDraw(m_window->Plot()->Scene())->contains("needs the phase"));

    m_next = m_folder.Put("noise.txt", "not a measurement\n1 2 x\n");
    m_window->ChooseFile();
    ASSERT_EQ(m_warnings.size(), 1);
    EXPECT_TRUE(m_warnings[0].contains("noise.txt"));
}

// Keys and the mouse zoom and pan; the pointer reads the curves out.
TEST_F(MeasurementWindowTest, ZoomPanAndReadout) {
    ASSERT_TRUE(m_window->OpenFile(m_folder.Put("speaker.txt", SpeakerText(0.0))));
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    MeasurementPlot* plot = m_window->Plot();
    const PlotAxes all = plot->Axes();
    const auto octaves = [&] { return std::log2(plot->Axes().XHigh / plot->Axes().XLow); };
    const double span = octaves();

    QTest::keyClick(plot, Qt::Key_Plus);
    EXPECT_NEAR(octaves(), span / 1.25, 1e-9);
    const double low = plot->Axes().XLow;
    QTest::keyClick(plot, Qt::Key_Right);
    EXPECT_GT(plot->Axes().XLow, low);
    QTest::keyClick(plot, Qt::Key_PageUp);
    EXPECT_LT(plot->Axes().YHigh - plot->Axes().YLow, all.YHigh - all.YLow);
    QTest::keyClick(plot, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(plot->Axes().XLow, all.XLow);
    EXPECT_DOUBLE_EQ(plot->Axes().YHigh, all.YHigh);

    // The wheel keeps the frequency under the pointer where it is.
    const QRectF data = DataRect(PanelRects(plot->Scene(), QRectF(plot->rect())).front(),
                                 plot->fontMetrics());
    const QPointF at(data.left() + data.width() * 0.3, data.center().y());
    const double before = PixelToX(plot->Axes(), ViewKind::Magnitude, data, at.x());
    QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_NEAR(octaves(), span / (1.25 * 1.25), 1e-9);
    EXPECT_NEAR(PixelToX(plot->Axes(), ViewKind::Magnitude, data, at.x()), before, before * 1e-9);
    // A drag moves the picture with the pointer.
    const double dragged = plot->Axes().XLow;
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::mouseMove(plot, (at + QPointF(100, 0)).toPoint());
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, (at + QPointF(100, 0)).toPoint());
    EXPECT_LT(plot->Axes().XLow, dragged);
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    EXPECT_DOUBLE_EQ(plot->Axes().XLow, all.XLow);

    // At 100 Hz the speaker is at 80 dB (smoothing changes nothing there).
    const QPointF hundred(XToPixel(plot->Axes(), ViewKind::Magnitude, data, 100.0), data.center().y());
    QTest::mouseMove(plot, hundred.toPoint());
    ASSERT_TRUE(plot->Cursor());
    const QString readout = plot->ReadoutAt(hundred);
    const qsizetype value = readout.indexOf("speaker.txt: ");
    ASSERT_GE(value, 0) << readout.toStdString();
    EXPECT_NEAR(readout.mid(value + 13).section(' ', 0, 0).toDouble(), 80.0, 0.05)
        << readout.toStdString();
    EXPECT_TRUE(readout.startsWith("100 Hz") || readout.startsWith("99.")) << readout.toStdString();
}

// Pictures and texts of the views are saved; the waterfall has no text form.
TEST_F(MeasurementWindowTest, SavesPicturesAndText) {
    ASSERT_TRUE(m_window->OpenFile(m_folder.Put("speaker.txt", SpeakerText())));
    m_window->SetView(ViewKind::Phase);
    m_next = m_folder / "phase";
    m_window->ExportText();
    const MeasurementResult read = LoadMeasurement(m_folder / "phase.txt");
    ASSERT_TRUE(read.Data) << read.Error;
    EXPECT_TRUE(read.Data->Points.front().PhaseDeg.has_value());
    m_next = m_folder / "phase-view";
    m_window->ExportPicture();
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString((m_folder / "phase-view.png").string())));
    EXPECT_EQ(picture.size(), m_window->Plot()->size());

    m_window->SetView(ViewKind::Waterfall);
    EXPECT_FALSE(m_window->TextButton()->isEnabled());
    EXPECT_FALSE(m_window->SaveText(m_folder / "waterfall.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "waterfall.txt"));
}

// The curve's menu opens the window on its measurement.
TEST_F(MeasurementWindowTest, OpensFromTheCurveMenu) {
    CSpectrumCtl curve(nullptr, 1);
    ASSERT_TRUE(curve.LoadMeasurementFile(
        QString::fromStdString(m_folder.Put("door.txt", SpeakerText()).string())));
    curve.RunMenuCommand(CSpectrumCtl::kMenuMeasurementViews);
    MeasurementWindow* window = curve.Views();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->List()->count(), 1);
    EXPECT_EQ(window->List()->item(0)->text(), "door.txt");
    EXPECT_TRUE(window->isVisible());
}

// From the auto EQ dialog: the measurements before and after the EQ found, side by side, with the
// dips the fit judged; with VANTREL_VIEWS_SCREENSHOT set the window is saved there.
TEST_F(MeasurementWindowTest, OpensFromTheAutoEqDialog) {
    AutoEqDlg dialog(ChannelRecord{}, "CH 1", m_dialogs);
    ASSERT_TRUE(dialog.AddMeasurementFile(m_folder.Put("pos1.txt", SpeakerText())));
    ASSERT_TRUE(dialog.AddMeasurementFile(m_folder.Put("pos2.txt", SpeakerText(0.3))));
    ASSERT_TRUE(dialog.Fit().Ok);
    MeasurementWindow* window = dialog.OpenViews();
    ASSERT_NE(window, nullptr);
    const PlotScene& scene = window->Plot()->Scene();
    ASSERT_EQ(scene.Panels.size(), 2u);
    EXPECT_EQ(scene.Panels[0].Traces.size(), 2u);
    EXPECT_EQ(scene.Panels[1].Title, "After");
    EXPECT_EQ(scene.Dips.size(), dialog.Fit().Dips.size());
    // After the EQ the dip at 1 kHz is filled: the level there comes up.
    const auto at = [](const PlotTrace& trace, double hz) {
        std::size_t best = 0;
        for (std::size_t i = 0; i < trace.Line.X.size(); ++i) {
            if (std::abs(trace.Line.X[i] - hz) < std::abs(trace.Line.X[best] - hz)) best = i;
        }
        return trace.Line.Y[best];
    };
    EXPECT_GT(at(scene.Panels[1].Traces[0], 1000.0), at(scene.Panels[0].Traces[0], 1000.0) + 2.0);
    window->SideBySideBox()->setChecked(false);
    EXPECT_EQ(window->Plot()->Scene().Panels.size(), 1u);
    if (const char* path = std::getenv("VANTREL_VIEWS_SCREENSHOT")) {
        window->SideBySideBox()->setChecked(true);
        window->SetView(ViewKind::Magnitude);
        window->resize(1400, 620);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(path)));
    }
}

}  // namespace
}  // namespace vantrel
