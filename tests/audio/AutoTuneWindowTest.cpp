// Guided tuning end to end: the real window, driven through the Auto tune dialog with clicks,
// tunes the virtual car through the private PulseAudio server (ctest fixture pulse_server). The
// amplifier plays only the channel being swept and gets its tune back after every pass; after
// Apply it holds exactly the window's image; one Ctrl+Z brings the tune of before back; Verify
// finds every channel within its goal or missing only what the tune said it would; the measurements
// are kept beside the preset and shown again when the dialog opens later.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>

#include "audio/CarWindowFixture.h"
#include "core/measure/PulseAudioIo.h"
#include "core/model/PresetFile.h"
#include "core/tune/TuneFolder.h"
#include "ui/app/AutoEqPlot.h"
#include "ui/app/AutoTuneDlg.h"
#include "ui/app/AutoTuneMeasurePage.h"
#include "ui/app/AutoTuneResultPage.h"
#include "ui/app/TuneTools.h"

namespace vantrel {
namespace {

constexpr int kPositions = 2;
constexpr int kPassMs = 60000;  // the deadline of one pass of four short sweeps

using test::Screenshot;

void Choose(QComboBox* box, const QVariant& data) {
    const int index = box->findData(data);
    ASSERT_GE(index, 0) << data.toString().toStdString();
    box->setCurrentIndex(index);
}

class AutoTuneWindowTest : public test::CarWindowTest {
protected:
    void SetUp() override {
        CarWindowTest::SetUp();
        window->editorHooks.popupMenu = [](const std::vector<MenuItem>& items, QPoint) {
            for (const MenuItem& item : items) {
                if (item.text == QStringLiteral("Auto tune...")) return item.command;
            }
            return 0;
        };
    }

    // The setup page as the test measures: two positions, short sweeps, the test server's sinks.
    // Opened again, the dialog shows them as they were left.
    void SetUpPage(AutoTuneDlg& dialog, bool again = false) {
        AutoTuneSetupPage* page = dialog.SetupPage();
        EXPECT_EQ(page->PositionsBox()->value(), again ? kPositions : kDefaultTunePositions);
        if (again) {
            EXPECT_EQ(page->TargetBox()->currentData(), int(TargetKind::Flat));
            EXPECT_EQ(page->SinkBox()->currentData(), QStringLiteral("vantrel_line"));
            EXPECT_EQ(page->SourceBox()->currentData(), QStringLiteral("vantrel_mic.monitor"));
            EXPECT_EQ(page->LengthBox()->currentData(), 1 << 16);
        }
        EXPECT_EQ(page->ChannelList()->item(0)->text(), QStringLiteral("CH 1 FL Tweeter"));
        page->PositionsBox()->setValue(kPositions);
        Choose(page->TargetBox(), int(TargetKind::Flat));
        Choose(page->SinkBox(), QStringLiteral("vantrel_line"));
        Choose(page->SourceBox(), QStringLiteral("vantrel_mic.monitor"));
        Choose(page->LengthBox(), 1 << 16);
    }

    // Sets the page up, measures position 1 and waits until the second channel sweeps: the
    // others are then muted in the amplifier.
    void SweepTheSecondChannel(AutoTuneDlg& dialog, const std::vector<std::uint8_t>& before) {
        SetUpPage(dialog);
        QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.MeasurePage()->MeasureButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return dialog.MeasurePage()->StatusLabel()->text() ==
                       QStringLiteral("CH 2: sweeping");
            },
            kPassMs));
        ASSERT_NE(AmplifierSetup(), before);
    }

    bool WaitIdle(AutoTuneDlg& dialog) {
        return WaitUntil([&] { return !dialog.Runner().Running(); }, kPassMs);
    }

    void OpenAutoTune(std::function<void(AutoTuneDlg&)> drive) {
        window->editorHooks.runDialog = [drive](QDialog& shown) {
            auto* dialog = dynamic_cast<AutoTuneDlg*>(&shown);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) return int(QDialog::Rejected);
            // Shown as exec() would, so that every button has its place to be clicked at.
            dialog->show();
            drive(*dialog);
            // Closing waits for nothing: every pass has ended.
            EXPECT_FALSE(dialog->Runner().Running());
            return dialog->result();
        };
        window->ShowBackgroundMenu({});
    }
};

