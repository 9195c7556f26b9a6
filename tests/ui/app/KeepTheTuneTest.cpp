// Nothing a user does by slip loses or changes a tune: a file that is no preset, Escape on a
// question, a number typed with a comma or a unit, an undo after opening a preset. Driven with
// the mouse and keyboard against the virtual amplifier.
#include <unistd.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/model/PresetFile.h"
#include "core/model/Scales.h"
#include "core/model/TuneHistory.h"
#include "support/LiveWindowFixture.h"
#include "ui/app/SetupEditor.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpStatic.h"
#include "ui/dialogs/TimeAlignmentDlg.h"

namespace vantrel {
namespace {

class KeepTheTuneTest : public test::LiveWindowTest {
protected:
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        LiveWindowTest::TearDown();
    }

    std::filesystem::path Folder() {
        if (m_folder.empty()) {
            m_folder = std::filesystem::temp_directory_path() /
                       ("vantrel-keep-" + std::to_string(::getpid()));
            std::filesystem::remove_all(m_folder);
            std::filesystem::create_directories(m_folder);
        }
        return m_folder;
    }

    // Presses `key` on the next modal box the window shows (the real one, no hook), within 5 s;
    // false when none came or it would not close.
    void PressOnNextBox(Qt::Key key) {
        m_boxAnswered = false;
        auto* timer = new QTimer(window.get());
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, clock, key] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                QTest::keyClick(box, key);
                m_boxAnswered = true;
                if (box->isVisible()) box->close();  // never left hanging
            } else if (clock->elapsed() < 5000) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            delete clock;
        });
        timer->start(20);
    }

    std::uint8_t ActiveSetup() const { return amp->ReadMemory(sim::kActiveSetupAddress, 1)[0]; }

    std::filesystem::path m_folder;
    bool m_boxAnswered = false;
};

TEST_F(KeepTheTuneTest, AFileThatIsNoPresetIsRefusedAndChangesNothing) {
    Connect();
    const SkinControls& k = window->Controls();
    TypeInto(k.TrimEdt[1], "-3");
    ASSERT_TRUE(Settle());
    const std::filesystem::path noise = Folder() / "noise.dat";
    const std::filesystem::path empty = Folder() / "empty.dat";
    {
        std::mt19937 random(7);
        std::ofstream out(noise, std::ios::binary);
        for (int i = 0; i < 5000; ++i) out.put(static_cast<char>(random() & 0xFF));
        std::ofstream{empty};
    }
    const std::vector<std::uint8_t> tune = TuneBytes(window->Model());
    const QString title = window->windowTitle();
    for (const auto& file : {noise, empty}) {
        BeginBurst();
        window->editorHooks.choosePresetToOpen = [file] { return file; };
        ClickOn(k.OpenBtn);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(k.Prompt2Stc->Text(), SetupEditor::kOpenFailed) << file;
        EXPECT_TRUE(k.Prompt1Stc->Text().contains("not a preset"))
            << k.Prompt1Stc->Text().toStdString();
        EXPECT_EQ(TuneBytes(window->Model()), tune) << file;
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_TRUE(Burst(CMD_WRITE_PARAMS).empty()) << file;
        EXPECT_TRUE(Burst(CMD_SET_LEVEL).empty()) << file << ": nor the noise killer";
    }
}

// Escape on the question of a switch with unsaved work is Cancel: no switch, nothing dropped,
// nothing sent. At closing it keeps the window open with its tune.
TEST_F(KeepTheTuneTest, EscapeOnAQuestionCancels) {
    Connect();
    const SkinControls& k = window->Controls();
    TypeInto(k.TrimEdt[0], "-9");
    ASSERT_TRUE(Settle());
    BeginBurst();
    PressOnNextBox(Qt::Key_Escape);
    ClickOn(k.SetupBtn[2]);
    ASSERT_TRUE(m_boxAnswered) << "the question was asked";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->Model().CurrentSetupIndex, 0);
    EXPECT_EQ(k.SetupBtn[0]->GetCheck(), 1);
    EXPECT_EQ(k.SetupBtn[2]->GetCheck(), 0);
    EXPECT_EQ(window->Model().Setups[0].Channels[0].Trim, 9.0f);
    EXPECT_TRUE(window->HasUnsavedChanges());
    EXPECT_TRUE(Burst(CMD_LOAD_SETUP).empty());
    EXPECT_TRUE(Burst(CMD_WRITE_PARAMS).empty());

    PressOnNextBox(Qt::Key_Escape);
    window->close();
    ASSERT_TRUE(m_boxAnswered);
    EXPECT_TRUE(window->isVisible()) << "Cancel keeps the window";
    EXPECT_TRUE(window->HasUnsavedChanges());
    EXPECT_TRUE(Burst(CMD_WRITE_MEMORY).empty()) << "nothing stored";

    // No keeps its meaning: the edits are dropped and the setup switches.
    window->editorHooks.askYesNoCancel = [](const QString&, const QString&) {
        return Answer::No;
    };
    ClickOn(k.SetupBtn[2]);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->Model().CurrentSetupIndex, 2);
    EXPECT_EQ(window->Model().Setups[0].Channels[0].Trim, 0.0f);
}

