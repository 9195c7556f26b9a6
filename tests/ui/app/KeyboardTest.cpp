// After a typed value the window's keys work again: the box gives the keyboard back on Enter and
// on Escape, and a click on the background takes it too.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "support/LiveWindowFixture.h"
#include "ui/app/TuneTools.h"
#include "ui/controls/CGdipButton.h"

namespace vantrel {
namespace {

class KeyboardTest : public test::LiveWindowTest {
protected:
    // A key as the user presses it: to whatever has the keyboard in the window.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
    }
};

TEST_F(KeyboardTest, AfterEnterUndoAndABWorkAndTypeNothing) {
    Connect();
    const SkinControls& k = window->Controls();
    const float before = window->Model().CurrentSetup().Channels[1].Trim;
    TypeInto(k.TrimEdt[1], "-3");
    ASSERT_EQ(window->Model().CurrentSetup().Channels[1].Trim, 3.0f);
    EXPECT_FALSE(k.TrimEdt[1]->hasFocus());

    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->Model().CurrentSetup().Channels[1].Trim, before) << "Ctrl+Z undid the edit";
    ASSERT_TRUE(Settle());
    // Stored and edits now agree on channel 2; an edit makes A/B worth hearing.
    TypeInto(k.TrimEdt[1], "-6");
    Press(Qt::Key_B);
    EXPECT_TRUE(window->Tools().ComparingStored());
    EXPECT_EQ(window->CompareButton()->text(), "B: STORED");
    EXPECT_EQ(k.TrimEdt[1]->Text(), "-6.0 dB") << "B typed nothing into the box";
    Press(Qt::Key_B);
    EXPECT_FALSE(window->Tools().ComparingStored());

    // Escape drops what was typed and gives the keyboard back as well.
    ClickOn(k.TrimEdt[2]);
    QTest::keyClicks(k.TrimEdt[2], "12");
    QTest::keyClick(k.TrimEdt[2], Qt::Key_Escape);
    EXPECT_EQ(k.TrimEdt[2]->Text(), "0.0 dB");
    EXPECT_FALSE(k.TrimEdt[2]->hasFocus());
    EXPECT_EQ(window->Model().CurrentSetup().Channels[2].Trim, 0.0f);
}

// Picking the channel a strip edits is no step: Ctrl+Z after an edit and two picks takes back
// the edit.
TEST_F(KeyboardTest, CtrlZAfterPickingChannelsUndoesTheEdit) {
    Connect();
    const SkinControls& k = window->Controls();
    TypeInto(k.TrimEdt[0], "-4");
    ClickOn(k.GroupCtlBtn[1]);
    ClickOn(k.GroupCtlBtn[0]);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->Model().CurrentSetup().Channels[0].Trim, 0.0f);
    EXPECT_EQ(k.GroupCtlBtn[0]->GetCheck(), 1) << "the channel picked stays";
}

TEST_F(KeyboardTest, WhileTypingCtrlZUndoesTheTypingNotTheTune) {
    Connect();
    const SkinControls& k = window->Controls();
    TypeInto(k.TrimEdt[1], "-3");
    ASSERT_EQ(window->Model().CurrentSetup().Channels[1].Trim, 3.0f);
    ASSERT_TRUE(window->Tools().CanUndo());

    ClickOn(k.TrimEdt[1]);
    QTest::keyClick(k.TrimEdt[1], Qt::Key_End);
    QTest::keyClicks(k.TrimEdt[1], "5");
    ASSERT_EQ(k.TrimEdt[1]->Text(), "-3.0 dB5");
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(k.TrimEdt[1]->Text(), "-3.0 dB") << "the typing was taken back";
    EXPECT_TRUE(k.TrimEdt[1]->hasFocus());
    EXPECT_EQ(window->Model().CurrentSetup().Channels[1].Trim, 3.0f) << "the tune stays";
    EXPECT_TRUE(window->Tools().CanUndo());

    // Once the box is back to what it showed, the keys are the window's again after Escape.
    QTest::keyClick(k.TrimEdt[1], Qt::Key_Escape);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->Model().CurrentSetup().Channels[1].Trim, 0.0f);
}

// Typing that was never entered is dropped whichever way the box loses the keyboard, as Escape
// drops it: the box shows the point's frequency again, which did not change.
TEST_F(KeyboardTest, TypingNotEnteredIsDroppedWhenTheBoxLosesTheKeyboard) {
    Connect();
    window->ShowEqPage();
    const SkinControls& k = window->Controls();
    CTpEdit* freq = k.CustmEQFreqEdt[0];
    const float point = window->Model().CurrentSetup().Channels[0].CustomEQ[0].Freq;
    const QString shown = freq->Text();
    struct Case {
        const char* how;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"a click on the background",
         [&] { QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(2, 2)); }},
        {"Tab", [&] { QTest::keyClick(freq, Qt::Key_Tab); }},
        {"a click on another box", [&] { ClickOn(k.CustmEQGainEdt[0]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ClickOn(freq);
        QTest::keyClick(freq, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(freq, "5000");
        ASSERT_EQ(freq->Text(), "5000");
        c.leave();
        EXPECT_FALSE(freq->hasFocus());
        EXPECT_EQ(freq->Text(), shown);
        EXPECT_EQ(window->Model().CurrentSetup().Channels[0].CustomEQ[0].Freq, point);
    }
}

}  // namespace
}  // namespace vantrel
