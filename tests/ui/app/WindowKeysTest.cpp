// The window's keyboard: Tab through the page's boxes, the file keys, the title's unsaved mark and
// a tooltip on every control.
#include <QApplication>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <vector>

#include "core/model/PresetFile.h"
#include "support/LiveWindowFixture.h"
#include "support/TempFolder.h"
#include "ui/app/TuneTools.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CKnob.h"
#include "ui/controls/CTpStatic.h"
#include "ui/curves/CSpectrumDisplya.h"
#include "ui/window/ControlKeys.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class WindowKeysTest : public test::LiveWindowTest {
protected:
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
    }
    // The title as the desktop shows it.
    QString ShownTitle() const { return window->windowHandle()->title(); }
    // The window brings its title up to date when it next waits for events.
    void ExpectTitle(const QString& expected) {
        EXPECT_TRUE(WaitUntil([&] { return ShownTitle() == expected; }, 5000))
            << ShownTitle().toStdString() << " is not " << expected.toStdString();
    }

    test::TempFolder m_files{"vantrel-keys"};
};

TEST_F(WindowKeysTest, TabGoesRoundThePageBoxesInReadingOrder) {
    Connect();
    const SkinControls& k = window->Controls();
    std::vector<QWidget*> mainPage;
    // The delay row (time and trim of each channel), the distance row, then the strips' rows.
    for (std::size_t c = 0; c < 6; ++c) {
        mainPage.push_back(k.DlyTimeEdt[c]);
        mainPage.push_back(k.TrimEdt[c]);
    }
    for (std::size_t c = 0; c < 6; ++c) mainPage.push_back(k.DlyDisEdt[c]);
    for (const auto* row : {&k.LevelEdit, &k.HighPassEdit, &k.LowPassEdit}) {
        for (CTpEdit* box : *row) mainPage.push_back(box);
    }
    std::vector<QWidget*> eqPage;
    for (CTpEdit* box : k.CustmEQFreqEdt) eqPage.push_back(box);
    for (std::size_t j = 0; j < 4; ++j) {
        eqPage.push_back(k.CustmEQQEdt[j]);
        eqPage.push_back(k.CustmEQGainEdt[j]);
    }

    for (const bool eq : {false, true}) {
        SCOPED_TRACE(eq ? "EQ page" : "main page");
        if (eq) window->ShowEqPage();
        // A strip the amplifier's channel count leaves unused takes no typing.
        std::vector<QWidget*> expected;
        for (QWidget* box : eq ? eqPage : mainPage) {
            if (box->isVisible() && box->isEnabled()) expected.push_back(box);
        }
        ASSERT_GE(expected.size(), eq ? 12u : 24u);
        window->setFocus();
        std::vector<QWidget*> forward;
        for (std::size_t i = 0; i <= expected.size(); ++i) {
            Press(Qt::Key_Tab);
            forward.push_back(window->focusWidget());
        }
        std::vector<QWidget*> round = expected;
        round.push_back(expected.front());
        EXPECT_EQ(forward, round) << "forward, and round to the first";

        std::vector<QWidget*> backward;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            Press(Qt::Key_Backtab, Qt::ShiftModifier);
            backward.push_back(window->focusWidget());
        }
        std::vector<QWidget*> back(expected.rbegin(), expected.rend());
        EXPECT_EQ(backward, back) << "Shift+Tab from the first goes round to the last";
    }

    // A box reached by Tab takes the typing whole, and Enter uses it.
    window->ShowMainPage();
    window->setFocus();
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), k.TrimEdt[0]);
    QTest::keyClicks(k.TrimEdt[0], "-4");
    Press(Qt::Key_Return);
    EXPECT_EQ(window->Model().CurrentSetup().Channels[0].Trim, 4.0f);

    // A focused control that goes with its page leaves no box holding the keyboard.
    window->ShowEqPage();
    ClickOn(k.CEQQKnob[0]);
    ASSERT_TRUE(k.CEQQKnob[0]->hasFocus());
    ClickOn(k.HomeBtn);
    EXPECT_EQ(qobject_cast<CTpEdit*>(window->focusWidget()), nullptr);
}

