// Live mode in the real window against the virtual car (through the private PulseAudio server of
// the test run): started by its key with one channel alone, a point typed on the EQ page shows on
// the live curve as the prediction said, and every word goes back on Escape, a dropped link and
// closing the window, with the window's tune, history and saved state untouched.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "audio/CarWindowFixture.h"
#include "support/TuneOwnerAccess.h"
#include "core/model/DeviceImage.h"
#include "core/model/Scales.h"
#include "ui/app/LiveAnalysis.h"
#include "ui/app/LiveAnalysisPanel.h"
#include "ui/app/TuneTools.h"
#include "ui/controls/CGdipButton.h"
#include "ui/curves/CSpectrumCtl.h"

namespace vantrel {
namespace {

constexpr int kLiveMs = 30000;  // the deadline of anything the live analysis waits for

class LiveAnalysisWindowTest : public test::CarWindowTest {
protected:
    // Live analysis of `channel` alone, started by its key, until the amplifier plays it alone
    // and a first average has been drawn.
    void StartAlone(int channel) {
        LiveChoices choices = window->Live().Choices();
        choices.channel = channel;
        choices.sink = "vantrel_line";
        choices.source = "vantrel_mic.monitor";
        window->Live().SetChoices(choices);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_L);
        ASSERT_TRUE(window->Live().Running());
        ASSERT_TRUE(WaitUntil([&] { return Drawn(5); }, kLiveMs));
        const auto memory = AmplifierSetup();
        for (int k = 0; k < 4; ++k) {
            const bool muted =
                test::BigEndian(&memory[OutputGainOffset(k) + kValueWordOffset]) == 0;
            EXPECT_EQ(muted, k != channel) << "output " << k + 1;
        }
    }

    // Types `gain` into the first EQ point of `channel` alone, on the EQ page.
    void TypePointGain(int channel, const QString& gain) {
        const SkinControls& k = window->Controls();
        ClickOn(k.EQLoadBtn);
        ASSERT_TRUE(window->IsEqPageShown());
        for (int c = 0; c < 4; ++c) {
            const bool selected = (window->Model().CurrentSetup().GroupEQFlag >> c) & 1;
            if (selected != (c == channel)) ClickOn(k.EqGroupBtn[static_cast<std::size_t>(c)]);
        }
        ASSERT_EQ(window->Model().CurrentSetup().GroupEQFlag, 1 << channel);
        TypeInto(k.CustmEQGainEdt[0], gain);
    }

    // A curve averaged over at least `updates` updates since the channel played alone.
    bool Drawn(std::uint64_t updates) const {
        const auto& overlay = window->Live().Overlay();
        return overlay && overlay->Curve && overlay->Curve->Averaged >= updates &&
               !overlay->PredictionDb.empty();
    }

    // The live curve (or the prediction) at 1 kHz, as drawn.
    static double At1k(const LiveOverlay& overlay, bool prediction = false) {
        const LiveCurve& curve = *overlay.Curve;
        const auto i = static_cast<std::size_t>(
            std::lower_bound(curve.Hz.begin(), curve.Hz.end(), 1000.0) - curve.Hz.begin());
        return prediction ? overlay.PredictionDb[i] : curve.Db[i] + overlay.OffsetDb;
    }