// Every box reads the whole text: a decimal comma, a unit the box shows; anything else is no
// number, the box shows its value again and nothing is sent.
TEST_F(KeepTheTuneTest, TypedNumbersAreReadWhole) {
    Connect();
    const SkinControls& k = window->Controls();
    const ChannelRecord& ch = window->Model().CurrentSetup().Channels[0];
    struct Case {
        CTpEdit* box;
        const char* typed;
        std::function<float()> value;
        float expected;
    };
    const Case cases[] = {
        {k.DlyTimeEdt[0], "2,5", [&] { return ch.DelayTime; }, QuantizeDelayTime(2.5)},
        {k.DlyTimeEdt[0], "1,75 ms", [&] { return ch.DelayTime; }, QuantizeDelayTime(1.75)},
        {k.TrimEdt[0], "-6,5", [&] { return ch.Trim; }, QuantizeTrim(-6.5)},
        {k.TrimEdt[0], "-12abc", [&] { return ch.Trim; }, QuantizeTrim(-6.5)},
        {k.HighPassEdit[0], "1,5k", [&] { return ch.HighPassFreq; },
         QuantizeCrossoverFreq(1500.0, 0)},
        {k.HighPassEdit[0], "5 dB", [&] { return ch.HighPassFreq; },
         QuantizeCrossoverFreq(1500.0, 0)},
        {k.DlyDisEdt[0], "87,5 cm", [&] { return ch.DelayTime; }, QuantizeDelayDistance(87.5)},
    };
    for (const Case& c : cases) {
        TypeInto(c.box, c.typed);
        EXPECT_FLOAT_EQ(c.value(), c.expected) << c.typed;
    }
    const QString shown = k.TrimEdt[0]->Text();
    TypeInto(k.TrimEdt[0], "x");
    EXPECT_EQ(k.TrimEdt[0]->Text(), shown);
    ASSERT_TRUE(Settle());
    ExpectAmplifierEqualsWindow(false);

    // The time alignment dialog reads its distances the same way.
    TimeAlignmentDlg dialog({}, 4, window->Model().MarkIndex, window.get());
    QDoubleSpinBox* box = dialog.DistanceBox(1);
    box->selectAll();
    QTest::keyClicks(box, "87,5");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(box->value(), 87.5);
    box->selectAll();
    QTest::keyClicks(box, "x");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(box->value(), 87.5) << "no number, no change";
}

// A tune saved from the window opens back exactly: delays on their 0.02-ms grid, custom-point
// frequencies, trims.
TEST_F(KeepTheTuneTest, ASavedPresetOpensBackAsItWasSaved) {
    Connect();
    const SkinControls& k = window->Controls();
    TypeInto(k.DlyTimeEdt[0], "2.94");
    TypeInto(k.DlyTimeEdt[1], "1.84");
    TypeInto(k.TrimEdt[2], "-4.5");
    ASSERT_TRUE(Settle());
    const std::vector<std::uint8_t> saved = TuneBytes(window->Model());
    const std::filesystem::path file = Folder() / "tune.dat";
    window->editorHooks.choosePresetToSave = [&] { return file; };
    ClickOn(k.SaveBtn);
    ASSERT_TRUE(std::filesystem::exists(file));

    TypeInto(k.DlyTimeEdt[0], "7");
    window->editorHooks.choosePresetToOpen = [&] { return file; };
    ClickOn(k.OpenBtn);
    EXPECT_FLOAT_EQ(window->Model().CurrentSetup().Channels[0].DelayTime, QuantizeDelayTime(2.94));
    EXPECT_FLOAT_EQ(window->Model().CurrentSetup().Channels[1].DelayTime, QuantizeDelayTime(1.84));
    EXPECT_EQ(TuneBytes(window->Model()), saved);
    ASSERT_TRUE(Settle());
    ExpectAmplifierEqualsWindow(false);
}

// Opening a preset while setup 4 plays, then Ctrl+Z: setup 4 shows and plays again, with its tune.
TEST_F(KeepTheTuneTest, UndoOfAnOpenedPresetGoesBackToTheSetupShownBefore) {
    Connect();
    const SkinControls& k = window->Controls();
    ParameterModel preset = window->Model();
    preset.CurrentSetupIndex = 0;
    preset.Setups[0].Channels[1].Trim = 4.0f;
    preset.Setups[0].Channels[1].DelayOn = 1;
    preset.Setups[3].Channels[2].LevelVal = 3.0f;
    const std::filesystem::path file = Folder() / "other.dat";
    ASSERT_TRUE(SavePresetFile(preset, file, {}));

    ClickOn(k.SetupBtn[3]);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(ActiveSetup(), 3);
    const std::vector<std::uint8_t> tune = TuneBytes(window->Model());
    window->editorHooks.choosePresetToOpen = [&] { return file; };
    ClickOn(k.OpenBtn);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->Model().CurrentSetupIndex, 0);
    EXPECT_EQ(ActiveSetup(), 0) << "an opened preset plays at once";
    ExpectAmplifierEqualsWindow(false);

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->Model().CurrentSetupIndex, 3);
    EXPECT_EQ(k.SetupBtn[3]->GetCheck(), 1);
    EXPECT_EQ(ActiveSetup(), 3);
    EXPECT_EQ(TuneBytes(window->Model()), tune);
    ExpectAmplifierEqualsWindow(false);

    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->Model().CurrentSetupIndex, 0);
    EXPECT_EQ(ActiveSetup(), 0);
    EXPECT_EQ(window->Model().Setups[0].Channels[1].Trim, 4.0f);
    ExpectAmplifierEqualsWindow(false);
}

}  // namespace
}  // namespace vantrel
