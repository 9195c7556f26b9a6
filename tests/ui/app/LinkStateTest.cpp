// The window on a link as a car gives it: the amplifier killed and started again, stalled, or
// refusing, and the window started without one. Each checks what the window shows, that input is
// taken, what the amplifier ends up holding and that no edit made while the link was down is
// lost. The worker runs on a clock ten times faster than the wall, so its time-outs and back-off
// pass quickly and in their order.
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <fstream>

#include "support/FastClock.h"
#include "support/LiveWindowFixture.h"
#include "support/ReservedPort.h"
#include "support/TempFolder.h"
#include "ui/app/LinkIndicator.h"
#include "ui/app/TuneTakeover.h"
#include "ui/app/WorkerBridge.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpStatic.h"
#include "core/model/PresetFile.h"

namespace vantrel {
namespace {

constexpr int kFaster = 10;
// Room on the wall for a loaded machine, beyond what the worker's own timing allows.
constexpr int kSlackMs = 1500;

class LinkStateTest : public test::LiveWindowTest {
protected:
    void SetUp() override {
        LiveWindowTest::SetUp();
        workerClock = &m_clock;
    }

    LinkState Shown() const { return window->Session()->ShownLink().state; }
    bool WaitShown(LinkState state, int ms) {
        return WaitUntil([&] { return Shown() == state; }, ms);
    }
    // How long the worker takes to find a lost amplifier by its status poll, on the wall.
    int DetectMs() const { return m_clock.WallMs(CDspCtlThread::kStatusPeriodMs) + kSlackMs; }
    // The longest a reconnect attempt waits, on the wall.
    int ReconnectMs() const {
        return m_clock.WallMs(CDspCtlThread::kLongestReconnectMs) + kSlackMs;
    }

    void KillAmplifier() {
        m_port = amp->Port();
        m_memory = amp->ReadMemory(0, 0x10000);
        amp.reset();
    }
    // A fresh amplifier on the port the window knows, with what the old one held or its own tune.
    void StartAmplifierOn(std::uint16_t port, bool sameTune) {
        sim::SimOptions options;
        options.port = port;
        options.channels = 4;
        options.model = 3;
        amp = std::make_unique<sim::VirtualAmplifier>(options);
        ASSERT_TRUE(amp->Start());
        if (sameTune) amp->WriteMemory(0, m_memory.data(), m_memory.size());
    }

    bool PromptSays(const QString& text) const {
        const SkinControls& k = window->Controls();
        return k.Prompt1Stc->Text().contains(text) || k.Prompt2Stc->Text().contains(text);
    }
    QString Adaptor() const {
        return "127.0.0.1:" + QString::number(m_port ? m_port : amp->Port());
    }

    void ExpectShownDown() {
        const SkinControls& k = window->Controls();
        EXPECT_TRUE(k.WiFiBtn->HasGreyLook());
        for (CTpStatic* label : {k.VoltageStc, k.TempStc, k.RunTimeStc, k.ModelStc}) {
            EXPECT_FALSE(label->isEnabled()) << label->Text().toStdString();
        }
        EXPECT_EQ(k.VoltageStc->Text(), "--.- V") << "a stale number";
        EXPECT_EQ(k.TempStc->Text(), "-- C");
        EXPECT_TRUE(PromptSays("Adaptor " + Adaptor() + " not answering"))
            << k.Prompt1Stc->Text().toStdString() << " / " << k.Prompt2Stc->Text().toStdString();
    }
    // Connected again: the values are live, read afresh.
    void ExpectShownLive() {
        const SkinControls& k = window->Controls();
        ASSERT_TRUE(WaitUntil([&] { return k.VoltageStc->Text() == "12.4 V"; }, DetectMs()));
        EXPECT_FALSE(k.WiFiBtn->HasGreyLook());
        for (CTpStatic* label : {k.VoltageStc, k.TempStc, k.RunTimeStc, k.ModelStc}) {
            EXPECT_TRUE(label->isEnabled()) << label->Text().toStdString();
        }
    }