    // No output of the window's image is muted, and each holds the gain it held in `before`
    // but for `changed`.
    void ExpectNothingMuted(const DeviceImage& before, int changed = -1) {
        const DeviceImage image = WindowImage();
        for (int k = 0; k < 4; ++k) {
            const std::size_t at = SetupImageOffset(0) + OutputGainOffset(k);
            EXPECT_NE(LoadValueWord(image, at), 0u) << "output " << k + 1 << " stayed muted";
            if (k != changed) {
                EXPECT_EQ(LoadValueWord(image, at), LoadValueWord(before, at))
                    << "output " << k + 1;
            }
        }
    }
};

TEST_F(LiveAnalysisWindowTest, TheKeyPlaysAChannelAloneATypedPointShowsAndEscapePutsItBack) {
    const DeviceImage imageBefore = WindowImage();
    const std::size_t steps = window->Tools().History().UndoCount();
    ASSERT_NO_FATAL_FAILURE(StartAlone(1));
    EXPECT_EQ(window->Tools().History().UndoCount(), steps);
    EXPECT_FALSE(window->HasUnsavedChanges());
    // Every curve shows it, and the panel says what plays.
    const SkinControls& k = window->Controls();
    EXPECT_EQ(k.SpectrumCurve->Live(), window->Live().Overlay());
    EXPECT_EQ(k.EQSpectrumCurve->Live(), window->Live().Overlay());
    ASSERT_NE(window->Live().Panel(), nullptr);
    EXPECT_EQ(window->Live().Panel()->PlaysBox()->currentData().toInt(), 1);
    EXPECT_TRUE(window->Live().Figures().has_value());
    const double before = At1k(*window->Live().Overlay());

    // +6 dB at 1 kHz typed into CH 2's first point on the EQ page.
    ASSERT_NO_FATAL_FAILURE(TypePointGain(1, QStringLiteral("6")));
    TypeInto(k.CustmEQFreqEdt[0], "1000");
    const EqPoint& point = window->Model().CurrentSetup().Channels[1].CustomEQ[0];
    ASSERT_EQ(point.Freq, 1000.0f);
    ASSERT_EQ(point.Gain, 6.0f);
    // The prediction shows the point at once; the measured curve once it has been heard.
    EXPECT_TRUE(WaitUntil(
        [&] { return std::abs(At1k(*window->Live().Overlay(), true) - before - 6.0) < 0.5; },
        kLiveMs));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto& overlay = window->Live().Overlay();
            return overlay && std::abs(At1k(*overlay) - before - 6.0) < 0.5 &&
                   std::abs(At1k(*overlay, true) - At1k(*overlay)) < 0.5;
        },
        kLiveMs))
        << "1 kHz at " << At1k(*window->Live().Overlay()) - before << " dB";
    // Output 1 and 3 stayed muted through the edit, output 2 plays the point.
    ASSERT_TRUE(Settle());
    const auto memory = AmplifierSetup();
    for (int o : {0, 2, 3}) {
        EXPECT_EQ(test::BigEndian(&memory[OutputGainOffset(o) + kValueWordOffset]), 0u);
    }
    window->ShowMainPage();
    ASSERT_TRUE(WaitUntil([&] { return Drawn(10); }, kLiveMs));
    test::Screenshot(*window, "live.png");

    const std::size_t edited = window->Tools().History().UndoCount();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->Live().Running());
    ASSERT_TRUE(WaitUntil([&] { return !window->Live().AmplifierBorrowed(); }, kLiveMs));
    ASSERT_TRUE(Settle());
    ExpectAmplifierEqualsWindow(false);
    ExpectNothingMuted(imageBefore);
    // The live analysis is no undo step: undoing the edits gives the tune of before, in the
    // window and in the amplifier.
    EXPECT_EQ(window->Tools().History().UndoCount(), edited);
    while (window->Tools().History().UndoCount() > steps) ASSERT_TRUE(window->Tools().Undo());
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(WindowImage() == imageBefore);
    ExpectAmplifierEqualsWindow(false);
}

// The link drops while a channel plays alone: the analysis stops, and the words go back once the
// amplifier answers again, without a question. Then closing the window in the middle of another
// one puts them back before it goes.
TEST_F(LiveAnalysisWindowTest, ADroppedLinkAndClosingTheWindowPutTheAmplifierBack) {
    const auto amplifierBefore = AmplifierSetup();
    const DeviceImage imageBefore = WindowImage();
    int asked = 0;
    window->editorHooks.askYesNoCancel = [&](const QString&, const QString&) {
        ++asked;
        return Answer::Yes;
    };
    ASSERT_NO_FATAL_FAILURE(StartAlone(2));
    amp->InjectFault(CMD_WRITE_PARAMS, sim::Fault::Stall);
    // An edit the amplifier cannot take makes the window notice the link is gone.
    ASSERT_NO_FATAL_FAILURE(TypePointGain(2, QStringLiteral("-3")));
    ASSERT_TRUE(WaitUntil([&] { return !window->Live().Running(); }, kLiveMs));
    EXPECT_TRUE(window->Live().RestoreOwed());
    amp->ClearFaults();
    ASSERT_TRUE(WaitUntil([&] { return !window->Live().AmplifierBorrowed(); }, kLiveMs));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(asked, 0);
    ExpectAmplifierEqualsWindow(false);
    ExpectNothingMuted(imageBefore, 2);

    const auto tuned = AmplifierSetup();
    EXPECT_NE(tuned, amplifierBefore);  // the point went out
    ASSERT_NO_FATAL_FAILURE(StartAlone(0));
    window->askSaveOnClose = [] { return false; };
    window->close();
    EXPECT_EQ(AmplifierSetup(), tuned);
}

