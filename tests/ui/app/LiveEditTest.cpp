// Edits made with the mouse and keyboard on the real window reach the virtual amplifier: once a
// burst has settled, the amplifier holds exactly the window's image and levels, each changed
// range having gone out once with its newest bytes.
#include <unistd.h>

#include <QDir>
#include <QTest>
#include <map>
#include <sstream>
#include <set>

#include "ui/app/ConnectionMonitor.h"
#include "ui/app/SetupEditor.h"
#include "cli/Cli.h"
#include "ui/app/WorkerSession.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CFaderCtrl.h"
#include "ui/controls/CKnob.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/CSpectrumDisplya.h"
#include "ui/controls/CTpEdit.h"
#include "ui/controls/CTpStatic.h"
#include "core/model/Scales.h"
#include "support/LiveWindowFixture.h"

namespace vantrel {
namespace {

class LiveEditTest : public test::LiveWindowTest {};

// Connect presumably links the window to the virtual amplifier before any control is touched, so
// every edit below is made online and goes out as it happens.
TEST_F(LiveEditTest, MainPageBurstReachesTheAmplifier) {
    Connect();
    const SkinControls& k = window->Controls();
    // Two clicks on the first pair's level-up button; the model is expected to hold 3.0
    // afterwards, and the first pair's level frames are counted below.
    ClickOn(k.LevelPlusBtn[0]);
    ClickOn(k.LevelPlusBtn[0]);
    // Typed values are quantized by the model, so the expectations below compare against
    // QuantizeCrossoverFreq and QuantizeDelayDistance rather than the raw text.
    TypeInto(k.HighPassEdit[0], "120");
    ClickOn(k.High24dBBtn[0]);
    // Dragging the delay knob upward by 40 pixels only has to raise channel 1's delay above 1.0;
    // the exact value depends on the knob's pixel scale, so it is not pinned.
    DragUp(k.TimeDlyKnob[0], 40);
    TypeInto(k.DlyDisEdt[1], "100");
    // A typed trim of -4.5 is stored in the model as 4.5, its magnitude, which the EXPECT_FLOAT_EQ
    // below relies on.
    TypeInto(k.TrimEdt[2], "-4.5");
    // Settle must succeed before anything is read, otherwise frames of the burst may still be in
    // flight and the comparisons would race the worker.
    ASSERT_TRUE(Settle());

    // Reference into the current setup's first channel; the other assertions re-read the model
    // through the window to reach other channels.
    const ChannelRecord& ch0 = window->Model().CurrentSetup().Channels[0];
    EXPECT_EQ(window->Model().CurrentSetup().Channels[0].LevelVal, 3.0f);
    EXPECT_EQ(ch0.HighPassFreq, QuantizeCrossoverFreq(120, 0));
    EXPECT_EQ(ch0.HighPassSlope, 24);
    EXPECT_GT(ch0.DelayTime, 1.0f);
    EXPECT_EQ(window->Model().CurrentSetup().Channels[1].DelayTime, QuantizeDelayDistance(100));
    EXPECT_FLOAT_EQ(window->Model().CurrentSetup().Channels[2].Trim, 4.5f);
    // Two clicks, one level frame per channel of the pair.
    EXPECT_EQ(Burst(CMD_SET_LEVEL).size(), 2u);
    // The filter and delay edits travel as parameter writes, so at least one such frame must
    // appear; their exact count is left to the burst merging.
    EXPECT_FALSE(Burst(CMD_WRITE_PARAMS).empty());
    // The final check compares the amplifier's whole memory and levels with what the window holds.
    ExpectAmplifierEqualsWindow();
}

// Quick edits of different channels and kinds in one burst: none is lost to another.
TEST_F(LiveEditTest, QuickEditsOfManyChannelsAreAllSent) {
    Connect();
    const SkinControls& k = window->Controls();
    // Three level-type clicks on two pairs (plus, plus, mute) must still give four level frames
    // below, one per channel of the two pairs, so a later change to a channel does not add a
    // second frame for it.
    ClickOn(k.LevelPlusBtn[0]);
    ClickOn(k.LevelPlusBtn[1]);
    ClickOn(k.LevelMuteBtn[1]);
    // Channel c gets trim -1.5*(c+1) and delay 2+c, e.g. channel 3 (c=2) gets -4.5 and 2, so every
    // channel carries distinct values and a lost edit would show in the final comparison.
    for (std::size_t c = 0; c < 4; ++c) {
        TypeInto(k.TrimEdt[c], QString::number(-1.5 * static_cast<double>(c + 1)));
        TypeInto(k.DlyTimeEdt[c], QString::number(2 + static_cast<int>(c)));
    }
    // After the typed delay, this click on channel 4's delay switch is expected to leave its delay
    // section off, as the DelayOn check below asserts.
    ClickOn(k.TimeONBtn[3]);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Burst(CMD_SET_LEVEL).size(), 4u);
    EXPECT_EQ(window->Model().CurrentSetup().Channels[3].DelayOn, 0);
    ExpectAmplifierEqualsWindow();
}

// Reads one setup's slice of the amplifier's parameter memory: the image base address plus the
// setup's offset, kSetupImageSize bytes long.
std::vector<std::uint8_t> SetupMemory(const sim::VirtualAmplifier& amp, int setup) {
    return amp.ReadMemory(static_cast<std::uint32_t>(sim::kParamImageAddress + SetupImageOffset(setup)),
                          kSetupImageSize);
}

// Same slice as SetupMemory but taken from the window's own device image, so the two can be
// compared byte for byte.
std::vector<std::uint8_t> SetupBytes(const DeviceImage& image, int setup) {
    const auto begin = image.begin() + static_cast<std::ptrdiff_t>(SetupImageOffset(setup));
    return {begin, begin + static_cast<std::ptrdiff_t>(kSetupImageSize)};
}

TEST_F(LiveEditTest, SwitchAnsweredNoPutsTheStoredTuneBackAndRunsTheNewSetup) {
    Connect();
    // Setup 1's bytes on the amplifier before any edit, kept to prove later that answering No
    // restores them.
    const auto stored = SetupMemory(*amp, 0);
    const SkinControls& k = window->Controls();
    // Answering No to the question raised by the setup switch discards the unsaved edits instead
    // of storing them.
    window->editorHooks.askYesNo = [](const QString&, const QString&) { return false; };
    TypeInto(k.TrimEdt[0], "-9");
    TypeInto(k.HighPassEdit[1], "400");
    BeginBurst();
    // The live edits must already have changed the amplifier's copy of setup 1, otherwise the
    // restore checked below would prove nothing.
    ASSERT_NE(SetupMemory(*amp, 0), stored) << "the edits were heard";

    // Switching to setup 3 while setup 1 has unsaved edits triggers the question answered No
    // above.
    ClickOn(k.SetupBtn[2]);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->Model().CurrentSetupIndex, 2);
    // Both the amplifier and the window must hold setup 1's stored bytes again, and the model's
    // trim must fall back to 0.
    EXPECT_EQ(SetupMemory(*amp, 0), stored);
    EXPECT_EQ(SetupBytes(WindowImage(), 0), stored);
    EXPECT_EQ(window->Model().Setups[0].Channels[0].Trim, 0.0f);
    const auto loads = Burst(CMD_LOAD_SETUP);
    ASSERT_EQ(loads.size(), 1u);
    // The load frame carries the zero-based setup index, so setup 3 is sent as 2.
    EXPECT_EQ(loads[0].payload, std::vector<std::uint8_t>{2});
    // Answering No means no memory store may be issued; only the load of the new setup.
    EXPECT_TRUE(Burst(CMD_WRITE_MEMORY).empty()) << "nothing stored";
    ExpectAmplifierEqualsWindow();

