/*
 * Tests the window that shows an enlarged response curve with a row of six channel labels. The
 * fixture writes a 300 x 200 picture and a skin file into a temporary folder, points the picture
 * lookup at that folder, and builds the window hidden under a shown owner widget. Each test calls
 * SetSetup before ShowSpectrum, then drives the window through label clicks, activation changes,
 * close and hide, and checks which channel group it shows against the setup's GroupEQFlag. A label
 * click changes that view but never the flag. Two tests build the whole main window from the
 * build's data folder to check its zoom buttons.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <optional>
#include <tuple>

#include "support/TuneOwnerAccess.h"
#include "ui/app/VantrelDlg.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpStatic.h"
#include "ui/controls/PictureCache.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/CSpectrumDisplya.h"
#include "ui/skin/SkinReader.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {
namespace {

// Text colour expected on a label whose channel bit is clear in the shown group.
const QColor kGrey(180, 180, 180);
// One colour per channel, in channel order; the curve's channel pens and a shown label's text both
// use it.
const QColor kChannelColors[] = {{255, 96, 96}, {0, 255, 0},     {102, 153, 255},
                                 {0, 204, 255}, {220, 110, 255}, {204, 255, 0}};

// The spectrum window's sections: a 300 x 200 background, the curve, six labels in a row.
const char kSkin[] =
    "[SpBkg]\r\nFileName=PNGRes\\Sp.png\r\nLeft=30\r\nTop=40\r\n"
    "[ZoomSpectrumCurve]\r\nWidth=200\r\nHeight=100\r\nLeft=50\r\nTop=60\r\n"
    "ValLeft=20\r\nValTop=-30\r\nValRigth=20000\r\nValBottom=12\r\n"
    "[SpDispChStc0]\r\nWidth=30\r\nHeight=20\r\nLeft=10\r\nTop=10\r\n"
    "FontCollorR=1\r\nFontCollorG=2\r\nFontCollorB=3\r\n"
    "[SpDispChStc1]\r\nWidth=30\r\nHeight=20\r\nLeft=50\r\nTop=10\r\n"
    "[SpDispChStc2]\r\nWidth=30\r\nHeight=20\r\nLeft=90\r\nTop=10\r\n"
    "[SpDispChStc3]\r\nWidth=30\r\nHeight=20\r\nLeft=130\r\nTop=10\r\n"
    "[SpDispChStc4]\r\nWidth=30\r\nHeight=20\r\nLeft=170\r\nTop=10\r\n"
    "[SpDispChStc5]\r\nWidth=30\r\nHeight=20\r\nLeft=210\r\nTop=10\r\n";

// Lets the offscreen platform map a shown top-level widget, without waiting on a clock.
void ExposeNow(QWidget& widget) {
    // Runs the pending show and expose events. A failed assertion here returns only from this
    // helper, not from the calling test.
    QCoreApplication::processEvents();
    ASSERT_TRUE(widget.windowHandle() && widget.windowHandle()->isExposed());
}

void ShowNow(QWidget& widget) {
    widget.show();
    ExposeNow(widget);
}

// Each test gets a fresh temporary data folder, a default SetupRecord and a new window. Nothing
// carries over between tests except the global picture folder, which TearDown clears.
class CSpectrumDisplyaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QDir root(m_dir.path());
        ASSERT_TRUE(root.mkpath("PNGRes"));
        // Its size becomes the window's size, and the resizing test scales from it.
        QImage picture(300, 200, QImage::Format_ARGB32);
        picture.fill(Qt::darkBlue);
        // A mark on the picture, clear of the curve and the labels, to see it scale.
        for (int y = 180; y < 190; ++y) {
            for (int x = 270; x < 280; ++x) picture.setPixelColor(x, y, Qt::yellow);
        }
        ASSERT_TRUE(picture.save(root.filePath("PNGRes/Sp.png")));
        QFile file(root.filePath("PNGRes/Res.Pic"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kSkin);
        file.close();
        // The window and its labels look up pictures here, so this must come before the window is
        // built.
        SetPictureFolder(m_dir.path());

        const SkinReader skin = SkinReader::LoadFromDataFolder(m_dir.path().toStdString());
        // The window's parent is the owner widget m_main, which the focus test activates to take
        // focus away from the window.
        window.emplace(skin, LoadSkinBackgrounds(skin).spectrum, &m_main);
        m_main.resize(100, 100);
        ShowNow(m_main);
    }

    void TearDown() override {
        // The window goes first, then the global picture folder is cleared so later tests don't
        // look in this temporary folder, which is removed with the fixture.
        window.reset();
        SetPictureFolder({});
    }

    // A click where the user would make it: through the window, onto what lies under the point.
    void ClickLabel(int n) {
        // Label geometry is in window coordinates; label 2, for example, at (90, 10, 30, 20) gives
        // the centre (104, 19).
        const QPoint centre = window->ChannelLabel(n)->geometry().center();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, centre);
    }

    // Bit n of group marks channel n as shown. For 0x05, labels 0 and 2 take their channel colour
    // and the rest are grey.
    void ExpectLabelColours(std::uint8_t group) {
        for (int n = 0; n < kChannelCount; ++n) {
            EXPECT_EQ(window->ChannelLabel(n)->TextColor(),
                      (group >> n) & 1 ? kChannelColors[n] : kGrey)
                << "label " << n << " for group " << int{group};
        }
    }

    // Declared first so the folder outlives everything built from it. The window comes last, so it
    // is destroyed before m_main and before the setup it points at.
    QTemporaryDir m_dir;
    SetupRecord setup;
    QWidget m_main;
    std::optional<CSpectrumDisplya> window;
};

TEST_F(CSpectrumDisplyaTest, BuildsHiddenFromItsSkinSections) {
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->windowTitle(), "Spectrum Display");
    EXPECT_EQ(window->size(), QSize(300, 200));

    CSpectrumCtl* curve = window->ZoomCurve();
    EXPECT_EQ(curve->Id(), 1772);
    EXPECT_EQ(curve->geometry(), QRect(50, 60, 200, 100));
    EXPECT_FLOAT_EQ(curve->MinFrequency(), 20.0f);
    EXPECT_FLOAT_EQ(curve->MinGain(), -30.0f);
    EXPECT_FLOAT_EQ(curve->MaxFrequency(), 20000.0f);
    EXPECT_FLOAT_EQ(curve->MaxGain(), 12.0f);
    EXPECT_FALSE(curve->IsEditable());
    EXPECT_TRUE(curve->isHidden());
    for (int n = 0; n < kChannelCount; ++n) {
        EXPECT_EQ(curve->ChannelColor(n), kChannelColors[n]);
        const CTpStatic* label = window->ChannelLabel(n);
        EXPECT_EQ(label->Id(), 1773 + n);
        EXPECT_EQ(label->Text(), QString("CH%1").arg(n + 1));
        EXPECT_EQ(label->geometry(), QRect(10 + 40 * n, 10, 30, 20));
    }
    // The skin's FontCollor keys colour only label 0, and this holds before any setup is given.
    EXPECT_EQ(window->ChannelLabel(0)->TextColor(), QColor(1, 2, 3));

    // SetSetup must precede ShowSpectrum; the 6 is the channel count the labels are checked
    // against.
    window->SetSetup(&setup, 6);
    window->ShowSpectrum();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(curve->isVisible());
    // The picture starts at the window's top left corner, so (5, 5) lies on its dark blue ground.
    EXPECT_EQ(window->grab().toImage().pixelColor(5, 5), QColor(Qt::darkBlue));

    // Without a skin the window is empty, yet everything in it exists and works.
    CSpectrumDisplya bare(SkinReader{}, SkinBackground{}, nullptr);
    EXPECT_EQ(bare.size(), QSize(0, 0));
    bare.SetSetup(&setup, 6);
    bare.ShowSpectrum();
    bare.grab();
    // 1774 is label 1's id (1773 + 1), so this acts as a click on it and shows channel 1 alone,
    // 0x02.
    bare.OnControlMessage({WM_COMMAND, 1774, 1774, 0, {}});
    EXPECT_EQ(bare.ShownGroup(), 0x02);
    bare.close();
    // Closing goes back to the setup's own group, which the command left unchanged.
    EXPECT_EQ(bare.ShownGroup(), 0x01);
    EXPECT_EQ(setup.GroupEQFlag, 0x01);
}

TEST_F(CSpectrumDisplyaTest, LabelClickShowsOneChannelAloneUntilClosed) {
    struct Case {
        int channels;
        int label;
        std::uint8_t group;  // after the click
    };
    // The third case clicks label 4 when there are only four channels (0 to 3), so the group stays
    // 0x03.
    const Case cases[] = {
        {6, 2, 0x04}, {4, 3, 0x08}, {4, 4, 0x03},  // past the amplifier's channels: nothing
    };
    for (const Case& c : cases) {
        // Reset on every pass, because each case closes the window and the next one opens it anew.
        setup.GroupEQFlag = 0x03;
        window->SetSetup(&setup, c.channels);
        window->ShowSpectrum();
        // The click goes through the platform window, so that window must be mapped first.
        ExposeNow(*window);
        ClickLabel(c.label);
        EXPECT_EQ(window->ShownGroup(), c.group) << c.label;
        EXPECT_EQ(setup.GroupEQFlag, 0x03) << "the label chooses a view, not the EQ group";
        ExpectLabelColours(c.group);

        window->close();
        EXPECT_TRUE(window->isHidden());
        EXPECT_EQ(window->ShownGroup(), 0x03) << c.label;
        ExpectLabelColours(0x03);
    }
}

TEST_F(CSpectrumDisplyaTest, FocusLossGivesTheGroupBackAndFocusFromTheMainWindowTakesItAnew) {
    setup.GroupEQFlag = 0x03;
    window->SetSetup(&setup, 6);
    window->ShowSpectrum();
    QCoreApplication::processEvents();
    // Activating the owner first and then the window makes the window take focus coming from the
    // main window.
    QApplication::setActiveWindow(&m_main);
    QApplication::setActiveWindow(&*window);

    ClickLabel(2);
    EXPECT_EQ(window->ShownGroup(), 0x04);
    // Losing focus to the main window undoes the one-channel view, as closing does.
    QApplication::setActiveWindow(&m_main);
    EXPECT_EQ(window->ShownGroup(), 0x03);
    ExpectLabelColours(0x03);

    // The main window changes the group; coming back from it, that is the one shown.
    setup.GroupEQFlag = 0x01;
    // On taking focus again, the group is read afresh from the setup: 0x01, not the earlier 0x03.
    QApplication::setActiveWindow(&*window);
    EXPECT_EQ(window->ShownGroup(), 0x01);
    ClickLabel(3);
    EXPECT_EQ(window->ShownGroup(), 0x08);
    // Hiding restores the group just as closing does.
    window->hide();
    EXPECT_EQ(window->ShownGroup(), 0x01);

    // A group changed meanwhile (a preset loaded) is what shows afterwards.
    window->ShowSpectrum();
    setup.GroupEQFlag = 0x30;
    window->close();
    // On close, the window takes whatever the setup holds at that moment, not what it held when
    // shown.
    EXPECT_EQ(window->ShownGroup(), 0x30);
    EXPECT_EQ(setup.GroupEQFlag, 0x30);
}

TEST_F(CSpectrumDisplyaTest, ShowingAgainMakesNoNewControls) {
    window->SetSetup(&setup, 6);
    window->ShowSpectrum();
    // Counts taken after the first show, so the controls built by then form the baseline.
    const auto children = window->findChildren<QWidget*>().size();
    const auto windows = QApplication::topLevelWidgets().size();
    CSpectrumCtl* curve = window->ZoomCurve();
    for (int i = 0; i < 3; ++i) {
        window->close();
        EXPECT_TRUE(window->isHidden());
        window->ShowSpectrum();
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(window->findChildren<QWidget*>().size(), children);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(window->ZoomCurve(), curve);
}

// The main window of the build's data folder: its zoom buttons open the window on the current
// setup, and closing the main window takes it away.
TEST(SpectrumWindowInMainWindowTest, ZoomButtonsShowTheCurrentSetup) {
    VantrelDlg main(std::filesystem::path(VANTREL_BUILD_DATA_DIR));
    ASSERT_NE(main.SpectrumWindow(), nullptr);
    EXPECT_TRUE(main.SpectrumWindow()->isHidden());
    ShowNow(main);

    // Gives write access to the main window's model, to choose setup 2 and set its group to
    // channels 0 and 2 (0x05).
    ParameterModel& model = test::TuneOwnerAccess::Model(main.Tune());
    model.CurrentSetupIndex = 2;
    model.Setups[2].GroupEQFlag = 0x05;
    QTest::mouseClick(main.Controls().ZoomBtn, Qt::LeftButton);
    CSpectrumDisplya* spectrum = main.SpectrumWindow();
    EXPECT_TRUE(spectrum->isVisible());
    EXPECT_EQ(spectrum->Setup(), &main.Model().Setups[2]);
    // The enlarged curve draws as many channels as the model's effective count, not the six
    // labels.
    EXPECT_EQ(spectrum->ZoomCurve()->ChannelCount(), EffectiveChannelCount(main.Model()));
    EXPECT_EQ(spectrum->ChannelLabel(2)->TextColor(), kChannelColors[2]);
    EXPECT_EQ(spectrum->ChannelLabel(1)->TextColor(), kGrey);

    spectrum->close();
    main.ShowEqPage();
    EXPECT_EQ(main.Controls().EQSpectrumCurve->Setup(), &main.Model().Setups[2]);
    // A command message, with no mouse click, opens the window again from the EQ page.
    main.OnControlMessage({WM_COMMAND, 1729, 1729, 0, {}});
    EXPECT_TRUE(spectrum->isVisible());

    // Closing the main window destroys the spectrum window, and the accessor then returns null.
    main.close();
    EXPECT_EQ(main.SpectrumWindow(), nullptr);
    SetPictureFolder({});
}

// Each zoom button enlarges the curve of its page, as that curve is shown.
TEST(SpectrumWindowInMainWindowTest, ZoomButtonsEnlargeTheirPagesCurve) {
    VantrelDlg main(std::filesystem::path(VANTREL_BUILD_DATA_DIR));
    ShowNow(main);
    const SkinControls& k = main.Controls();
    // Each menu command toggles a setting, so the main page's curve becomes exact and the EQ curve
    // gains the pair sum.
    k.SpectrumCurve->RunMenuCommand(CSpectrumCtl::kMenuExact);
    k.EQSpectrumCurve->RunMenuCommand(CSpectrumCtl::kMenuPairSum);

    QTest::mouseClick(k.ZoomBtn, Qt::LeftButton);
    CSpectrumDisplya* spectrum = main.SpectrumWindow();
    EXPECT_EQ(spectrum->Source(), k.SpectrumCurve);
    EXPECT_EQ(spectrum->ZoomCurve()->Mode(), CurveMode::Exact);
    EXPECT_FALSE(spectrum->ZoomCurve()->ShowsPairSum());

    spectrum->close();
    main.ShowEqPage();
    QTest::mouseClick(k.EQZoomBtn, Qt::LeftButton);
    EXPECT_EQ(spectrum->Source(), k.EQSpectrumCurve);
    EXPECT_EQ(spectrum->ZoomCurve()->Mode(), CurveMode::Classic);
    EXPECT_TRUE(spectrum->ZoomCurve()->ShowsPairSum());
    // The zoom curve hands a view change back to the curve it enlarges, here the EQ curve.
    spectrum->ZoomCurve()->RunMenuCommand(CSpectrumCtl::kMenuExact);
    EXPECT_EQ(k.EQSpectrumCurve->Mode(), CurveMode::Exact);
    EXPECT_EQ(k.SpectrumCurve->Mode(), CurveMode::Exact) << "untouched";

    main.close();
    SetPictureFolder({});
}

TEST_F(CSpectrumDisplyaTest, ResizingScalesThePictureWithTheCurveAndLabelsOnIt) {
    window->SetSetup(&setup, 6);
    window->ShowSpectrum();
    ExposeNow(*window);
    // The window can be resized, unlike a fixed-size skin window.
    EXPECT_LT(window->minimumSize().width(), window->maximumSize().width()) << "resizable";

    window->resize(600, 400);
    QCoreApplication::processEvents();
    CSpectrumCtl* curve = window->ZoomCurve();
    // Skin geometry scales by the window's size over the picture's size, here 2 on each axis: the
    // curve's (50, 60, 200, 100) becomes (100, 120, 400, 200).
    EXPECT_EQ(curve->geometry(), QRect(100, 120, 400, 200));
    EXPECT_EQ(window->ChannelLabel(1)->geometry(), QRect(100, 20, 60, 40));
    // The plot's edges stay where the picture's grid has them.
    EXPECT_EQ(curve->ColumnOf(curve->MaxFrequency()), 400);
    EXPECT_EQ(curve->RowOf(curve->MinGain()), 200);
    const QImage shown = window->grab().toImage();
    // The mark at (270..279, 180..189) doubles to (540..559, 360..379). At 600 x 400, the old spot
    // (275, 185) shows the ground.
    EXPECT_EQ(shown.pixelColor(550, 370), QColor(Qt::yellow)) << "the mark moved with the scale";
    EXPECT_EQ(shown.pixelColor(275, 185), QColor(Qt::darkBlue));

    // Back to the picture's size, everything is where the skin says; it never gets smaller than
    // half of it.
    window->resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(curve->geometry(), QRect(50, 60, 200, 100));
    EXPECT_EQ(window->grab().toImage().pixelColor(275, 185), QColor(Qt::yellow));
    window->resize(20, 20);
    // No event processing is needed: the minimum size, half of the picture's, applies at once.
    EXPECT_EQ(window->size(), QSize(150, 100));
}

TEST_F(CSpectrumDisplyaTest, TheZoomCurveShowsItsSourcesViewAndKeepsInStep) {
    // Two free curves on the owner widget stand in for the main page's curve (exact, with a
    // measurement) and the EQ page's curve (pair sum on).
    CSpectrumCtl main(&m_main, 1770);
    CSpectrumCtl eq(&m_main, 1771);
    Measurement measured;
    measured.Points = {{100, 80, {}}, {1000, 83, {}}, {10000, 80, {}}};
    main.SetCurveMode(CurveMode::Exact);
    main.SetMeasurement(measured);
    eq.SetShowPairSum(true);
    CSpectrumCtl* zoom = window->ZoomCurve();
    // A menu entry as the user picks it.
    const auto pick = [](CSpectrumCtl& curve, int command) {
        DialogHooks hooks;
        hooks.popupMenu = [command](const std::vector<MenuItem>&, QPoint) { return command; };
        curve.SetHooks(hooks);
        curve.ShowContextMenu({});
    };
    // A curve's view as (exact mode, pair sum shown, measurement present).
    const auto view = [](const CSpectrumCtl& curve) {
        return std::tuple(curve.Mode() == CurveMode::Exact, curve.ShowsPairSum(),
                          curve.CurrentMeasurement().has_value());
    };

    // Enlarging copies the source's view onto the zoom curve and keeps the two linked until
    // another source is chosen.
    window->Enlarge(&main);
    EXPECT_EQ(view(*zoom), std::tuple(true, false, true)) << "opens as the main curve";
    pick(*zoom, CSpectrumCtl::kMenuPairSum);
    EXPECT_EQ(view(main), std::tuple(true, true, true)) << "a change in the window goes back";
    pick(main, CSpectrumCtl::kMenuClearMeasurement);
    pick(main, CSpectrumCtl::kMenuExact);
    EXPECT_EQ(view(*zoom), std::tuple(false, true, false)) << "and a change on the curve comes";

    window->Enlarge(&eq);
    EXPECT_EQ(view(*zoom), std::tuple(false, true, false));
    pick(*zoom, CSpectrumCtl::kMenuExact);
    EXPECT_EQ(view(eq), std::tuple(true, true, false));
    // This toggles main's pair sum off. Main is no longer the source, so the zoom curve keeps its
    // own view.
    pick(main, CSpectrumCtl::kMenuPairSum);
    EXPECT_EQ(view(*zoom), std::tuple(true, true, false)) << "the curve no longer enlarged";
    EXPECT_EQ(view(main), std::tuple(false, false, false));
    // Unlinks the zoom curve before the local curves main and eq are destroyed at the end of the
    // test.
    window->Enlarge(nullptr);
}

TEST_F(CSpectrumDisplyaTest, TheZoomCurveOffersTheExactResponseToo) {
    window->SetSetup(&setup, 6);
    window->ShowSpectrum();
    CSpectrumCtl* curve = window->ZoomCurve();
    std::vector<QString> offered;
    DialogHooks hooks;
    // Records the menu texts as offered and answers with the exact-response entry.
    hooks.popupMenu = [&](const std::vector<MenuItem>& items, QPoint) {
        for (const MenuItem& item : items) offered.push_back(item.text);
        return int{CSpectrumCtl::kMenuExact};
    };
    curve->SetHooks(hooks);
    // A real context menu event, so the menu is built by the curve's own event handling rather
    // than by a direct call.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            curve->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(curve, &event);
    EXPECT_EQ(curve->Mode(), CurveMode::Exact);
    EXPECT_EQ(offered,
              (std::vector<QString>{"Exact response", "Show pair sum", "Load measurement...",
                                    "Clear measurement", "Measurement views..."}));
    // Drawn with six channels, two of which the image has no place for.
    EXPECT_FALSE(curve->grab().isNull());
}

}  // namespace
}  // namespace vantrel