// The delay finder: each channel played alone in turn is timed (how exactly is the command line's
// test's question), and Set delay on the panel gives the earlier one the delay that makes it
// arrive with the later, as one step.
TEST_F(LiveAnalysisWindowTest, SetDelayMakesAChannelArriveWithAnother) {
    const std::size_t steps = window->Tools().History().UndoCount();
    ASSERT_NO_FATAL_FAILURE(StartAlone(1));
    ASSERT_TRUE(WaitUntil([&] { return window->Live().ArrivalMs(1).has_value(); }, kLiveMs));
    LiveAnalysisPanel& panel = *window->Live().Panel();
    // Chosen on the panel: the analysis starts anew with CH 1 alone.
    panel.PlaysBox()->setCurrentIndex(panel.PlaysBox()->findData(0));
    ASSERT_EQ(window->Live().Choices().channel, 0);
    ASSERT_TRUE(WaitUntil([&] { return window->Live().ArrivalMs(0).has_value(); }, kLiveMs));
    // The woofer is farther than the tweeter (110 against 95 cm in the car): CH 2 arrives later,
    // and cannot be moved earlier by a delay.
    const double lead = *window->Live().ArrivalMs(1) - *window->Live().ArrivalMs(0);
    EXPECT_GT(lead, 0.2);
    EXPECT_FALSE(window->Live().AlignDelay(1, 0));
    panel.ReferenceBox()->setCurrentIndex(panel.ReferenceBox()->findData(1));
    ASSERT_TRUE(panel.AlignButton()->isEnabled());
    QTest::mouseClick(panel.AlignButton(), Qt::LeftButton);
    const ChannelRecord& ch1 = window->Model().CurrentSetup().Channels[0];
    EXPECT_EQ(ch1.DelayOn, 1);
    EXPECT_FLOAT_EQ(ch1.DelayTime, QuantizeDelayTime(lead));
    EXPECT_EQ(window->Tools().History().UndoCount(), steps + 1);
    window->Live().Stop();
    ASSERT_TRUE(WaitUntil([&] { return !window->Live().AmplifierBorrowed(); }, kLiveMs));
    ASSERT_TRUE(Settle());
    ExpectAmplifierEqualsWindow(false);
}

// Noise down to 10 Hz into a tweeter without a high-pass that protects it plays only after a yes,
// and a no leaves the amplifier as it was.
TEST_F(LiveAnalysisWindowTest, AnUnprotectedTweeterPlaysOnlyAfterAYes) {
    test::TuneOwnerAccess::Model(window->Tune()).CurrentSetup().Channels[0].HighPassOn = 0;
    const auto before = AmplifierSetup();
    QStringList asked;
    bool answer = false;
    window->editorHooks.askYesNo = [&](const QString& text, const QString&) {
        asked << text;
        return answer;
    };
    LiveChoices choices = window->Live().Choices();
    choices.sink = "vantrel_line";
    choices.source = "vantrel_mic.monitor";
    for (const int channel : {0, -1}) {
        SCOPED_TRACE(channel);
        choices.channel = channel;
        window->Live().SetChoices(choices);
        asked.clear();
        window->Live().Toggle();
        EXPECT_FALSE(window->Live().Running());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("CH 1 FL Tweeter: a tweeter")))
            << asked[0].toStdString();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(AmplifierSetup(), before);
    }
    // Another channel alone is no question.
    choices.channel = 1;
    window->Live().SetChoices(choices);
    asked.clear();
    window->Live().Toggle();
    EXPECT_TRUE(window->Live().Running());
    EXPECT_TRUE(asked.isEmpty());
    window->Live().StopAndWait(kLiveMs);
    answer = true;
    choices.channel = 0;
    window->Live().SetChoices(choices);
    window->Live().Toggle();
    EXPECT_TRUE(window->Live().Running());
    EXPECT_TRUE(window->Live().StopAndWait(kLiveMs));
}

}  // namespace
}  // namespace vantrel