    // Going back to setup 1 redraws its trim from the restored model, not from the discarded -9.
    ClickOn(k.SetupBtn[0]);
    EXPECT_EQ(k.TrimEdt[0]->Text(), "0.0 dB") << "the display shows the stored tune";
}

TEST_F(LiveEditTest, SwitchAnsweredYesStoresTheWindowsImage) {
    Connect();
    const SkinControls& k = window->Controls();
    // Answering Yes stores the edited setup before the switch happens.
    window->editorHooks.askYesNo = [](const QString&, const QString&) { return true; };
    ClickOn(k.LevelPlusBtn[1]);
    TypeInto(k.DlyTimeEdt[3], "7.5");
    ClickOn(k.SetupBtn[1]);
    // The store runs asynchronously, so the test waits up to 10 s for the unsaved flag to clear
    // before reading memory.
    ASSERT_TRUE(WaitUntil([&] { return !window->HasUnsavedChanges(); }, 10000));
    ASSERT_TRUE(Settle());
    const DeviceImage image = WindowImage();
    const auto memory = amp->ReadMemory(sim::kParamImageAddress, kDeviceImageSize);
    // Compares the amplifier's whole parameter image with the window's; the first mismatching
    // byte, if any, is reported as an offset into the image.
    const auto differs = std::mismatch(memory.begin(), memory.end(), image.begin());
    EXPECT_TRUE(differs.first == memory.end())
        << "the amplifier's image differs at byte " << (differs.first - memory.begin());
    // The active-setup byte holds the zero-based index, so switching to setup 2 must leave 1
    // there.
    EXPECT_EQ(amp->ReadMemory(sim::kActiveSetupAddress, 1)[0], 1) << "the store activated it";
    // The 7.5 ms delay typed on setup 1 before the switch must be kept in the model's first setup,
    // showing it was stored rather than dropped.
    EXPECT_EQ(window->Model().Setups[0].Channels[3].DelayTime, 7.5f);
}

