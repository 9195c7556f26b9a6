/*
 * Tests the bridge between worker threads and the window thread, its busy wait, its status and
 * prompt display, and the "Device Select" dialog. A worker posts a WindowMessage with
 * PostToWindow, and the handler set by SetHandler later receives it, queued on the window thread.
 * A worker's AskYesNo or SelectDevice blocks until the window thread answers, either through
 * DialogHooks passed in with SetDialogs or through default dialogs. Shutdown answers no or cancel
 * and drops whatever is still queued. Delivering UM_BUSY starts a wait that drops input to the
 * window but keeps painting, and ends on the first result text or when the busy flag clears.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialogs/CUpdateDlg.h"
#include "ui/app/WorkerBridge.h"
#include "ui/controls/CLedCtl.h"
#include "ui/controls/CTpStatic.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Builds a result-text message. The text is moved in, so the message holds its own string; lParam
// defaults to 0, and the first bridge test posts 1 and checks that it arrives.
WindowMessage Text(std::string text, std::intptr_t lParam = 0) {
    WindowMessage message;
    message.message = UM_RESULT_TEXT;
    message.text = std::move(text);
    message.lParam = lParam;
    return message;
}

// Sets only the message number; every other field keeps its default.
WindowMessage Plain(std::uint32_t number) {
    WindowMessage message;
    message.message = number;
    return message;
}

// Used inside handlers and hooks to record whether they ran on the thread that owns qApp, which is
// the window thread.
bool OnWindowThread() { return QThread::currentThread() == qApp->thread(); }

// Six entries shared by the bridge and dialog tests: two share the name "A2" (positions 0 and 5),
// and one has channel count 255, which the dialog shows as "ALL".
DeviceCatalogue TestCatalogue() {
    DeviceCatalogue catalogue;
    catalogue.Entries = {
        {"A2", 2, "ClassD", 100, 0},     {"B4", 4, "ClassAB", 100, 1},
        {"C2", 2, "ClassAB", 100, 2},    {"Any", 255, "ClassD", 100, 3},
        {"E2", 2, "ClassD", 100, 4},     {"A2", 6, "ClassD Bass", 100, 5},
    };
    return catalogue;
}

// --- worker messages and questions across threads ---

TEST(WorkerBridgeTest, PostFromWorkerThreadArrivesQueuedOnWindowThreadWithOwnedCopies) {
    WorkerBridge bridge;
    std::vector<WindowMessage> received;
    bool allOnWindowThread = true;
    bridge.SetHandler([&](const WindowMessage& m) {
        allOnWindowThread = allOnWindowThread && OnWindowThread();
        received.push_back(m);
    });

    // The worker posts and then overwrites its buffer at once. The first message must still carry
    // the old text, which shows the bridge keeps its own copy.
    std::thread worker([&bridge] {
        // The worker reuses its text buffer for the next result at once.
        std::string buffer = "0000012c Set OK.";
        bridge.PostToWindow(Text(buffer, 1));
        buffer.assign("garbage garbage garbage");
        WindowMessage status = Plain(UM_STATUS);
        // Voltage is in tenths, so 124 would show as "12.4 V"; only voltage and runningMinutes are
        // checked on arrival.
        status.status = {124, 100, 1, 1234};
        bridge.PostToWindow(status);
    });
    // After join both posts are done; an empty `received` shows that neither was handled on the
    // worker's thread.
    worker.join();
    EXPECT_TRUE(received.empty()) << "handled on the posting thread instead of queued";

    // qWaitFor runs the event loop, and that is what delivers the queued messages to the handler.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 5000));
    EXPECT_TRUE(allOnWindowThread);
    EXPECT_EQ(received[0].message, UM_RESULT_TEXT);
    EXPECT_EQ(received[0].text, "0000012c Set OK.");
    EXPECT_EQ(received[0].lParam, 1);
    EXPECT_EQ(received[1].message, UM_STATUS);
    EXPECT_EQ(received[1].status.voltage, 124);
    EXPECT_EQ(received[1].status.runningMinutes, 1234u);
}

TEST(WorkerBridgeTest, QuestionsFromWorkerAreAnsweredOnWindowThroughHooks) {
    std::string askedText;
    QString askedCaption;
    std::uint16_t askedPreset = 0;
    std::size_t askedEntries = 0;
    bool hooksOnWindowThread = true;
    DialogHooks hooks;
    hooks.askYesNo = [&](const QString& text, const QString& caption) {
        hooksOnWindowThread = hooksOnWindowThread && OnWindowThread();
        askedText = text.toStdString();
        askedCaption = caption;
        return true;
    };
    hooks.selectDevice = [&](const DeviceCatalogue& catalogue, std::uint16_t preset) {
        hooksOnWindowThread = hooksOnWindowThread && OnWindowThread();
        askedPreset = preset;
        askedEntries = catalogue.Entries.size();
        return std::optional<std::uint8_t>(3);
    };
    // With no parent widget, the hooks stand in for every dialog, so nothing is shown.
    const Dialogs dialogs(nullptr, hooks);
    WorkerBridge bridge;
    bridge.SetDialogs(dialogs);

    const DeviceCatalogue catalogue = TestCatalogue();
    // The worker blocks inside AskYesNo until the window thread answers, so the answers arrive
    // only while qWaitFor below runs events.
    auto answers = std::async(std::launch::async, [&] {
        const bool yes = bridge.AskYesNo("New firmware available, Update?");
        return std::make_pair(yes, bridge.SelectDevice(catalogue, 4));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.wait_for(0s) == std::future_status::ready; },
                                5000));
    const auto [yes, index] = answers.get();
    EXPECT_TRUE(yes);
    EXPECT_EQ(index, std::optional<std::uint8_t>(3));
    EXPECT_TRUE(hooksOnWindowThread);
    EXPECT_EQ(askedText, "New firmware available, Update?");
    // The caller passed only the text; the bridge supplies the "Update Firmware" caption itself.
    EXPECT_EQ(askedCaption, "Update Firmware");
    EXPECT_EQ(askedPreset, 4);
    EXPECT_EQ(askedEntries, 6u);
}

// Hooks that count calls: after Shutdown, the expected count stays 0, so no question reaches the
// window.
TEST(WorkerBridgeTest, ShutdownAnswersNoAndCancelWithoutTheWindow) {
    int hookCalls = 0;
    DialogHooks hooks;
    hooks.askYesNo = [&](const QString&, const QString&) { return ++hookCalls, true; };
    hooks.selectDevice = [&](const DeviceCatalogue&, std::uint16_t) {
        ++hookCalls;
        return std::optional<std::uint8_t>(0);
    };
    const Dialogs dialogs(nullptr, hooks);
    WorkerBridge bridge;
    bridge.SetDialogs(dialogs);
    std::vector<WindowMessage> received;
    bridge.SetHandler([&](const WindowMessage& m) { received.push_back(m); });

    // Asked before or after Shutdown (the race is the point): the window never runs the event
    // loop here, yet the worker must get its answer.
    const DeviceCatalogue catalogue = TestCatalogue();
    // This question may start before or after Shutdown. Either way it must finish within five
    // seconds, although no event loop runs here.
    auto pending = std::async(std::launch::async, [&] { return bridge.AskYesNo("Update?"); });
    // Queued before Shutdown; the handler must still never see it.
    bridge.PostToWindow(Text("late"));
    bridge.Shutdown();
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready) << "worker left waiting";
    EXPECT_FALSE(pending.get());

    auto later = std::async(std::launch::async, [&] { return bridge.SelectDevice(catalogue, 0); });
    ASSERT_EQ(later.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(later.get(), std::nullopt);
    // Asked on the window thread after Shutdown: the answer is no at once, with no dialog shown.
    EXPECT_FALSE(bridge.AskYesNo("on the window thread"));

    // Whatever was still queued does nothing once shut down.
    QCoreApplication::processEvents();
    EXPECT_EQ(hookCalls, 0);
    EXPECT_TRUE(received.empty());
}

// No hooks are set, so the default dialogs appear; AskYesNo blocks in the box's own event loop on
// this thread.
TEST(WorkerBridgeTest, DefaultQuestionsShowMessageBoxAndDeviceSelect) {
    WorkerBridge bridge;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // A zero-delay timer fires inside that modal loop, finds the box, records it and clicks Yes.
    // An ASSERT inside the lambda leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(bridge.AskYesNo("New firmware available, Update?\n Note: All setup will lost!"));
    EXPECT_EQ(caption, "Update Firmware");
    EXPECT_EQ(text, "New firmware available, Update?\n Note: All setup will lost!");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);

    QString title;
    // Same approach for the device dialog: pressing OK with preset 2 keeps "C2", which is entry 2,
    // so index 2 comes back.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->OkButton()->click();
    });
    EXPECT_EQ(bridge.SelectDevice(TestCatalogue(), 2), std::optional<std::uint8_t>(2));
    EXPECT_EQ(title, "Device Select");
}

// --- busy wait ---

class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    // Counts paint events, so a test can prove painting went on during the busy wait.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// One window with a button, an edit and a painter; the bridge reads `busy` as its busy flag, and
// its handler collects each message's text.
class BusyWaitTest : public testing::Test {
protected:
    BusyWaitTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(edit);
        layout->addWidget(painter);
        painter->setMinimumSize(20, 20);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        bridge.SetBusyFlag(busy);
        bridge.SetHandler([this](const WindowMessage& m) { texts.push_back(m.text); });
        window.show();
        // The window must be exposed before synthetic clicks, keys and paints reach it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
    }

    // Input a user might give; counted by `clicks` and the edit's text.
    void GiveInput() {
        // Accepted input shows as clicks == 1 and edit text "x"; dropped input leaves 0 and "".
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_X);
    }

    // The wait must end by itself; this only keeps a broken wait from hanging the run.
    void Failsafe() {
        // Parented to the window, so the timer goes away with it. Tests check failsafeFired is
        // false, so a wait that ended only here still fails.
        QTimer::singleShot(5000, &window, [this] {
            failsafeFired = true;
            busy = false;
        });
    }

    // Declared before the bridge, so it is destroyed after it and outlives every read the bridge
    // makes of it.
    std::atomic<bool> busy{false};
    WorkerBridge bridge;
    QWidget window;
    // These widgets are children of `window`, which owns and deletes them.
    QPushButton* button = new QPushButton(QStringLiteral("B"), &window);
    QLineEdit* edit = new QLineEdit(&window);
    PaintCounter* painter = new PaintCounter(&window);
    int clicks = 0;
    bool failsafeFired = false;
    std::vector<std::string> texts;
};

// With the flag already clear, Deliver must return at once, with no wait cursor and nothing handed
// to the handler.
TEST_F(BusyWaitTest, BusyAfterTheOperationEndedReturnsAtOnceAndChangesNothing) {
    busy = false;
    bridge.Deliver(Plain(UM_BUSY));
    EXPECT_FALSE(bridge.IsWaiting());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(texts.empty());

    GiveInput();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->text(), "x");
}

// The busy flag stays set throughout, so only the posted text can end this wait.
TEST_F(BusyWaitTest, InputIsDroppedPaintingGoesOnAndTheFirstResultTextEndsTheWait) {
    busy = true;
    Failsafe();
    bool waitingWithCursor = false;
    int paintsBefore = 0;
    int tries = 0;
    QTimer step;
    step.setInterval(5);
    // Runs every 5 ms inside the busy wait's own loop. The first tick samples the cursor, gives
    // input and asks for a repaint; later ticks wait for that paint, or 200 tries (about a
    // second).
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (tries++ == 0) {
            waitingWithCursor = bridge.IsWaiting() && QGuiApplication::overrideCursor() &&
                                QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            GiveInput();
            paintsBefore = painter->paints;
            painter->update();
            return;
        }
        // Returning keeps the timer ticking until the requested paint arrives or the try limit is
        // reached.
        if (painter->paints == paintsBefore && tries < 200) return;
        step.stop();
        // Two texts from the worker: the first ends the wait, both are shown.
        bridge.PostToWindow(Text("Load setup OK."));
        bridge.PostToWindow(Text("Set OK."));
    });
    step.start();

    // Blocks in the wait until one of the posted texts ends it.
    bridge.Deliver(Plain(UM_BUSY));  // returns when the wait ends

    EXPECT_FALSE(failsafeFired);
    EXPECT_TRUE(waitingWithCursor);
    EXPECT_GT(painter->paints, paintsBefore) << "no painting during the wait";
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit->text(), "");
    // Still true, so the wait did not end because the flag cleared.
    EXPECT_TRUE(busy) << "the text, not the flag, ended the wait";
    EXPECT_FALSE(bridge.IsWaiting());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Lets any message still queued after the wait reach the handler before the texts are
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts, (std::vector<std::string>{"Load setup OK.", "Set OK."}));

    // The earlier click and key were dropped, so one click and a single "x" here show input works
    // again.
    GiveInput();
    EXPECT_EQ(clicks, 1) << "input still dropped after the wait";
    EXPECT_EQ(edit->text(), "x");
}

TEST_F(BusyWaitTest, BusyClearingEndsTheWait) {
    busy = true;
    Failsafe();
    // Fires inside the wait's loop, so clearing the flag is what ends it.
    QTimer::singleShot(0, &window, [this] { busy = false; });
    bridge.Deliver(Plain(UM_BUSY));
    EXPECT_FALSE(failsafeFired);
    EXPECT_FALSE(bridge.IsWaiting());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(BusyWaitTest, QuestionOpenedDuringTheWaitTakesInput) {
    busy = true;
    Failsafe();
    // The worker may ask while the window still waits on a stale busy message; the user must be
    // able to answer, or the worker and the window wait on each other.
    DialogHooks hooks;
    // Stands in for a user answering: it says yes only if the key reached the edit, which means
    // input is not dropped while the question is open.
    hooks.askYesNo = [this](const QString&, const QString&) {
        QTest::keyClick(edit, Qt::Key_X);
        return edit->text() == "x";
    };
    const Dialogs dialogs(nullptr, hooks);
    bridge.SetDialogs(dialogs);
    std::future<bool> answer;
    QTimer::singleShot(0, &window, [&] {
        // Started from inside the wait; after the answer, the posted text ends the wait, so a
        // dropped answer would leave the failsafe to fire.
        answer = std::async(std::launch::async, [this] {
            const bool yes = bridge.AskYesNo("Update?");
            bridge.PostToWindow(Text("Updating in progress, please wait..."));
            return yes;
        });
    });
    bridge.Deliver(Plain(UM_BUSY));
    EXPECT_FALSE(failsafeFired);
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

// Every kind of window the tool opens (message boxes, "Device Select", a file dialog, a menu),
// opened from inside a busy wait as a worker message's handler opens it, is answered with the
// mouse and with the keyboard, while the window that was there before still takes nothing.
TEST_F(BusyWaitTest, EveryWindowOpenedDuringTheWaitTakesTheMouseAndTheKeys) {
    // A bare name, in the folder the dialog starts in: a path would open the name completer's
    // list, which takes the Enter meant for the dialog.
    const std::string typedName = "vantrel-bridge-" + std::to_string(::getpid()) + ".dat";
    // Where the dialog should resolve the bare name typed below: the current folder plus
    // typedName.
    const std::string typedFile = (std::filesystem::current_path() / typedName).string();
    using Act = std::function<void(QWidget*)>;
    // Each helper returns an action that answers the open window; `click` presses one standard
    // button of a message box.
    const auto click = [](QMessageBox::StandardButton which) -> Act {
        return [which](QWidget* w) {
            QTest::mouseClick(static_cast<QMessageBox*>(w)->button(which), Qt::LeftButton);
        };
    };
    const auto key = [](Qt::Key k) -> Act { return [k](QWidget* w) { QTest::keyClick(w, k); }; };
    // Turns an optional path into text, with "none" for no choice.
    const auto text = [](std::optional<std::filesystem::path> path) {
        return path ? path->string() : std::string("none");
    };
    // One kind of window: how to open it, and the answer expected after a mouse action and after a
    // key action.
    struct Case {
        const char* what;
        std::function<std::string(const Dialogs&)> open;
        Act byMouse;
        std::string mouseAnswer;
        Act byKey;
        std::string keyAnswer;
    };
    // Escape answers each window differently: "ok" for a warning, "no" for yes/no, "cancel" for
    // yes/no/cancel and "none" for the device list. The file dialog takes a typed name and Enter,
    // and the menu takes Down then Return, which is expected to pick 7.
    const Case cases[] = {
        {"warning",
         [](const Dialogs& d) { return d.Warn("Store failed.", "Warning"), std::string("ok"); },
         click(QMessageBox::Ok), "ok", key(Qt::Key_Escape), "ok"},
        {"yes/no",
         [](const Dialogs& d) { return d.AskYesNo("Update?", "Update Firmware") ? "yes" : "no"; },
         click(QMessageBox::Yes), "yes", key(Qt::Key_Escape), "no"},
        {"yes/no/cancel",
         [](const Dialogs& d) {
             const char* names[] = {"yes", "no", "cancel"};
             // Indexes names by the result's integer value, so it expects yes, no and cancel to be
             // 0, 1 and 2.
             return std::string(names[static_cast<int>(d.AskYesNoCancel("Discard?", "Warning"))]);
         },
         click(QMessageBox::No), "no", key(Qt::Key_Escape), "cancel"},
        {"device select",
         [](const Dialogs& d) {
             const auto index = d.SelectDevice(TestCatalogue(), 2);
             return index ? std::to_string(*index) : std::string("none");
         },
         [](QWidget* w) {
             QTest::mouseClick(static_cast<CUpdateDlg*>(w)->OkButton(), Qt::LeftButton);
         },
         "2", key(Qt::Key_Escape), "none"},
        {"file dialog", [&](const Dialogs& d) { return text(d.ChoosePresetToSave()); },
         [](QWidget* w) {
             auto* box = w->findChild<QDialogButtonBox*>();
             QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
         },
         "none",
         [&](QWidget* w) {
             QTest::keyClicks(w->focusWidget(), QString::fromStdString(typedName));
             QTest::keyClick(w->focusWidget(), Qt::Key_Return);
         },
         typedFile},
        {"menu",
         [](const Dialogs& d) {
             return std::to_string(d.PopupMenu({{7, "Reset"}, {8, "Copy"}}, QPoint(10, 10)));
         },
         [](QWidget* w) {
             auto* menu = static_cast<QMenu*>(w);
             QTest::mouseClick(menu, Qt::LeftButton, {},
                               menu->actionGeometry(menu->actions().at(1)).center());
         },
         "8",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_Down);
             QTest::keyClick(w, Qt::Key_Return);
         },
         "7"},
    };
    // Empty hooks, so real dialogs open with `window` as their parent.
    DialogHooks none;
    const Dialogs dialogs(&window, none);
    for (const Case& c : cases) {
        for (const bool mouse : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (mouse ? " by mouse" : " by key"));
            busy = true;
            std::string answer;
            bool arrow = false;
            bool stuck = false;
            QTimer answering;
            answering.setInterval(10);
            // Polls every 10 ms for a popup, then a modal, other than the waiting window, and
            // answers the first one it finds once only.
            QObject::connect(&answering, &QTimer::timeout, [&] {
                QWidget* open = QApplication::activePopupWidget();
                if (!open) open = QApplication::activeModalWidget();
                if (!open || open == &window) return;
                answering.stop();
                // Records whether the wait cursor has given way to an arrow while this window is
                // open.
                arrow = QGuiApplication::overrideCursor() &&
                        QGuiApplication::overrideCursor()->shape() == Qt::ArrowCursor;
                GiveInput();  // the window behind it still waits
                (mouse ? c.byMouse : c.byKey)(open);
                // Input that was eaten leaves it open: hidden here (no input) so the run goes on.
                QTimer::singleShot(2000, open, [open, &stuck] {
                    stuck = true;
                    open->hide();
                });
            });
            // Opens the window from inside Deliver's wait, as a message handler would, and clears
            // the flag afterwards so the wait can end.
            QTimer::singleShot(0, &window, [&] {
                answering.start();
                answer = c.open(dialogs);
                busy = false;
            });
            bridge.Deliver(Plain(UM_BUSY));
            EXPECT_FALSE(stuck) << "the answer never reached it";
            // A window hidden by the two-second timer returns nothing, so the expected answer is
            // then empty.
            EXPECT_EQ(answer, stuck ? "" : (mouse ? c.mouseAnswer : c.keyAnswer));
            EXPECT_TRUE(arrow) << "no arrow over it";
            EXPECT_EQ(clicks, 0);
            EXPECT_EQ(edit->text(), "");
            // Each round must leave no override cursor behind, so the next round starts clean.
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        }
    }
}

// --- prompt and status display ---

TEST(WorkerBridgeDisplayTest, PromptMovesTheCurrentLineUp) {
    // Two display fields; each prompt moves the current line into `previous` before showing the
    // new one.
    CTpStatic current(nullptr, 1), previous(nullptr, 2);
    ShowPrompt(current, previous, std::string("Connect to Adaptor"));
    ShowPrompt(current, previous, std::string("Loading..."));
    EXPECT_EQ(current.Text(), "Loading...");
    EXPECT_EQ(previous.Text(), "Connect to Adaptor");
}

TEST(WorkerBridgeDisplayTest, StatusTextsAndProtectionLeds) {
    struct Case {
        StatusRecord status;
        const char* voltage;
        const char* temperature;
        const char* running;
        bool leds;
    };
    // Each case shows its own record; the third follows one that lit the LEDs and must turn them
    // off again.
    const Case cases[] = {
        {{124, 128, 0, 1234}, "12.4 V", "0 C", "1234 m", false},  // negative reading gives 0
        {{138, 100, 2, 0}, "13.8 V", "45 C", "0 m", true},
        {{0, 0, 0, 4294967290u}, "0.0 V", "0 C", "4294967290 m", false},  // LEDs go dark again
    };
    CTpStatic voltage(nullptr, 1), temperature(nullptr, 2), running(nullptr, 3);
    CLedCtl led1(nullptr, 4), led2(nullptr, 5), led3(nullptr, 6);
    for (const Case& c : cases) {
        ShowStatus(voltage, temperature, running, {&led1, &led2, &led3}, c.status);
        EXPECT_EQ(voltage.Text(), c.voltage);
        EXPECT_EQ(temperature.Text(), c.temperature);
        EXPECT_EQ(running.Text(), c.running);
        EXPECT_EQ(led1.IsLedOn(), c.leds);
        EXPECT_EQ(led2.IsLedOn(), c.leds);
        EXPECT_EQ(led3.IsLedOn(), c.leds);
    }
}

// --- "Device Select" ---

QStringList Items(const QComboBox* list) {
    // Collects every item's text, in list order.
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

TEST(CUpdateDlgTest, OpensWithThePresetModelSelected) {
    struct Case {
        std::uint16_t preset;
        QString model, channels, type;
    };
    const Case cases[] = {
        {2, "C2", "2", "ClassAB"},
        {3, "Any", "ALL", "ClassD"},          // Channels 255 shows as "ALL"
        {5, "A2", "6", "ClassD Bass"},        // the later of two equal names
        {99, "", "", ""},                     // no such code: nothing selected
    };
    for (const Case& c : cases) {
        // The model list always holds all six names; the preset picks which entry is selected and
        // sets the channel and type lists to match it.
        CUpdateDlg dialog(TestCatalogue(), c.preset);
        EXPECT_EQ(dialog.windowTitle(), "Device Select");
        EXPECT_EQ(Items(dialog.ModelList()),
                  QStringList({"A2", "B4", "C2", "Any", "E2", "A2"}));
        EXPECT_EQ(dialog.ModelList()->currentText(), c.model) << c.preset;
        EXPECT_EQ(dialog.ChannelsList()->currentText(), c.channels) << c.preset;
        EXPECT_EQ(dialog.TypeList()->currentText(), c.type) << c.preset;
        EXPECT_EQ(Items(dialog.ChannelsList()), QStringList({"1", "2", "4", "6", "ALL"}));
        EXPECT_EQ(Items(dialog.TypeList()),
                  QStringList({"ClassAB", "ClassD", "ClassD Bass", "ALL"}));
    }
}

TEST(CUpdateDlgTest, ChannelAndTypeListsFilterTheModels) {
    // Preset 0 selects the first "A2" (2 channels, ClassD), so channels 2 and type ClassD start as
    // the filter.
    CUpdateDlg dialog(TestCatalogue(), 0);  // "A2": 2 channels, ClassD
    QComboBox* models = dialog.ModelList();

    // With ALL channels and type ClassD, three models remain: "A2", "Any" and "E2"; "A2" with
    // ClassD Bass is left out.
    dialog.ChannelsList()->setCurrentText("ALL");
    EXPECT_EQ(Items(models), QStringList({"A2", "Any", "E2"}));
    dialog.ChannelsList()->setCurrentText("2");
    EXPECT_EQ(Items(models), QStringList({"A2", "E2"})) << "a 255 entry only under ALL";
    // With 2 channels and any type: "A2", "C2" and "E2".
    dialog.TypeList()->setCurrentText("ALL");
    EXPECT_EQ(Items(models), QStringList({"A2", "C2", "E2"}));
    EXPECT_EQ(models->currentIndex(), 0);

    // A model shows its channels and type without narrowing the list.
    models->setCurrentIndex(1);
    EXPECT_EQ(dialog.ChannelsList()->currentText(), "2");
    EXPECT_EQ(dialog.TypeList()->currentText(), "ClassAB");
    EXPECT_EQ(models->count(), 3);

    // Nothing passes: an empty list, and OK picks nothing.
    dialog.ChannelsList()->setCurrentText("6");
    EXPECT_EQ(models->count(), 0);
    QTimer::singleShot(0, &dialog, [&] { dialog.OkButton()->click(); });
    EXPECT_EQ(dialog.Run(), std::nullopt);
}

TEST(CUpdateDlgTest, OkReturnsTheCatalogueIndexAndCancelNothing) {
    struct Case {
        std::uint16_t preset;
        bool ok;
        std::optional<std::uint8_t> result;
        std::uint8_t resultByte;
    };
    // Cancel gives no index, and ResultByte then reads 255.
    const Case cases[] = {
        {2, true, 2, 2},
        {0, true, 5, 5},  // equal names: the later entry
        {2, false, std::nullopt, 255},
    };
    for (const Case& c : cases) {
        CUpdateDlg dialog(TestCatalogue(), c.preset);
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(dialog.isVisible());
            (c.ok ? dialog.OkButton() : dialog.CancelButton())->click();
        });
        EXPECT_EQ(dialog.Run(), c.result) << c.preset;
        EXPECT_EQ(dialog.ResultByte(), c.resultByte);
    }
}

// An unreadable catalogue makes Run return nothing without showing the dialog; the timer never
// fires before the checks.
TEST(CUpdateDlgTest, MissingCatalogueCancelsWithoutShowing) {
    CUpdateDlg dialog(LoadDeviceCatalogue("/nonexistent/INI/DeviceModels.dat"), 0);
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        shown = true;
        dialog.reject();
    });
    EXPECT_EQ(dialog.Run(), std::nullopt);
    EXPECT_FALSE(shown);
    EXPECT_EQ(dialog.ResultByte(), 255);
}

}  // namespace
}  // namespace vantrel
