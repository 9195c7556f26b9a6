// Thousands of random edits, setup switches and stores on the real window against the virtual
// amplifier, with lost frames switched on and off: no crash, no hang, and after every burst the
// amplifier holds exactly what the window shows. Then the amplifier killed and started again at
// random moments: the window keeps answering and keeps its tune.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "core/model/TuneHistory.h"
#include "support/FastClock.h"
#include "support/TempFolder.h"
#include "ui/app/AutoTuneCommand.h"
#include "ui/app/AutoTuneDlg.h"
#include "ui/app/AutoTuneMeasurePage.h"
#include "ui/app/SetupEditor.h"
#include "ui/app/TuneMeasureRunner.h"
#include "ui/app/TuneTakeover.h"
#include "ui/controls/CFaderCtrl.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CKnob.h"
#include "ui/controls/CTpEdit.h"
#include "support/LiveWindowFixture.h"

namespace vantrel {
namespace {

class SoakTest : public test::LiveWindowTest {
protected:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    double Between(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    QString Number(double low, double high) { return QString::number(Between(low, high), 'f', 2); }

    // One action a user could take, on a control of a random pair or channel.
    void RandomEdit() {
        const SkinControls& k = window->Controls();
        const auto pair = static_cast<std::size_t>(Pick(2));
        const auto channel = static_cast<std::size_t>(Pick(4));
        switch (Pick(14)) {
            case 0: ClickOn(Pick(2) ? k.LevelPlusBtn[pair] : k.LevelReduceBtn[pair]); break;
            case 1: TypeInto(k.HighPassEdit[pair], Number(16, 3000)); break;
            case 2: TypeInto(k.LowPassEdit[pair], Number(200, 21000)); break;
            case 3: {
                CGdipButton* slopes[] = {k.High6dBBtn[pair], k.High24dBBtn[pair],
                                         k.Low12dBBtn[pair], k.Low48dBBtn[pair]};
                ClickOn(slopes[Pick(4)]);
                break;
            }
            case 4: ClickOn(Pick(2) ? k.HighONBtn[pair] : k.LowONBtn[pair]); break;
            case 5: ClickOn(k.GroupCtlBtn[channel]); break;
            case 6: ClickOn(k.GroupBtn[pair]); break;
            case 7: TypeInto(k.TrimEdt[channel], Pick(8) ? Number(-35, 5) : QString("garbage")); break;
            case 8: TypeInto(Pick(2) ? k.DlyTimeEdt[channel] : k.DlyDisEdt[channel], Number(0, 700)); break;
            case 9: ClickOn(k.TimeONBtn[channel]); break;
            case 10: ClickOn(k.LevelMuteBtn[pair]); break;
            case 11: {
                CKnob* knob = Pick(2) ? k.TimeDlyKnob[channel] : k.TimeAtnKnob[channel];
                knob->setFocus();
                QTest::keyClick(knob, Pick(2) ? Qt::Key_Up : Qt::Key_Right);
                break;
            }
            case 12: ClickOn(k.MuteBtn); break;
            default: TypeInto(k.LevelEdit[pair], Number(0, 110)); break;
        }
    }

    std::mt19937 m_random{20261211};
};

TEST_F(SoakTest, RandomEditsSwitchesAndStoresKeepTheAmplifierInStep) {
    constexpr int kBursts = 30;
    constexpr int kEditsPerBurst = 70;
    Connect();
    const SkinControls& k = window->Controls();
    window->editorHooks.showWarning = [](const QString&, const QString&) {};
    window->editorHooks.askYesNo = [this](const QString&, const QString&) { return Pick(2) == 0; };
    // Faults that lose frames: the worker sends them again.
    const sim::Fault losses[] = {sim::Fault::CloseMidReply, sim::Fault::WrongCheck,
                                 sim::Fault::WrongEnd, sim::Fault::StrayBytes};
    for (int burst = 0; burst < kBursts; ++burst) {
        SCOPED_TRACE("burst " + std::to_string(burst));
        if (burst % 3 == 1) {
            amp->InjectFault(CMD_WRITE_PARAMS, losses[Pick(4)], 1 + Pick(2));
            amp->InjectFault(CMD_SET_LEVEL, losses[Pick(4)], 1);
        } else {
            amp->ClearFaults();
        }
        for (int i = 0; i < kEditsPerBurst; ++i) RandomEdit();
        const int global = Pick(10);
        if (global == 0) ClickOn(k.SetupBtn[static_cast<std::size_t>(Pick(4))]);
        if (global == 1) ClickOn(k.StoreBtn);
        ASSERT_TRUE(Settle()) << "the edits never settled";
        ExpectAmplifierEqualsWindow(false);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
        BeginBurst();
    }
}

// A sound card that holds each call until it is cancelled or its time is up, then fails: a
// measurement is under way for that long, with the amplifier playing one channel alone.
class HoldingIo : public AudioIo {
public:
    AudioFormat Format() const override { return {}; }
    std::vector<AudioDevice> Devices() override { return {}; }
    PlayRecordResult PlayRecord(const PlayRecordRequest& request) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (!(request.Cancel && request.Cancel->load()) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        PlayRecordResult result;
        result.Cancelled = request.Cancel && request.Cancel->load();
        result.Error = "the sound card went away";
        return result;
    }
};

// The amplifier killed and started again on its port 50 times, at a random moment each: in an
// edit burst (and edits go on while it is gone), right after STORE, while a channel is measured,
// and while a question is open. Its memory is kept in a file, as a car's amplifier keeps what was
// stored. The window's questions are the real boxes, answered by mouse and by key so that the
// window keeps its tune. After each restart the window takes input within one time-out, keeps
// every edit, and the amplifier ends up playing what the window shows.
class RestartSoakTest : public SoakTest {
protected:
    void SetUp() override {
        SoakTest::SetUp();
        workerClock = &m_clock;
    }