TEST_F(LiveEditTest, AFailedStoreLeavesTheChangesUnsavedAndSaysSo) {
    Connect();
    const SkinControls& k = window->Controls();
    TypeInto(k.TrimEdt[1], "-3");
    ASSERT_TRUE(Settle());
    // Makes exactly one memory-write command fail with an error status; the second store attempt
    // below then succeeds.
    amp->InjectFault(CMD_WRITE_MEMORY, sim::Fault::ErrorStatus, 1);
    ClickOn(k.StoreBtn);
    // The failure is reported on the prompt statics once the worker answers, so the test polls for
    // the failure text for up to 10 s.
    ASSERT_TRUE(WaitUntil([&] { return k.Prompt2Stc->Text() == SetupEditor::kStoreFailed; },
                          10000));
    EXPECT_EQ(k.Prompt1Stc->Text(), "Save setup data fail!");
    // A failed store must leave the changes flagged unsaved so the user can retry.
    EXPECT_TRUE(window->HasUnsavedChanges());

    // The retry runs with the fault used up, so it must clear the unsaved flag and report success.
    ClickOn(k.StoreBtn);
    ASSERT_TRUE(WaitUntil([&] { return !window->HasUnsavedChanges(); }, 10000));
    EXPECT_EQ(k.Prompt2Stc->Text(), "Save setup data OK.");
}

TEST_F(LiveEditTest, APresetSavedToANewFileOpensBackIntoTheAmplifier) {
    Connect();
    const SkinControls& k = window->Controls();
    // The folder name carries the process id so concurrent test runs do not share files; it is
    // removed first in case a previous run left it behind.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantrel-live-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Both file dialogs are replaced by hooks returning the same path, so the file saved here is
    // the one opened below.
    window->editorHooks.choosePresetToSave = [&] { return folder / "tune.dat"; };
    window->editorHooks.choosePresetToOpen = [&] { return folder / "tune.dat"; };
    window->editorHooks.askYesNo = [](const QString&, const QString&) { return true; };

    TypeInto(k.LowPassEdit[0], "5000");
    TypeInto(k.TrimEdt[0], "-6");
    ClickOn(k.SaveBtn);
    ASSERT_TRUE(std::filesystem::exists(folder / "tune.dat"));

    // The values are changed after saving so that opening the file has something to undo.
    TypeInto(k.LowPassEdit[0], "8000");
    TypeInto(k.TrimEdt[0], "-1");
    // The burst recorded from here is what opening the preset sends.
    BeginBurst();
    ClickOn(k.OpenBtn);
    ASSERT_TRUE(Settle());
    const ChannelRecord& ch = window->Model().CurrentSetup().Channels[0];
    // The file stores the frequency with less precision than the model, so the reopened value only
    // has to be within 0.05 of the quantized 5000 Hz.
    EXPECT_NEAR(ch.LowPassFreq, QuantizeCrossoverFreq(5000, 0), 0.05);  // the file's precision
    EXPECT_EQ(k.LowPassEdit[0]->Text(), "5012 Hz");
    EXPECT_EQ(ch.Trim, 6.0f);
    EXPECT_EQ(k.TrimEdt[0]->Text(), "-6.0 dB");
    // Opening a preset sends the current setup as a single whole parameter write, not one write
    // per changed field.
    EXPECT_EQ(Burst(CMD_WRITE_PARAMS).size(), 1u) << "the setup whole";
    ExpectAmplifierEqualsWindow();
    std::filesystem::remove_all(folder);
}