TEST_F(AutoTuneWindowTest, MeasureApplyUndoAndVerifyThroughTheDialog) {
    const ParameterModel tuneBefore = window->Model();
    const auto amplifierBefore = AmplifierSetup();
    const std::size_t steps = window->Tools().History().UndoCount();
    AutoTuneResult applied;
    std::vector<VerifiedChannel> verified;
    QString verifyText;
    std::optional<std::filesystem::path> folder;
    OpenAutoTune([&](AutoTuneDlg& dialog) {
        folder = dialog.Folder();
        SetUpPage(dialog);
        // The level check plays one short sweep and puts everything back.
        QTest::mouseClick(dialog.SetupPage()->LevelCheckButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(dialog));
        const QString check = dialog.SetupPage()->LevelCheckLabel()->text();
        EXPECT_TRUE(check.startsWith(QStringLiteral("Headroom"))) << check.toStdString();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(AmplifierSetup(), amplifierBefore);
        Screenshot(dialog, "autotune-setup.png");

        QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
        ASSERT_EQ(dialog.CurrentPage(), AutoTuneDlg::kMeasurePage);
        AutoTuneMeasurePage* measure = dialog.MeasurePage();
        for (int p = 0; p < kPositions; ++p) {
            EXPECT_TRUE(measure->PromptLabel()->text().contains(QString::number(p + 1)))
                << measure->PromptLabel()->text().toStdString();
            EXPECT_FALSE(dialog.NextButton()->isEnabled());
            QTest::mouseClick(measure->MeasureButton(), Qt::LeftButton);
            ASSERT_TRUE(dialog.Runner().Running())
                << measure->StatusLabel()->text().toStdString() << " / "
                << dialog.SetupPage()->LevelCheckLabel()->text().toStdString();
            ASSERT_TRUE(WaitIdle(dialog));
            ASSERT_EQ(dialog.NextPosition(), p + 1) << measure->StatusLabel()->text().toStdString();
            ASSERT_TRUE(Settle());
            EXPECT_EQ(AmplifierSetup(), amplifierBefore) << "after position " << p + 1;
        }
        EXPECT_EQ(measure->Progress()->value(), measure->Progress()->maximum());
        EXPECT_EQ(measure->Plot()->Traces().size(), std::size_t(4 * kPositions));
        Screenshot(dialog, "autotune-measure.png");

        QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
        ASSERT_EQ(dialog.CurrentPage(), AutoTuneDlg::kResultPage);
        const AutoTuneResult& result = dialog.Result();
        ASSERT_TRUE(result.Ok) << result.Error;
        for (const ChannelTune& ch : result.Channels) EXPECT_TRUE(ch.Ok) << ch.Error;
        // The tweeter and woofer of the left front are a pair whose sum is shown.
        EXPECT_GE(dialog.ResultPage()->CurveBox()->findText(QStringLiteral("Sum of CH 1 and CH 2")),
                  0);

        QTest::mouseClick(dialog.ResultPage()->ApplyButton(), Qt::LeftButton);
        ASSERT_TRUE(dialog.Applied());
        applied = result;
        ASSERT_TRUE(Settle());
        ExpectAmplifierEqualsWindow(false);

        QTest::mouseClick(dialog.ResultPage()->VerifyButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(dialog));
        verified = dialog.Verified();
        verifyText = dialog.ResultPage()->VerifyText();
        Screenshot(dialog, "autotune-result.png");
        ASSERT_TRUE(Settle());
        ExpectAmplifierEqualsWindow(false);
        QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(applied.Ok);

    // One undo step, and the amplifier plays exactly the window's image.
    EXPECT_EQ(window->Tools().History().UndoCount(), steps + 1);
    const SetupRecord& setup = window->Model().CurrentSetup();
    for (const ChannelTune& ch : applied.Channels) {
        const ChannelRecord& record = setup.Channels[std::size_t(ch.Channel)];
        EXPECT_FLOAT_EQ(record.DelayTime, ch.Record.DelayTime) << "CH " << ch.Channel + 1;
        EXPECT_FLOAT_EQ(record.Trim, ch.Record.Trim) << "CH " << ch.Channel + 1;
    }
    ExpectAmplifierEqualsWindow(false);

    // Verify: every channel level and aligned; its residual within the goal unless the tune had
    // said it would stay above it (the sedan's woofer keeps a reflection's dip at 600 Hz).
    ASSERT_EQ(verified.size(), applied.Channels.size()) << verifyText.toStdString();
    for (const VerifiedChannel& v : verified) {
        EXPECT_TRUE(v.LevelOk && v.ArrivalOk)
            << "CH " << v.Channel + 1 << ": " << verifyText.toStdString();
        EXPECT_FALSE(v.MissedUnannounced())
            << "CH " << v.Channel + 1 << ": " << verifyText.toStdString();
    }

    // One Ctrl+Z: the tune of before, in the window and in the amplifier.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(SameAmplifierTune(window->Model().Setups, tuneBefore.Setups, 4));
    EXPECT_EQ(AmplifierSetup(), amplifierBefore);
    ExpectAmplifierEqualsWindow(false);

    // The tune has no preset yet: the measurements are this session's, in a folder named with
    // the amplifier and the setup, which no later session offers as its own.
    ASSERT_TRUE(folder);
    EXPECT_NE(folder->string().find("Unsaved-measurements"), std::string::npos) << *folder;
    const std::string car = folder->filename().string();
    EXPECT_TRUE(car.starts_with("amp") && car.ends_with("-4ch-setup1")) << car;
    const auto kept = [](const std::filesystem::path& at) {
        for (int c = 0; c < 4; ++c) {
            for (int p = 0; p < kPositions; ++p) {
                if (!std::filesystem::exists(at / ("ch" + std::to_string(c + 1) + "-pos" +
                                                   std::to_string(p + 1) + ".txt"))) {
                    return false;
                }
            }
        }
        return std::filesystem::exists(at / kMeasuredWithFile);
    };
    EXPECT_TRUE(kept(*folder));

    // Save As takes them to the preset, whose dialog offers them from there and says so.
    const std::filesystem::path preset = data / "coupe.dat";
    window->editorHooks.choosePresetToSave = [&] { return std::optional(preset); };
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(window->PresetInUse(), std::optional(preset));
    EXPECT_TRUE(kept(TuneFolderFor(preset) / car));
    EXPECT_FALSE(std::filesystem::exists(*folder));
    OpenAutoTune([&](AutoTuneDlg& dialog) {
        SetUpPage(dialog, true);
        QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.NextPosition(), kPositions);
        const QString source = dialog.MeasurePage()->SourceLabel()->text();
        EXPECT_TRUE(source.contains(QStringLiteral("kept with the preset coupe.dat")) &&
                    source.contains(QStringLiteral("taken")))
            << source.toStdString();
        EXPECT_EQ(dialog.MeasurePage()->Plot()->Traces().size(), std::size_t(4 * kPositions));
        QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.CurrentPage(), AutoTuneDlg::kResultPage);
        EXPECT_TRUE(dialog.Result().Ok);
        QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    });
    EXPECT_EQ(window->Tools().History().UndoCount(), steps);
}