    // A click on level + of `pair`, tried until the window takes it; how long that took on the
    // wall, or -1 when it never did.
    qint64 ClickLevelUntilTaken(std::size_t pair, int ms) {
        QElapsedTimer timer;
        timer.start();
        // Whichever channel of the pair the strip edits.
        const auto levels = [&] {
            const SetupRecord& setup = window->Model().CurrentSetup();
            return setup.Channels[2 * pair].LevelVal + setup.Channels[2 * pair + 1].LevelVal;
        };
        const float before = levels();
        while (timer.elapsed() < ms) {
            ClickOn(window->Controls().LevelPlusBtn[pair]);
            if (levels() != before) return timer.elapsed();
            WaitUntil([] { return false; }, 20);
        }
        return -1;
    }

    std::size_t ImageDownloads() const {
        std::size_t n = 0;
        for (const auto& r : amp->Requests()) {
            n += r.command == CMD_READ_MEMORY && r.payload.size() == 4 &&
                 (r.payload[2] | (r.payload[3] << 8)) == static_cast<int>(kDeviceImageSize);
        }
        return n;
    }

    test::FastClock m_clock{kFaster};
    std::uint16_t m_port = 0;
    std::vector<std::uint8_t> m_memory;
};

// The amplifier loses power and comes back, with its own fresh tune or with the tune it held:
// the window says it is gone, keeps every edit made meanwhile, asks only when the amplifier holds
// something else, and the amplifier ends up playing the window's tune.
TEST_F(LinkStateTest, AKilledAndRestartedAmplifierGetsTheWindowsTuneBack) {
    for (const bool sameTune : {false, true}) {
        SCOPED_TRACE(sameTune ? "the same tune" : "a fresh tune");
        Connect();
        const SkinControls& k = window->Controls();
        TypeInto(k.TrimEdt[0], "-5");
        ASSERT_TRUE(Settle());

        KillAmplifier();
        ASSERT_TRUE(WaitShown(LinkState::NotAnswering, DetectMs()));
        ExpectShownDown();
        EXPECT_FALSE(window->Session()->Online());
        // Edits while it is gone are taken at once.
        TypeInto(k.TrimEdt[1], "-7");
        EXPECT_EQ(window->Model().CurrentSetup().Channels[1].Trim, 7.0f);
        EXPECT_NE(ClickLevelUntilTaken(0, 100), -1) << "input held while the link is down";

        int asked = 0;
        window->editorHooks.askYesNo = [&](const QString& text, const QString&) {
            ++asked;
            EXPECT_EQ(text, TuneTakeover::kKeepTuneQuestion);
            return false;  // keep the window's tune
        };
        StartAmplifierOn(m_port, sameTune);
        ASSERT_TRUE(WaitShown(LinkState::Connected, ReconnectMs()));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(asked, sameTune ? 0 : 1);
        EXPECT_EQ(window->Model().CurrentSetup().Channels[0].Trim, 5.0f);
        EXPECT_EQ(window->Model().CurrentSetup().Channels[1].Trim, 7.0f);
        ExpectAmplifierEqualsWindow(false);
        ExpectShownLive();

        window.reset();
        amp.reset();
        m_port = 0;
    }
}

// The amplifier restarted with a tune of its own after a live edit: the question whether to take
// it is the real box, which opens while the window waits on the download and must take the mouse
// and the keys. No and Escape keep the window's tune, which the amplifier then plays.
TEST_F(LinkStateTest, TheReconnectQuestionTakesTheMouseAndTheKeys) {
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "No by mouse" : "Escape");
        Connect();
        ClickOn(window->Controls().HighONBtn[0]);
        const std::uint8_t edited = window->Model().CurrentSetup().Channels[0].HighPassOn;
        ASSERT_TRUE(Settle());
        KillAmplifier();
        ASSERT_TRUE(WaitShown(LinkState::NotAnswering, DetectMs()));