// The EQ page: select, fader, typed point, bypass, a point dragged on the curve, a pair linked and
// an EQ reset, all in one burst.
TEST_F(LiveEditTest, EqPageBurstReachesTheAmplifier) {
    const float freqs[] = {100.0f, 500.0f, 2000.0f, 8000.0f};
    // m_tune changes the model before Connect, so the window and amplifier start with channel 2's
    // custom points at 100, 500, 2000 and 8000 Hz and channel 4's band 5 lifted to 4 dB.
    m_tune = [&](ParameterModel& model) {
        for (std::size_t j = 0; j < 4; ++j) model.Setups[0].Channels[1].CustomEQ[j].Freq = freqs[j];
        model.Setups[0].Channels[3].EQBand[5].Gain = 4.0f;
    };
    Connect();
    const SkinControls& k = window->Controls();
    // The EQ page must be shown before its controls can be clicked; the assertion stops the test
    // if the button did not switch pages.
    ClickOn(k.EQLoadBtn);
    ASSERT_TRUE(window->IsEqPageShown());
    // Selects channel 2, which every EQ edit below (fader, typed point, bypass, curve drag) then
    // applies to.
    ClickOn(k.EqGroupBtn[1]);
    DragUp(k.EQBandFader[10], 24);
    TypeInto(k.CustmEQFreqEdt[0], "250");
    TypeInto(k.CustmEQGainEdt[0], "-4.5");
    TypeInto(k.CustmEQQEdt[0], "2.5");
    ClickOn(k.CEQPassBtn[1]);
    // The fourth point of channel 2, from its marker to 6 kHz at -3 dB.
    CSpectrumCtl* curve = k.EQSpectrumCurve;
    // The drag starts on the fourth point's marker, placed at 8000 Hz and 0 dB by m_tune,
    // converted to pixel coordinates by the curve itself.
    const QPoint from(curve->ColumnOf(8000.0f), curve->RowOf(0.0f));
    const QPoint to(curve->ColumnOf(6000.0f), curve->RowOf(-3.0f));
    // The press would go to another widget if anything covered the curve at this point, so the hit
    // test guards the drag.
    ASSERT_EQ(window->childAt(curve->mapTo(window.get(), from)), curve);
    QTest::mousePress(curve, Qt::LeftButton, {}, from);
    // A move through the midpoint before the final one gives the curve an intermediate drag event,
    // not a single jump.
    QTest::mouseMove(curve, (from + to) / 2);
    QTest::mouseMove(curve, to);
    QTest::mouseRelease(curve, Qt::LeftButton, {}, to);
    ClickOn(k.Eq2GroupBtn[0]);  // channel 1 takes channel 2's EQ
    // Selects channel 4, whose band 5 was lifted by m_tune, so the reset that follows has an
    // effect to check.
    ClickOn(k.EqGroupBtn[3]);
    ClickOn(k.EQResetBtn);
    ASSERT_TRUE(Settle());

    const SetupRecord& setup = window->Model().CurrentSetup();
    const ChannelRecord& ch1 = setup.Channels[0];
    const ChannelRecord& ch2 = setup.Channels[1];
    EXPECT_GT(ch2.EQBand[10].Gain, 0.0f);
    EXPECT_EQ(ch2.CustomEQ[0].Freq, QuantizeEqFreq(250));
    EXPECT_EQ(ch2.CustomEQ[0].Gain, -4.5f);
    EXPECT_EQ(ch2.CustomEQ[0].Q, 2.5f);
    EXPECT_EQ(ch2.CustomEQ[1].Bypass, 1);
    // The drag target is only as exact as the pixel grid, hence the 200 Hz and 0.3 dB tolerances.
    EXPECT_NEAR(ch2.CustomEQ[3].Freq, 6000.0f, 200.0f);
    EXPECT_NEAR(ch2.CustomEQ[3].Gain, -3.0f, 0.3f);
    // Channel 1 must now hold channel 2's EQ exactly, including the dragged point, because of the
    // link made above.
    EXPECT_EQ(ch1.EQBand[10].Gain, ch2.EQBand[10].Gain) << "linked";
    EXPECT_EQ(ch1.CustomEQ[3].Freq, ch2.CustomEQ[3].Freq);
    EXPECT_EQ(setup.Channels[3].EQBand[5].Gain, 0.0f) << "reset";
    EXPECT_FALSE(Burst(CMD_WRITE_PARAMS).empty());
    ExpectAmplifierEqualsWindow();
}