TEST_F(WindowKeysTest, CtrlSSavesToThePresetInUseAndAsksOnlyWithoutOne) {
    Connect();
    const SkinControls& k = window->Controls();
    ASSERT_FALSE(window->PresetInUse()) << "the title names the amplifier";
    const fs::path first = m_files.Path() / "first.dat";
    const fs::path second = m_files.Path() / "second.dat";
    fs::path answer = first;
    int asked = 0;
    window->editorHooks.choosePresetToSave = [&] {
        ++asked;
        return answer;
    };
    window->editorHooks.choosePresetToOpen = [&] { return first; };
    const auto trimIn = [](const fs::path& file) {
        ParameterModel model;
        InitSetups(model);
        EXPECT_TRUE(LoadPresetFile(model, file));
        return model.Setups[0].Channels[2].Trim;
    };

    TypeInto(k.TrimEdt[2], "-2");
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1) << "no preset in use: a name is asked for";
    ASSERT_EQ(window->PresetInUse(), first);
    EXPECT_EQ(trimIn(first), 2.0f);

    TypeInto(k.TrimEdt[2], "-5");
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1) << "saved to the preset in use without asking";
    EXPECT_EQ(trimIn(first), 5.0f);

    // Save as asks every time and moves the preset in use.
    answer = second;
    TypeInto(k.TrimEdt[2], "-7");
    Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(window->PresetInUse(), second);
    EXPECT_EQ(trimIn(second), 7.0f);
    EXPECT_EQ(trimIn(first), 5.0f);

    // Ctrl+O opens, as the OPEN button does: one undo step, and the preset in use.
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(window->Model().CurrentSetup().Channels[2].Trim, 5.0f);
    EXPECT_EQ(window->PresetInUse(), first);
    window->Tools().Undo();
    EXPECT_EQ(window->Model().CurrentSetup().Channels[2].Trim, 7.0f);
}

TEST_F(WindowKeysTest, TitleMarksWorkNeitherStoredNorSaved) {
    Connect();
    const SkinControls& k = window->Controls();
    const QString model = k.ModelStc->Text();
    ExpectTitle("Vantrel DSP Tuner - " + model);

    TypeInto(k.TrimEdt[0], "-3");
    ExpectTitle("*Vantrel DSP Tuner - " + model);
    Press(Qt::Key_Z, Qt::ControlModifier);
    ExpectTitle("Vantrel DSP Tuner - " + model);  // back to what is stored

    // Saved in a preset: nothing is lost, though the amplifier has not stored it.
    const fs::path file = m_files.Path() / "tune.dat";
    window->editorHooks.choosePresetToSave = [&] { return file; };
    TypeInto(k.TrimEdt[0], "-3");
    ASSERT_TRUE(window->HasUnsavedChanges());
    Press(Qt::Key_S, Qt::ControlModifier);
    const QString named = "Vantrel DSP Tuner - " + QString::fromStdString(file.string());
    ExpectTitle(named);
    TypeInto(k.TrimEdt[0], "-4");
    ExpectTitle("*" + named);
    // Stored in the amplifier: nothing is lost either.
    ClickOn(k.StoreBtn);
    ASSERT_TRUE(WaitUntil([&] { return !window->HasUnsavedChanges(); }, 10000));
    ExpectTitle(named);
}

TEST_F(WindowKeysTest, EveryControlHasATipSayingWhatItDoesItsRangeAndKey) {
    Connect();
    for (const SkinControl& control : window->Controls().all) {
        // A curve's tip is its readout of the response under the pointer.
        const bool curve = control.spec->kind == SkinKind::Curve;
        EXPECT_EQ(control.widget->toolTip().isEmpty(), curve)
            << control.spec->name << " " << control.index;
    }
    window->ShowSpectrumWindow();
    for (int n = 0; n < kChannelCount; ++n) {
        EXPECT_FALSE(window->SpectrumWindow()->ChannelLabel(n)->toolTip().isEmpty()) << n;
    }
    struct Case {
        const char* name;
        int index;
        std::vector<const char*> says;
    };
    const Case cases[] = {
        {"TimeDlyKnob", 2, {"CH 3", "0..20 ms", "PageUp"}},
        {"TimeAtnKnob", 0, {"trim", "0..-30 dB"}},
        {"CEQQKnob", 1, {"point 2", "0.4..24"}},
        {"CustmEQFader", 3, {"point 4", "-24..+6 dB"}},
        {"EQBandFader", 0, {"40 Hz", "-15..+6 dB", "PageUp/PageDown"}},
        {"HighPassEdit", 0, {"Hz", "16..20893 Hz", "Enter", "Tab"}},
        {"LevelEdit", 1, {"%", "0..100", "Enter"}},
        {"DlyDisEdt", 5, {"CH 6", "cm"}},
        {"OpenBtn", 0, {"Ctrl+O"}},
        {"SaveBtn", 0, {"Ctrl+Shift+S", "Ctrl+S"}},
        {"SetupBtn", 3, {"Setup 4", "right-click"}},
    };
    for (const Case& c : cases) {
        const QString tip = ControlTip(c.name, c.index);
        for (const char* part : c.says) {
            EXPECT_TRUE(tip.contains(QString::fromUtf8(part)))
                << c.name << " " << c.index << ": " << tip.toStdString() << " lacks " << part;
        }
    }
    EXPECT_EQ(window->Controls().TimeDlyKnob[2]->toolTip(), ControlTip("TimeDlyKnob", 2));
}

}  // namespace
}  // namespace vantrel
