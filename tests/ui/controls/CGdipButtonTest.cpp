/*
 * Exercises CGdipButton, a picture button that reports to its ControlHost, through synthetic
 * mouse, key and enter events and by reading pixels from widget grabs. Each test builds a button
 * over two solid pictures, the standard and the alternate, saved to a temporary picture folder.
 * The button's Composition, one of its picture and tone looks, is checked both through
 * CurrentComposition and through the colour actually painted. Toggle and check state, hover, the
 * button's own disabled flag and Qt's enabled state together choose that look. Repeat timing, the
 * right-click message and the tone cache in the picture loader are also covered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "ui/controls/CGdipButton.h"
#include "ui/controls/ControlHost.h"
#include "ui/controls/PictureCache.h"

namespace vantrel {
namespace {

using Composition = CGdipButton::Composition;

// Identifier given to the test button; every command it sends must carry it as both the message id
// and wParam.
constexpr int kId = 1536;
// Solid colours of the standard and alternate pictures; the toned colours below are derived from
// these two.
const QRgb kStd = qRgb(100, 50, 200);
const QRgb kAlt = qRgb(20, 200, 40);
// Colour matrices worked by hand: brighten 1.05 c + 0.05, dimmed grey 0.15 R + 0.295 G + 0.055 B,
// grey 0.3 R + 0.59 G + 0.11 B.
const QRgb kStdBright = qRgb(118, 65, 223);
// 0.15 × 100 + 0.295 × 50 + 0.055 × 200 = 40.75, rounded to 41 in each channel.
const QRgb kStdDimmed = qRgb(41, 41, 41);
// Green traced through the brighten rule, with the 0.05 offset taken as 0.05 × 255 = 12.75: 1.05 ×
// 200 + 12.75 = 222.75, rounded to 223.
const QRgb kAltBright = qRgb(34, 223, 55);
// 0.3 × 20 + 0.59 × 200 + 0.11 × 40 = 128.4, rounded to 128.
const QRgb kAltGrey = qRgb(128, 128, 128);

// Records each message in arrival order and, if set, calls onMessage while the message is still
// being handled, so a test can read the button's state at the moment it notifies.
class TestHost : public QWidget, public ControlHost {
public:
    void OnControlMessage(const ControlMessage& message) override {
        messages.push_back(message);
        if (onMessage) onMessage(message);
    }
    std::vector<ControlMessage> messages;
    std::function<void(const ControlMessage&)> onMessage;
};

// SetUp shows the host with one button already loaded, so each test starts from a visible,
// unchecked, unhovered push button.
class CGdipButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("pics"));
        SavePicture("pics/std.png", QColor(kStd));
        SavePicture("pics/alt.png", QColor(kAlt));
        SetPictureFolder(m_dir.path());
        // A fixed host position makes the button's screen origin predictable, which the
        // right-click test relies on.
        m_host.setGeometry(90, 180, 200, 100);
        m_button = MakeButton();
        m_host.show();
    }

    // Clears the folder so a later test cannot resolve pictures against this fixture's removed
    // temporary directory.
    void TearDown() override { SetPictureFolder({}); }

    void SavePicture(const QString& name, const QColor& color) {
        // Same 16 × 12 size as the button geometry, so the picture fills the button and any inner
        // pixel shows its colour.
        QImage picture(16, 12, QImage::Format_ARGB32);
        picture.fill(color);
        ASSERT_TRUE(picture.save(QDir(m_dir.path()).filePath(name)));
    }

    CGdipButton* MakeButton() {
        auto* button = new CGdipButton(&m_host, kId);
        button->setGeometry(10, 20, 16, 12);
        // Paths as the skin file writes them.
        button->LoadStdImage("pics\\std.png");
        button->LoadAltImage("pics\\alt.png");
        button->show();
        return button;
    }

    // The pictures are solid, so a single inner pixel of the rendered grab tells which picture and
    // which tone were painted.
    QRgb Shown(CGdipButton* button) const { return button->grab().toImage().pixel(3, 3); }
    QRgb Shown() const { return Shown(m_button); }

    // No real cursor exists under test, so hover is produced by sending the enter event straight
    // to the button.
    void Hover() {
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), m_button->mapToGlobal(QPointF(3, 3)));
        QApplication::sendEvent(m_button, &enter);
    }

    // A move with no buttons held; the button uses it to regain its hover look after a release.
    void MoveWithoutButtons() {
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), m_button->mapToGlobal(QPointF(4, 4)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_button, &move);
    }

    // Counts only WM_COMMAND messages and checks on the way that each one names this button.
    int Commands() const {
        int count = 0;
        for (const ControlMessage& message : m_host.messages) {
            if (message.message == WM_COMMAND) {
                EXPECT_EQ(message.id, kId);
                EXPECT_EQ(message.wParam, kId);
                ++count;
            }
        }
        return count;
    }

    static constexpr QPoint kInside{5, 5};
    // Lies outside the 16 × 12 button, so a release there counts as letting go off the button.
    static constexpr QPoint kOutside{60, 60};

    QTemporaryDir m_dir;
    TestHost m_host;
    CGdipButton* m_button = nullptr;
};

// A command comes only on a release over the button; a press alone just shows the alternate
// picture as the pushed look.
TEST_F(CGdipButtonTest, ClickReportsCommandOnlyWhenReleasedOverTheButton) {
    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(Commands(), 0);
    EXPECT_EQ(m_button->CurrentComposition(), Composition::Alternate);  // the pushed look
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(Commands(), 1);
    EXPECT_EQ(m_button->GetCheck(), 0);  // a push button keeps its state

    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    // Pressed inside but released outside: no second command.
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kOutside);
    EXPECT_EQ(Commands(), 1);

    m_button->setFocus();
    // Space on the focused button gives the same command as a click.
    QTest::keyClick(m_button, Qt::Key_Space);
    EXPECT_EQ(Commands(), 2);
}

// With toggling on, the check flips at the press, so the command sent at the release already sees
// the new state.
TEST_F(CGdipButtonTest, ToggleFlipsOnPressAndTheCommandSeesTheNewState) {
    m_button->SetToggle(true);
    std::vector<int> checkAtCommand;
    // Captures the check value at the moment each command is handled, not after the event
    // finishes.
    m_host.onMessage = [&](const ControlMessage&) {
        checkAtCommand.push_back(m_button->GetCheck());
    };

    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(m_button->GetCheck(), 1);
    EXPECT_TRUE(checkAtCommand.empty());
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(checkAtCommand, std::vector<int>{1});
    EXPECT_EQ(m_button->CurrentComposition(), Composition::Alternate);
    EXPECT_EQ(Shown(), kAlt);

    // A second full click unchecks the button and shows the standard picture again.
    QTest::mouseClick(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(checkAtCommand, (std::vector<int>{1, 0}));
    EXPECT_EQ(Shown(), kStd);

    // Let go off the button: no command, so the flip is given back.
    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(m_button->GetCheck(), 1);
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kOutside);
    EXPECT_EQ(m_button->GetCheck(), 0);
    EXPECT_EQ(checkAtCommand.size(), 2u);

    m_button->setFocus();
    QTest::keyClick(m_button, Qt::Key_Space);
    EXPECT_EQ(checkAtCommand, (std::vector<int>{1, 0, 1}));
}

// Traces a checked toggle: hovered it shows the bright alternate; pressing unchecks it but shows
// the plain alternate as the pushed look; releasing shows standard without hover until the next
// mouse move.
TEST_F(CGdipButtonTest, CheckedToggleHoveredPressedAndReleased) {
    m_button->SetToggle(true);
    m_button->SetCheck(1);
    Hover();
    EXPECT_EQ(m_button->CurrentComposition(), Composition::AlternateHover);
    EXPECT_EQ(Shown(), kAltBright);

    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(m_button->CurrentComposition(), Composition::Alternate);
    EXPECT_EQ(Shown(), kAlt);
    EXPECT_EQ(m_button->GetCheck(), 0);

    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(m_button->CurrentComposition(), Composition::Standard);
    EXPECT_EQ(Shown(), kStd);

    MoveWithoutButtons();
    EXPECT_EQ(m_button->CurrentComposition(), Composition::StandardHover);
    EXPECT_EQ(Shown(), kStdBright);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_button, &leave);
    EXPECT_EQ(Shown(), kStd);
}

// Each row sets the check, hover, the button's own disabled flag and Qt's enabled state; either
// kind of disabling overrides hover and picks the grey tone of the picture matching the check.
TEST_F(CGdipButtonTest, LooksFollowCheckHoverAndDisabled) {
    struct Case {
        int check;
        bool hover;
        bool disabledFlag;
        bool qtDisabled;
        Composition composition;
        QRgb pixel;
    };
    const Case cases[] = {
        {0, false, false, false, Composition::Standard, kStd},
        {0, true, false, false, Composition::StandardHover, kStdBright},
        {1, false, false, false, Composition::Alternate, kAlt},
        {1, true, false, false, Composition::AlternateHover, kAltBright},
        {0, true, true, false, Composition::StandardGrey, kStdDimmed},
        {1, true, true, false, Composition::AlternateGrey, kAltGrey},
        {0, false, false, true, Composition::StandardGrey, kStdDimmed},
        {1, false, false, true, Composition::AlternateGrey, kAltGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "check " << c.check << " hover " << c.hover
                                        << " disabled " << c.disabledFlag << c.qtDisabled);
        // A fresh button per row keeps hover and check from leaking between rows.
        delete m_button;
        m_button = MakeButton();
        m_button->SetCheck(c.check);
        if (c.hover) Hover();
        m_button->SetDisabled(c.disabledFlag);
        m_button->setEnabled(!c.qtDisabled);
        EXPECT_EQ(m_button->CurrentComposition(), c.composition);
        EXPECT_EQ(Shown(), c.pixel);
    }
}

// With toggle and auto-repeat both on, a disabled button neither starts a repeat, holds, goes
// down, changes its check nor sends any message, for presses, double-clicks, right clicks or
// Space.
TEST_F(CGdipButtonTest, DisabledButtonIgnoresEveryPress) {
    m_button->SetToggle(true);
    m_button->SetAutoRepeat(true);
    m_button->SetDisabled(true);

    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_FALSE(m_button->IsRepeating());
    EXPECT_FALSE(m_button->IsHeld());
    EXPECT_FALSE(m_button->isDown());
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    QTest::mouseDClick(m_button, Qt::LeftButton, {}, kInside);
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    QTest::mouseClick(m_button, Qt::RightButton, {}, kInside);
    m_button->setFocus();
    QTest::keyClick(m_button, Qt::Key_Space);

    EXPECT_TRUE(m_host.messages.empty());
    EXPECT_EQ(m_button->GetCheck(), 0);
    EXPECT_EQ(m_button->CurrentComposition(), Composition::StandardGrey);
}

// The timer is found by its object name and OnRepeatTimer is called directly, so the test needs no
// wall-clock wait; each tick counts as one command.
TEST_F(CGdipButtonTest, AutoRepeatClicksWhileHeldAndStopsOnRelease) {
    m_button->SetAutoRepeat(true);
    auto* timer = m_button->findChild<QTimer*>("repeatTimer");
    ASSERT_NE(timer, nullptr);

    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 150);
    EXPECT_EQ(Commands(), 0);
    for (int i = 0; i < 3; ++i) m_button->OnRepeatTimer();
    EXPECT_EQ(Commands(), 3);
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_FALSE(timer->isActive());
    // Three timer ticks plus the release's own click make four.
    EXPECT_EQ(Commands(), 4);  // the release's own click

    // Released off the button: the repeat stops and no click follows.
    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    m_button->OnRepeatTimer();
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kOutside);
    EXPECT_FALSE(timer->isActive());
    // The one extra tick makes five; the release outside adds none.
    EXPECT_EQ(Commands(), 5);
}

// Stopping the repeat from inside the command handler must end both the repeat and the held state
// at once.
TEST_F(CGdipButtonTest, RepeatEndsWhenTheWindowStopsItOrDisablesTheButton) {
    m_button->SetAutoRepeat(true);
    m_host.onMessage = [&](const ControlMessage&) { m_button->StopAutoRepeat(); };
    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    m_button->OnRepeatTimer();
    EXPECT_FALSE(m_button->IsRepeating());
    EXPECT_FALSE(m_button->IsHeld());
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    m_host.onMessage = nullptr;

    // A disabled button ignores its release, so disabling mid-press must end the repeat itself.
    const int before = Commands();
    QTest::mousePress(m_button, Qt::LeftButton, {}, kInside);
    m_button->SetDisabled(true);
    EXPECT_FALSE(m_button->IsRepeating());
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(Commands(), before);
    EXPECT_FALSE(m_button->isDown());
}

// Toggle traced: the click checks and commands, the double-click acts as a second press and
// unchecks, its release commands again, giving two commands and check 0.
TEST_F(CGdipButtonTest, DoubleClickIsASecondPress) {
    m_button->SetToggle(true);
    // What the platform delivers for two quick clicks.
    QTest::mouseClick(m_button, Qt::LeftButton, {}, kInside);
    QTest::mouseDClick(m_button, Qt::LeftButton, {}, kInside);
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, kInside);
    EXPECT_EQ(Commands(), 2);
    EXPECT_EQ(m_button->GetCheck(), 0);
}

TEST_F(CGdipButtonTest, RightPressReportsTheScreenPoint) {
    // Host at (90, 180) plus button offset (10, 20) gives the screen origin (100, 200).
    ASSERT_EQ(m_button->mapToGlobal(QPoint(0, 0)), QPoint(100, 200));
    QPoint pointAtHandling;
    m_host.onMessage = [&](const ControlMessage& message) {
        // lParam is valid only while the message is handled.
        const auto* point = reinterpret_cast<const std::int32_t*>(message.lParam);
        pointAtHandling = QPoint(point[0], point[1]);
    };
    // Press at (3, 4) maps to screen (103, 204), which must be in both screenPoint and the point
    // lParam refers to.
    QTest::mousePress(m_button, Qt::RightButton, {}, QPoint(3, 4));
    ASSERT_EQ(m_host.messages.size(), 1u);
    const ControlMessage& message = m_host.messages[0];
    EXPECT_EQ(message.message, UM_BUTTON_RCLICK);
    EXPECT_EQ(message.id, kId);
    EXPECT_EQ(message.wParam, kId);
    EXPECT_EQ(message.screenPoint, QPoint(103, 204));
    EXPECT_EQ(pointAtHandling, QPoint(103, 204));

    QTest::mouseRelease(m_button, Qt::RightButton, {}, QPoint(3, 4));
    EXPECT_EQ(m_host.messages.size(), 1u);  // no click from the right button
}

// Loading a new standard picture replaces the old one at the next paint with no further call.
TEST_F(CGdipButtonTest, ReloadedPictureShowsAtTheNextPaint) {
    SavePicture("pics/std2.png", Qt::blue);
    EXPECT_TRUE(m_button->LoadStdImage("pics\\std2.png"));
    EXPECT_EQ(Shown(), qRgb(0, 0, 255));
}

TEST_F(CGdipButtonTest, MissingPicturesShowNothingAndNeverCrash) {
    // Host pixel away from every button, used as what an undrawn button shows.
    const QRgb background = m_host.grab().toImage().pixel(150, 90);

    auto* broken = new CGdipButton(&m_host, 7);
    broken->setGeometry(40, 20, 16, 12);
    broken->show();
    // A button given no pictures reports Composition::None and paints only the background.
    EXPECT_EQ(broken->CurrentComposition(), Composition::None);
    EXPECT_EQ(Shown(broken), background);
    EXPECT_FALSE(broken->LoadStdImage("pics\\missing.png"));
    EXPECT_FALSE(broken->LoadAltImage(""));
    // Despite both failed loads the button reports an alternate image, so a toggle click still
    // checks it and selects Alternate, though nothing is drawn.
    EXPECT_TRUE(broken->HasAltImage());  // still a working toggle
    broken->SetToggle(true);
    QTest::mouseClick(broken, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(broken->GetCheck(), 1);
    EXPECT_EQ(broken->CurrentComposition(), Composition::Alternate);
    EXPECT_EQ(Shown(broken), background);
}

// The brighten matrix works on unpremultiplied colour and keeps alpha: 1.05 × 200 + 12.75 =
// 222.75, 1.05 × 100 + 12.75 = 117.75, 1.05 × 50 + 12.75 = 65.25, which round to 223, 118 and 65,
// within 1 to allow for rounding.
TEST(PictureToneTest, MatrixWorksOnStraightColoursAndIsAppliedOncePerFile) {
    QImage translucent(1, 1, QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(200, 100, 50, 128));
    const QRgb bright = ApplyColorMatrix(translucent, BrightenMatrix())
                            .convertToFormat(QImage::Format_ARGB32)
                            .pixel(0, 0);
    EXPECT_EQ(qAlpha(bright), 128);
    EXPECT_NEAR(qRed(bright), 223, 1);
    EXPECT_NEAR(qGreen(bright), 118, 1);
    EXPECT_NEAR(qBlue(bright), 65, 1);

    QTemporaryDir dir;
    ASSERT_TRUE(translucent.save(QDir(dir.path()).filePath("p.png")));
    SetPictureFolder(dir.path());
    const QImage first = LoadPicture("p.png", PictureTone::Grey);
    // Equal cache keys show the same file and tone return the cached image, while another tone of
    // the same file is a separate image.
    EXPECT_EQ(LoadPicture("p.png", PictureTone::Grey).cacheKey(), first.cacheKey());
    EXPECT_NE(LoadPicture("p.png", PictureTone::DimmedGrey).cacheKey(), first.cacheKey());
    // A missing file gives a null image rather than failing.
    EXPECT_TRUE(LoadPicture("none.png", PictureTone::Bright).isNull());
    SetPictureFolder({});
}

}  // namespace
}  // namespace vantrel