// Copy and paste through the right-click menus of a setup button and a channel button.
TEST_F(LiveEditTest, RightClickCopyAndPasteReachTheAmplifier) {
    // The model starts with channel 1's high-pass at 1000 Hz and delay at 4 ms, values that differ
    // from defaults so the pastes below are visible.
    m_tune = [](ParameterModel& model) {
        model.Setups[0].Channels[0].HighPassOn = 1;
        model.Setups[0].Channels[0].HighPassFreq = 1000.0f;
        model.Setups[0].Channels[0].DelayOn = 1;
        model.Setups[0].Channels[0].DelayTime = 4.0f;
    };
    Connect();
    const SkinControls& k = window->Controls();
    QString wanted;
    std::vector<MenuItem> shown;
    // Records the offered items and picks the first enabled one whose text starts with `wanted`;
    // returning 0 dismisses the menu when nothing matches.
    window->editorHooks.popupMenu = [&](const std::vector<MenuItem>& items, QPoint) {
        shown = items;
        for (const MenuItem& item : items) {
            if (item.enabled && item.text.startsWith(wanted)) return item.command;
        }
        return 0;
    };
    window->editorHooks.askYesNo = [](const QString&, const QString&) { return false; };
    // Sets the wanted item, then presses and releases the right button at a point HitAt confirms
    // reaches the button itself.
    const auto rightClick = [&](QWidget* button, const QString& item) {
        wanted = item;
        QPoint local;
        ASSERT_EQ(HitAt(button, &local), button);
        QTest::mousePress(button, Qt::RightButton, {}, local);
        QTest::mouseRelease(button, Qt::RightButton, {}, local);
    };

    // Channel 1 onto channel 3 of setup 1.
    rightClick(k.GroupCtlBtn[0], "Copy Channel 1");
    rightClick(k.GroupCtlBtn[2], "Paste Channel 1 to 3");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->Model().CurrentSetup().Channels[2].HighPassFreq, 1000.0f);
    ExpectAmplifierEqualsWindow();

    // Setup 1 onto setup 2.
    rightClick(k.SetupBtn[0], "Copy Setup 1");
    // Yes now stores the pasted channel edits when switching to setup 2, so the switch leaves
    // nothing unsaved.
    window->editorHooks.askYesNo = [](const QString&, const QString&) { return true; };
    ClickOn(k.SetupBtn[1]);
    ASSERT_TRUE(WaitUntil([&] { return !window->HasUnsavedChanges(); }, 10000));
    // The burst starts after the switch has stored and settled, so the writes checked below belong
    // to the paste.
    BeginBurst();
    rightClick(k.SetupBtn[1], "Paste Setup 1 to 2");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(window->Model().CurrentSetupIndex, 1);
    EXPECT_EQ(window->Model().CurrentSetup().Channels[0].DelayTime, 4.0f);
    const auto writes = Burst(CMD_WRITE_PARAMS);
    ASSERT_FALSE(writes.empty());
    // The last parameter write must be setup 2's whole image, kSetupImageSize bytes.
    EXPECT_EQ(writes.back().payload.size(), kSetupImageSize) << "the pasted setup whole";
    ExpectAmplifierEqualsWindow();
}