        bool asked = false;
        bool stuck = false;
        QTimer answering;
        answering.setInterval(10);
        QObject::connect(&answering, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->text() != TuneTakeover::kKeepTuneQuestion) return;
            answering.stop();
            asked = true;
            if (mouse) {
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
            // An answer that was eaten leaves the box open: hidden here, which answers nothing.
            QTimer::singleShot(3000, box, [box, &stuck] {
                stuck = true;
                box->hide();
            });
        });
        answering.start();
        StartAmplifierOn(m_port, false);
        ASSERT_TRUE(WaitUntil([&] { return asked; }, ReconnectMs()));
        ASSERT_TRUE(WaitShown(LinkState::Connected, ReconnectMs()));
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(stuck) << "the answer never reached the box";
        EXPECT_EQ(window->Model().CurrentSetup().Channels[0].HighPassOn, edited);
        ExpectAmplifierEqualsWindow(false);

        window.reset();
        amp.reset();
        m_port = 0;
    }
}

// Closing with work the amplifier never stored while it is gone: it cannot be stored, so the
// question offers a preset file instead. Yes saves it there and closes; a save dialog cancelled,
// or Cancel, keeps the window with its tune; No closes. Work the preset in use already holds is
// closed without a question; a preset of one key opened holds no more than that key, so the
// tune is in no file and closing asks.
TEST_F(LinkStateTest, ClosingWhileTheAmplifierIsGoneOffersAPresetFile) {
    const test::TempFolder folder("vantrel-close");
    struct Case {
        const char* name;
        bool savedFirst;  // Ctrl+S to a preset before closing
        bool openedOneKey;  // a preset of one key opened before closing
        Answer answer;
        bool fileChosen;
        bool closes;
    };
    const Case cases[] = {
        {"Yes, a file chosen", false, false, Answer::Yes, true, true},
        {"Yes, the save dialog cancelled", false, false, Answer::Yes, false, false},
        {"No", false, false, Answer::No, false, true},
        {"Cancel", false, false, Answer::Cancel, false, false},
        {"saved to the preset in use", true, false, Answer::Cancel, true, true},
        {"a preset of one key opened", false, true, Answer::Cancel, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder / ("tune" + std::to_string(++n) + ".dat");
        Connect();
        TypeInto(window->Controls().TrimEdt[0], "-6");
        ASSERT_TRUE(Settle());
        KillAmplifier();
        ASSERT_TRUE(WaitShown(LinkState::NotAnswering, DetectMs()));

        std::vector<std::string> asked;
        window->editorHooks.askYesNoCancel = [&](const QString& text, const QString&) {
            asked.push_back(text.toStdString());
            return c.answer;
        };
        window->editorHooks.choosePresetToSave = [&]() -> std::optional<std::filesystem::path> {
            if (c.fileChosen) return file;
            return std::nullopt;
        };
        if (c.savedFirst) {
            window->SavePreset();
            ASSERT_EQ(window->PresetInUse(), file);
        }
        if (c.openedOneKey) {
            const std::filesystem::path oneKey = folder / "one-key.dat";
            std::ofstream(oneKey, std::ios::binary) << "[Setup1]\r\nChannel2\\Delay\\Trim=4\r\n";
            window->editorHooks.choosePresetToOpen = [oneKey] { return oneKey; };
            ClickOn(window->Controls().OpenBtn);
            ASSERT_EQ(window->PresetInUse(), oneKey);
        }
        window->close();

        const std::vector<std::string> question{TuneTakeover::kSaveToFileQuestion};
        EXPECT_EQ(asked, c.savedFirst ? std::vector<std::string>{} : question);
        EXPECT_EQ(window->isVisible(), !c.closes);
        const int setup = window->Model().CurrentSetupIndex;
        EXPECT_EQ(window->Model().Setups[setup].Channels[0].Trim, 6.0f) << "the tune is kept";
        ASSERT_EQ(std::filesystem::exists(file), c.fileChosen);
        if (c.fileChosen) {
            ParameterModel saved;
            InitSetups(saved);
            ASSERT_TRUE(static_cast<bool>(LoadPresetFile(saved, file)));
            EXPECT_EQ(saved.Setups[setup].Channels[0].Trim, 6.0f);
        }
        window.reset();
        m_port = 0;
    }
}

// A stalled amplifier holds the window for one transaction's time-out at most, once: the write is
// not tried again while the link is not answering, the edits made meanwhile are taken at once and
// reach the amplifier when it answers again.
TEST_F(LinkStateTest, AStalledAmplifierCostsOneTimeOutNotOnePerEdit) {
    Connect();
    const SkinControls& k = window->Controls();
    amp->InjectFault(CMD_WRITE_PARAMS, sim::Fault::Stall);
    TypeInto(k.TrimEdt[0], "-3");
    ASSERT_TRUE(WaitUntil([&] { return Count(CMD_WRITE_PARAMS) > 0; }, 5000));

    const qint64 taken = ClickLevelUntilTaken(1, 10000);
    ASSERT_NE(taken, -1) << "input never taken";
    EXPECT_LE(taken, m_clock.WallMs(kWriteParamsTimeoutMs) + kSlackMs);

    ASSERT_TRUE(WaitShown(LinkState::NotAnswering, 5000));
    ExpectShownDown();
    const std::size_t writes = Count(CMD_WRITE_PARAMS);
    const std::size_t downloads = ImageDownloads();
    for (int i = 0; i < 3; ++i) EXPECT_NE(ClickLevelUntilTaken(0, 100), -1);
    TypeInto(k.TrimEdt[3], "-9");
    // Two reconnects: each may send the tune once, and finds the amplifier stalled again.
    ASSERT_TRUE(WaitUntil([&] { return ImageDownloads() >= downloads + 2; }, 2 * ReconnectMs()));
    EXPECT_LE(Count(CMD_WRITE_PARAMS) - writes, ImageDownloads() - downloads)
        << "a write was sent again while the link was not answering";

    amp->ClearFaults();
    ASSERT_TRUE(WaitShown(LinkState::Connected, 3 * ReconnectMs()));
    ASSERT_TRUE(Settle());
    const SetupRecord& setup = window->Model().CurrentSetup();
    EXPECT_EQ(setup.Channels[0].Trim, 3.0f);
    EXPECT_EQ(setup.Channels[3].Trim, 9.0f);
    ExpectAmplifierEqualsWindow(false);
    ExpectShownLive();
}

// An adaptor that refuses every connection: a left click on the WiFi button tries at once instead
// of waiting out the back-off, and once it accepts again the edits made meanwhile reach the
// amplifier without a question.
TEST_F(LinkStateTest, ALeftClickOnTheWiFiButtonRetriesARefusingAdaptorAtOnce) {
    Connect();
    const SkinControls& k = window->Controls();
    int asked = 0;
    window->editorHooks.askYesNo = [&](const QString&, const QString&) { return ++asked, false; };
    amp->RefuseConnections(1 << 30);
    ASSERT_TRUE(WaitShown(LinkState::NotAnswering, DetectMs()));
    ExpectShownDown();
    TypeInto(k.TrimEdt[2], "-6");
    EXPECT_EQ(window->Model().CurrentSetup().Channels[2].Trim, 6.0f);

    // Attempts after 1, 2, 4 and 8 s, one connection each; the next waits 10 s.
    const std::size_t down = amp->ConnectionCount();
    ASSERT_TRUE(WaitUntil([&] { return amp->ConnectionCount() >= down + 4; }, 3 * ReconnectMs()));
    const std::size_t attempts = amp->ConnectionCount();
    ClickOn(k.WiFiBtn);
    EXPECT_TRUE(WaitUntil([&] { return amp->ConnectionCount() > attempts; },
                          m_clock.WallMs(CDspCtlThread::kLongestReconnectMs) / 2))
        << "the click did not try at once";

    amp->RefuseConnections(0);
    ClickOn(k.WiFiBtn);
    ASSERT_TRUE(
        WaitShown(LinkState::Connected, m_clock.WallMs(CDspCtlThread::kLongestReconnectMs) / 2))
        << "the click did not reconnect at once";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(asked, 0);
    ExpectAmplifierEqualsWindow(false);
    ExpectShownLive();
}

// The status texts of `label` in a grab of the window: how many pixels are near `colour` beyond
// those the background has there.
int TextPixels(const QImage& shot, const QImage& background, const QWidget* label,
               const QColor& colour) {
    const auto near = [&](const QColor& c) {
        return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                   std::abs(c.blue() - colour.blue()) <
               30;
    };
    int count = 0;
    const QRect r = label->geometry();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            count += near(shot.pixelColor(x, y)) ? 1 : 0;
            count -= near(background.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// Started with no amplifier there: greyed status and bars, the prompt names the address; the
// amplifier switched on later is found without a click, and its values show in the skin's colour.
TEST_F(LinkStateTest, StartingWithoutAnAmplifierShowsItAndConnectsWhenItComes) {
    test::ReservedPort reserved;
    ASSERT_NE(reserved.Port(), 0);
    m_port = reserved.Port();
    OpenWindow(m_port);
    window->show();
    ASSERT_TRUE(WaitShown(LinkState::NotAnswering, DetectMs()));
    ExpectShownDown();

    const SkinControls& k = window->Controls();
    const QImage background = window->MainBackground().convertToFormat(QImage::Format_RGB32);
    const QColor skin = k.VoltageStc->TextColor();
    const QColor grey(128, 128, 128);
    const QImage down = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const CTpStatic* label : {k.VoltageStc, k.TempStc, k.RunTimeStc}) {
        EXPECT_GT(TextPixels(down, background, label, grey), 10) << "not drawn grey";
        EXPECT_LT(TextPixels(down, background, label, skin), 3) << "drawn live";
    }
    const QRect wifi = k.WiFiBtn->geometry();

    StartAmplifierOn(m_port, false);
    ASSERT_TRUE(window->WaitForSetups(ReconnectMs()));
    ASSERT_TRUE(WaitShown(LinkState::Connected, ReconnectMs()));
    ExpectShownLive();
    const QImage live = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const CTpStatic* label : {k.VoltageStc, k.TempStc, k.RunTimeStc}) {
        EXPECT_GT(TextPixels(live, background, label, skin), 10) << "not drawn live";
    }
    EXPECT_NE(down.copy(wifi), live.copy(wifi)) << "the WiFi bars look the same down and up";
}

// The busy wait of one operation holds input no longer than the limit it came with, and ends at
// once when the worker is done first.
TEST(BusyWaitLimitTest, TheWaitEndsAtItsLimitOrWhenTheWorkerIsDone) {
    struct Case {
        int limitMs;
        int busyForMs;  // the worker's operation; -1 never ends
        int endsAfterMs;
    };
    for (const Case c : {Case{100, -1, 100}, Case{5000, 50, 50}}) {
        SCOPED_TRACE(c.limitMs);
        WorkerBridge bridge;
        std::atomic<bool> busy{true};
        bridge.SetBusyFlag(busy);
        if (c.busyForMs >= 0) QTimer::singleShot(c.busyForMs, [&] { busy = false; });
        QElapsedTimer timer;
        timer.start();
        bridge.Deliver({UM_BUSY, {}, c.limitMs, {}});
        EXPECT_GE(timer.elapsed(), c.endsAfterMs * 9 / 10);  // coarse timers may fire early
        EXPECT_LT(timer.elapsed(), c.endsAfterMs + kSlackMs);
        EXPECT_FALSE(bridge.IsWaiting());
    }
}

// What the prompt says as the link changes, in the system's own words.
TEST(LinkIndicatorTest, ThePromptSaysEachChangeOfTheLink) {
    struct Case {
        LinkState state;
        bool network;
        bool afterLoss;
        const char* text;
    };
    const Case cases[] = {
        {LinkState::NotAnswering, true, true, "Adaptor 10.0.0.1 not answering, retrying..."},
        {LinkState::Connecting, true, true, "Adaptor 10.0.0.1 answering, reconnecting..."},
        {LinkState::Connected, true, true, "Adaptor 10.0.0.1 reconnected."},
        {LinkState::Connecting, true, false, ""},  // the worker's texts say it
        {LinkState::Connected, true, false, ""},
        {LinkState::Offline, true, false, ""},
        {LinkState::Connected, false, false, LinkIndicator::kNoNetworkText},
    };
    for (const Case& c : cases) {
        const LinkView view{c.state, c.network, "10.0.0.1"};
        EXPECT_EQ(LinkIndicator::PromptFor(view, c.afterLoss).toStdString(), c.text);
    }
}

}  // namespace
}  // namespace vantrel