// Recorded from the monitor of the sink it plays to, the "microphone" is the sweep itself: the
// level check names the wiring instead of a level, and the amplifier is as it was. Every device
// reads differently in the lists.
TEST_F(AutoTuneWindowTest, ALevelCheckOfTheSweepItselfSaysWrongWiring) {
    const auto amplifierBefore = AmplifierSetup();
    OpenAutoTune([&](AutoTuneDlg& dialog) {
        AutoTuneSetupPage* page = dialog.SetupPage();
        for (QComboBox* box : {page->SinkBox(), page->SourceBox()}) {
            QStringList texts;
            for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
            EXPECT_EQ(texts.removeDuplicates(), 0) << texts.join(", ").toStdString();
        }
        Choose(page->SinkBox(), QStringLiteral("vantrel_line"));
        Choose(page->SourceBox(), QStringLiteral("vantrel_line.monitor"));
        QTest::mouseClick(page->LevelCheckButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(dialog));
        const QString check = page->LevelCheckLabel()->text();
        EXPECT_TRUE(check.startsWith(QStringLiteral("Wrong wiring: The microphone input")) &&
                    check.contains(QStringLiteral("records the sweep itself")))
            << check.toStdString();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(AmplifierSetup(), amplifierBefore);
        QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    });
}