// A whole tune made with the mouse and keyboard, as an installer makes it: front tweeters and
// mids with crossovers, delays and trims, woofers below, EQ on the mids. With
// VANTREL_SCREENSHOT_DIR set, the pages are also saved there (the README's pictures).
TEST_F(LiveEditTest, AWholeTuneMadeWithTheControls) {
    Connect();
    const SkinControls& k = window->Controls();
    // Warnings are silenced so that no modal message box can stop the scripted clicks.
    window->editorHooks.showWarning = [](const QString&, const QString&) {};
    // Channels 1 and 2: tweeters, linked, 24 dB high-pass at 3.16 kHz, low-pass off.
    ClickOn(k.GroupBtn[0]);
    TypeInto(k.HighPassEdit[0], "3160");
    ClickOn(k.High24dBBtn[0]);
    // This click on the low-pass switch turns channel 1's low-pass off, as the LowPassOn check
    // below expects.
    ClickOn(k.LowONBtn[0]);
    TypeInto(k.LevelEdit[0], "75");
    // Channels 3 and 4: mids, band-pass 316 Hz .. 3.16 kHz.
    ClickOn(k.GroupBtn[1]);
    TypeInto(k.HighPassEdit[1], "316");
    ClickOn(k.High12dBBtn[1]);
    TypeInto(k.LowPassEdit[1], "3160");
    ClickOn(k.Low24dBBtn[1]);
    TypeInto(k.LevelEdit[1], "62.5");
    // Time alignment: tweeters and mids delayed, the section of channel 4 switched off.
    for (std::size_t c : {0u, 1u}) {
        TypeInto(k.DlyDisEdt[c], "40.8");
        TypeInto(k.TrimEdt[c], "-4.5");
    }
    TypeInto(k.DlyTimeEdt[2], "0.6");
    ClickOn(k.TimeONBtn[3]);
    // The mids' EQ (the pair edited last, so both are selected): a lift at 250 Hz, a cut at 1 kHz.
    ClickOn(k.EQLoadBtn);
    ASSERT_EQ(k.Eq2GroupBtn[1]->GetCheck(), 1);
    TypeInto(k.CustmEQFreqEdt[0], "250");
    TypeInto(k.CustmEQGainEdt[0], "3");
    TypeInto(k.CustmEQFreqEdt[1], "1000");
    TypeInto(k.CustmEQGainEdt[1], "-4");
    TypeInto(k.CustmEQQEdt[1], "2");
    DragUp(k.EQBandFader[8], 20);
    ASSERT_TRUE(Settle());
    ExpectAmplifierEqualsWindow();
    // Channel 2 was never edited directly; its 24 dB slope and low-pass off come only through the
    // link to channel 1.
    const ChannelRecord& tweeter = window->Model().CurrentSetup().Channels[1];
    EXPECT_EQ(tweeter.HighPassSlope, 24);
    EXPECT_EQ(tweeter.LowPassOn, 0);
    // Channel 3 has both filters on, so its filter label reads BPF.
    EXPECT_EQ(k.ChFLMkStc[2]->Text(), "BPF");
    EXPECT_EQ(window->Model().CurrentSetup().Channels[3].CustomEQ[1].Gain, -4.0f);
    // Channel 4's delay section was switched off, so its delay label shows a dash.
    EXPECT_EQ(k.ChDLYStc[3]->Text(), "-");

    const QByteArray folder = qgetenv("VANTREL_SCREENSHOT_DIR");
    // Without the variable the test ends here; with it, the screenshots below are written.
    if (folder.isEmpty()) return;
    const QDir dir(QString::fromLocal8Bit(folder));
    ASSERT_TRUE(dir.mkpath("."));
    ASSERT_TRUE(window->grab().save(dir.filePath("eq.png")));
    // The EQ page is grabbed first, then the main page after Home, then the spectrum window.
    ClickOn(k.HomeBtn);
    ASSERT_TRUE(window->grab().save(dir.filePath("main.png")));
    window->ShowSpectrumWindow();
    ASSERT_TRUE(window->SpectrumWindow()->grab().save(dir.filePath("spectrum.png")));
}