    void StartOn(std::uint16_t port) {
        sim::SimOptions options;
        options.port = port;
        options.channels = 4;
        options.model = 3;
        options.memoryFile = (m_memory / "amplifier.bin").string();
        amp = std::make_unique<sim::VirtualAmplifier>(options);
        ASSERT_TRUE(amp->Start());
    }
    void Kill() {
        m_port = amp->Port();
        amp.reset();
    }

    // Until the window has found the amplifier gone, at the latest by its status read. An
    // amplifier back before the window's next transaction would not be seen to have gone; a
    // car's takes its adaptor along, which is gone for longer.
    void AwaitGone() {
        EXPECT_TRUE(WaitUntil([&] { return window->Worker()->Link() == LinkState::NotAnswering; },
                              m_clock.WallMs(CDspCtlThread::kStatusPeriodMs) + 3000))
            << "the window never found the amplifier gone";
    }
    // Kills the amplifier and starts it again on its port, `downMs` after the window found it
    // gone.
    void Restart(int downMs) {
        Kill();
        AwaitGone();
        WaitUntil([] { return false; }, downMs);
        StartOn(m_port);
    }

    // Answers the boxes the window shows by mouse or by key, keeping the window's tune: No on
    // whether to take the amplifier's, Cancel or Escape on anything else. Asked to, it first
    // restarts the amplifier while the box is open.
    void AnswerBoxes() {
        QObject::connect(&m_answering, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (m_restartOnQuestion) {
                m_restartOnQuestion = false;
                Restart(Pick(300));
                return;
            }
            // A box that takes no answer is a failure, not a hang: hidden, which answers nothing.
            m_tries = box == m_lastBox ? m_tries + 1 : 0;
            m_lastBox = box;
            if (m_tries > 100) {
                ADD_FAILURE() << "the box took no answer: " << box->text().toStdString();
                box->hide();
                return;
            }
            // A virtual car's tweeter takes the sweep.
            if (box->text().contains(QStringLiteral("Sweep it anyway?"))) {
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                return;
            }
            // No keeps the window's tune only on whether to take the amplifier's.
            const bool keepQuestion = box->text() == TuneTakeover::kKeepTuneQuestion;
            QAbstractButton* button =
                box->button(Pick(2) && keepQuestion ? QMessageBox::No : QMessageBox::Cancel);
            if (button && Pick(3)) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        m_answering.start(20);
    }

    // One click on level + (level - at the top) of pair 1, tried until the window takes it: how
    // long that took on the wall, or -1 when it never did.
    qint64 InputHold() {
        QElapsedTimer timer;
        timer.start();
        const auto level = [&] { return window->Model().CurrentSetup().Channels[0].LevelVal; };
        const float before = level();
        CGdipButton* button = before < 16.0f ? window->Controls().LevelPlusBtn[0]
                                             : window->Controls().LevelReduceBtn[0];
        while (timer.elapsed() < 30000) {
            ClickOn(button);
            if (level() != before) return timer.elapsed();
            WaitUntil([] { return false; }, 5);
        }
        return -1;
    }

    // Clicks as a user would while the window reconnects, until it is connected again with
    // nothing waiting: the longest any click had to wait.
    qint64 LongestHoldUntilConnected() {
        QElapsedTimer timer;
        timer.start();
        qint64 longest = 0;
        while (timer.elapsed() < 30000) {
            const qint64 hold = InputHold();
            if (hold < 0) return -1;
            longest = std::max(longest, hold);
            if (window->Session()->ShownLink().state == LinkState::Connected &&
                !window->Worker()->IsBusy()) {
                return longest;
            }
            WaitUntil([] { return false; }, 20);
        }
        return -1;
    }

    void Measure() {
        window->AutoTune().devices = [] {
            return std::vector<AudioDevice>{{"line", "line", 2, false}, {"mic", "mic", 2, true}};
        };
        window->AutoTune().audio = [](const AutoTuneChoices&) {
            return std::make_unique<HoldingIo>();
        };
        window->editorHooks.runDialog = [this](QDialog& shown) {
            auto* dialog = dynamic_cast<AutoTuneDlg*>(&shown);
            if (!dialog) return int(QDialog::Rejected);
            dialog->show();
            dialog->GoNext();
            QTest::mouseClick(dialog->MeasurePage()->MeasureButton(), Qt::LeftButton);
            EXPECT_TRUE(dialog->Runner().Running()) << "no measurement under way";
            WaitUntil([] { return false; }, Pick(400));
            Restart(Pick(300));
            EXPECT_TRUE(WaitUntil([&] { return !dialog->Runner().Running(); }, 10000));
            return int(QDialog::Rejected);
        };
        window->editorHooks.popupMenu = [](const std::vector<MenuItem>& items, QPoint) {
            for (const MenuItem& item : items) {
                if (item.text == QStringLiteral("Auto tune...")) return item.command;
            }
            return 0;
        };
        window->ShowBackgroundMenu({});
        window->editorHooks.runDialog = nullptr;
        window->editorHooks.popupMenu = nullptr;
    }

    test::FastClock m_clock{10};
    test::TempFolder m_memory{"vantrel-soak-memory"};
    std::uint16_t m_port = 0;
    QTimer m_answering;
    bool m_restartOnQuestion = false;
    QPointer<QMessageBox> m_lastBox;
    int m_tries = 0;
};

TEST_F(RestartSoakTest, TheAmplifierKilledAtRandomMomentsCostsNoInputAndNoTune) {
    constexpr int kRestarts = 50;
    StartOn(0);
    ShowWindowOnline();
    const SkinControls& k = window->Controls();
    window->editorHooks.showWarning = [](const QString&, const QString&) {};
    AnswerBoxes();
    // One time-out: the longest the worker waits on one transaction, on the wall.
    const qint64 limit = m_clock.WallMs(kIdentifyTimeoutMs) + 1500;
    qint64 longestHold = 0;
    int survived = 0;
    const char* moments[] = {"edit burst", "store", "measurement", "question"};
    for (int restart = 0; restart < kRestarts; ++restart) {
        const int moment = Pick(4);
        SCOPED_TRACE("restart " + std::to_string(restart) + " during a " + moments[moment]);
        switch (moment) {
            case 0: {
                const int before = Pick(20);
                for (int i = 0; i < before; ++i) RandomEdit();
                Kill();
                for (int i = 0, n = Pick(10); i < n; ++i) RandomEdit();
                AwaitGone();
                StartOn(m_port);
                break;
            }
            case 1:
                RandomEdit();
                ClickOn(k.StoreBtn);
                WaitUntil([] { return false; }, Pick(60));
                Restart(Pick(200));
                break;
            case 2:
                Measure();
                break;
            default: {
                // An edit, then a switch to another setup, which asks whether to store first:
                // the amplifier dies and comes back while the question is open.
                RandomEdit();
                m_restartOnQuestion = true;
                const int current = window->Model().CurrentSetupIndex;
                ClickOn(k.SetupBtn[static_cast<std::size_t>((current + 1) % kSetupCount)]);
                if (m_restartOnQuestion) {  // nothing was asked: the edit was stored already
                    m_restartOnQuestion = false;
                    Restart(Pick(300));
                }
                break;
            }
        }
        const qint64 hold = LongestHoldUntilConnected();
        ASSERT_NE(hold, -1) << "the window never took input, or never reconnected";
        longestHold = std::max(longestHold, hold);
        const std::vector<std::uint8_t> tune = TuneBytes(window->Model());
        ASSERT_TRUE(WaitUntil(
            [&] { return window->Session()->ShownLink().state == LinkState::Connected; }, 20000))
            << "never reconnected";
        // A measurement cut short puts the amplifier's words back once the link is up again.
        ASSERT_TRUE(WaitUntil([&] { return !window->AutoTune().AmplifierBorrowed(); }, 20000))
            << "the amplifier never got its words back";
        ASSERT_TRUE(Settle());
        EXPECT_EQ(TuneBytes(window->Model()), tune) << "the window's tune changed";
        ExpectAmplifierEqualsWindow(false);
        if (HasFailure()) break;
        ++survived;
    }
    EXPECT_LE(longestHold, limit);
    // The figures for the record.
    std::printf("restarts survived: %d of %d; longest input hold: %lld ms (worker clock x10, "
                "one time-out %lld ms)\n",
                survived, kRestarts, static_cast<long long>(longestHold),
                static_cast<long long>(limit));
}

}  // namespace
}  // namespace vantrel