TEST_F(AutoTuneWindowTest, CancelDuringASweepPutsTheAmplifierBack) {
    const auto amplifierBefore = AmplifierSetup();
    OpenAutoTune([&](AutoTuneDlg& dialog) {
        ASSERT_NO_FATAL_FAILURE(SweepTheSecondChannel(dialog, amplifierBefore));
        QTest::mouseClick(dialog.MeasurePage()->CancelButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(dialog.NextPosition(), 0);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(AmplifierSetup(), amplifierBefore);
        QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(window->HasUnsavedChanges());
    EXPECT_EQ(window->Tools().History().UndoCount(), 0u);
}

// The amplifier stops answering while a channel is swept, with the others muted in it, and comes
// back (as after a power cycle) with the tune it had stored, whose CH 1 plays 6 dB softer. Its
// words cannot go back while it is away. Once it answers again, the window keeps its own tune and
// sends it without asking to take the amplifier's: the measurement still owes the amplifier its
// words, and taking the amplifier's tune then would leave it playing a mix of both. Nothing is
// left muted, the window's tune is unchanged and there is no undo step.
TEST_F(AutoTuneWindowTest, ALinkLostDuringASweepGetsTheWindowsTuneBackWhenItAnswersAgain) {
    const ParameterModel tuneBefore = window->Model();
    const auto amplifierBefore = AmplifierSetup();
    std::vector<std::uint8_t> stored = amplifierBefore;
    std::uint8_t* gain = stored.data() + OutputGainOffset(0) + kValueWordOffset;
    const std::uint32_t halved = test::BigEndian(gain) / 2;
    for (int i = 0; i < 4; ++i) gain[i] = static_cast<std::uint8_t>(halved >> (24 - 8 * i));
    int asked = 0;
    window->editorHooks.askYesNoCancel = [&](const QString&, const QString&) {
        ++asked;
        return Answer::Yes;
    };
    OpenAutoTune([&](AutoTuneDlg& dialog) {
        ASSERT_NO_FATAL_FAILURE(SweepTheSecondChannel(dialog, amplifierBefore));
        amp->InjectFault(CMD_WRITE_PARAMS, sim::Fault::Stall);
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(dialog.NextPosition(), 0);
        EXPECT_TRUE(dialog.Runner().RestoreOwed());

        amp->WriteMemory(sim::kParamImageAddress + SetupImageOffset(0), stored.data(),
                         stored.size());
        amp->ClearFaults();
        EXPECT_TRUE(WaitUntil([&] { return !dialog.Runner().RestoreOwed(); }, kPassMs))
            << dialog.MeasurePage()->StatusLabel()->text().toStdString();
        QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(Settle());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(SameAmplifierTune(window->Model().Setups, tuneBefore.Setups, 4));
    ExpectAmplifierEqualsWindow(false);
    EXPECT_EQ(window->Tools().History().UndoCount(), 0u);
}

}  // namespace
}  // namespace vantrel