// Offline edits are not dropped by the next connect to an amplifier that holds something else
// without asking: kept, they go to the amplifier and stay unsaved; given up, the amplifier's tune
// is shown.
TEST_F(LiveEditTest, AConnectAsksBeforeItReplacesOfflineEdits) {
    Connect();
    const SkinControls& k = window->Controls();
    // The first pass keeps the offline edits, the second gives them up; the second pass runs on
    // the amplifier state the first left behind.
    for (const bool keep : {true, false}) {
        int asked = 0;
        // askYesNo returns !keep, so No keeps the offline edits and Yes replaces them with the
        // amplifier's tune; `asked` counts how often the question came.
        window->editorHooks.askYesNo = [&](const QString&, const QString&) {
            ++asked;
            return !keep;
        };
        window->Worker()->SetConnected(false);  // the link dropped
        // and the amplifier came back holding another setup 4
        const auto at = static_cast<std::uint32_t>(sim::kParamImageAddress + SetupImageOffset(3) + 7);
        const std::uint8_t other = static_cast<std::uint8_t>(amp->ReadMemory(at, 1)[0] ^ 1);
        amp->WriteMemory(at, &other, 1);
        TypeInto(k.TrimEdt[0], keep ? "-12" : "-2");
        // Only the keep pass also changes a level, so the level comparison below has an offline
        // change to check.
        if (keep) ClickOn(k.LevelPlusBtn[0]);
        ASSERT_TRUE(window->HasUnsavedChanges());
        BeginBurst();
        // The user picks the adaptor's network again.
        window->OnControlMessage({UM_WIFI_CONNECT, 0, 0, 0, {}});
        // Waits until the question was asked exactly once and the session is online; on timeout
        // the message shows the monitor's state.
        ASSERT_TRUE(WaitUntil([&] { return asked == 1 && window->Session()->Online(); }, 10000))
            << "asked " << asked << " online " << window->Session()->Online() << " linked "
            << window->Monitor()->IsAdaptorLinked() << " running " << window->Monitor()->IsRunning();
        ASSERT_TRUE(Settle());
        const float trim = window->Model().CurrentSetup().Channels[0].Trim;
        if (keep) {
            EXPECT_EQ(trim, 12.0f);
            EXPECT_TRUE(window->HasUnsavedChanges());
            ExpectAmplifierEqualsWindow();
            // Levels travel apart from the setup image, so the kept level of each channel of the
            // first pair is checked on the amplifier directly.
            for (std::size_t c = 0; c < 2; ++c) {
                EXPECT_EQ(amp->Levels()[c],
                          LevelByte(window->Model().CurrentSetup().Channels[c].LevelVal))
                    << "the kept level of channel " << c + 1;
            }
        } else {
            // Giving up the -2 edit shows the amplifier's tune, which still holds the 12 dB trim
            // the first pass kept and sent.
            EXPECT_EQ(trim, 12.0f) << "the amplifier plays the tune kept before";
            EXPECT_EQ(k.TrimEdt[0]->Text(), "-12.0 dB");
        }
    }
}

// A preset the window saves is what the command-line client stores, and what it downloads opens
// in the window with the values the window saved.
TEST_F(LiveEditTest, PresetFilesTravelBetweenTheWindowAndTheCommandLine) {
    Connect();
    const SkinControls& k = window->Controls();
    // Both files live in the fixture's data folder, which is also passed to the command-line
    // client.
    const std::filesystem::path saved = data / "window.dat";
    const std::filesystem::path downloaded = data / "cli.dat";
    TypeInto(k.HighPassEdit[1], "250");
    TypeInto(k.DlyDisEdt[2], "68");  // on the 0.1 ms grid a preset keeps
    TypeInto(k.TrimEdt[3], "-7.7");
    ClickOn(k.LevelPlusBtn[0]);
    window->editorHooks.choosePresetToSave = [&] { return saved; };
    ClickOn(k.SaveBtn);
    ASSERT_TRUE(Settle());
    const std::vector<QString> shown = {k.HighPassEdit[1]->Text(), k.DlyDisEdt[2]->Text(),
                                        k.TrimEdt[3]->Text(), k.LevelEdit[0]->Text()};

    std::ostringstream out;
    std::ostringstream err;
    // The command-line client reaches the same virtual amplifier on its local port.
    const std::string adaptor = "127.0.0.1:" + std::to_string(amp->Port());
    // The client stores the window's preset file on the amplifier; a non-zero exit prints its
    // error stream.
    ASSERT_EQ(RunCli({"--adaptor", adaptor, "--data-dir", data.string(), "store", saved.string()},
                     out, err),
              0)
        << err.str();
    // The client then downloads the amplifier's tune into a second file; --yes answers its
    // confirmation.
    ASSERT_EQ(RunCli({"--adaptor", adaptor, "--data-dir", data.string(), "download",
                      downloaded.string(), "--yes"},
                     out, err),
              0)
        << err.str();

    window->editorHooks.choosePresetToOpen = [&] { return downloaded; };
    // Trim 4 is changed first, so opening the downloaded file must put back the saved -7.7.
    TypeInto(k.TrimEdt[3], "0");
    ClickOn(k.OpenBtn);
    // The four displayed texts after opening must match those shown right after saving.
    EXPECT_EQ((std::vector<QString>{k.HighPassEdit[1]->Text(), k.DlyDisEdt[2]->Text(),
                                    k.TrimEdt[3]->Text(), k.LevelEdit[0]->Text()}),
              shown);
}

}  // namespace
}  // namespace vantrel
