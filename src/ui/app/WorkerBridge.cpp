#include "ui/app/WorkerBridge.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "ui/controls/CLedCtl.h"
#include "ui/controls/CTpStatic.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

namespace {

constexpr const char* kQuestionCaption = "Update Firmware";

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        // Closing the window in the middle of a device operation (a firmware update) would
        // leave the amplifier half written.
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

WorkerBridge::WorkerBridge(QObject* parent) : QObject(parent) {}

WorkerBridge::~WorkerBridge() { Shutdown(); }

void WorkerBridge::Shutdown() {
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
    }
    m_answered.notify_all();
    // An offer on the screen is answered No / Cancel, as one still to come would be.
    if (m_questionDepth > 0) {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            open->done(QDialog::Rejected);
        }
    }
    if (m_waitLoop) m_waitLoop->quit();
}

void WorkerBridge::PostToWindow(WindowMessage message) {
    if (m_shutdown) return;
    // `this` as context: a call still queued when the bridge goes away is dropped by Qt.
    QMetaObject::invokeMethod(
        this, [this, message = std::move(message)]() mutable { Deliver(std::move(message)); },
        Qt::QueuedConnection);
}

void WorkerBridge::Deliver(WindowMessage message) {
    if (m_shutdown) return;
    if (message.message == UM_BUSY) {
        BusyWait(message.lParam > 0 ? static_cast<int>(std::min<std::intptr_t>(
                                          message.lParam, std::numeric_limits<int>::max()))
                                    : 0);
        return;
    }
    // The operation's first result text ends the wait; the text itself is shown as usual.
    if (message.message == UM_RESULT_TEXT && m_waitLoop) m_waitLoop->quit();
    if (m_handler) m_handler(message);
}

void WorkerBridge::BusyWait(int limitMs) {
    // A second UM_BUSY inside a wait, or one arriving after the operation already ended,
    // changes nothing.
    if (m_waitLoop || !m_busy || !m_busy()) return;

    QEventLoop loop;
    m_waitLoop = &loop;
    m_heldWindows.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) m_heldWindows.emplace_back(window);
    }
    QTimer poll;
    poll.setInterval(kBusyPollMs);
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (!m_busy()) loop.quit();
    });
    poll.start();
    // An operation that outlasts its transaction's time-out no longer holds the window: the
    // worker reports its result whenever it comes.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (limitMs > 0) limit.start(limitMs);
    qApp->installEventFilter(this);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    // Painting and queued worker messages go on; user input to the held windows is eaten by
    // eventFilter.
    loop.exec();

    QGuiApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    m_heldWindows.clear();
    m_waitLoop = nullptr;
}

bool WorkerBridge::Held(const QWidget* window) const {
    return std::any_of(m_heldWindows.begin(), m_heldWindows.end(),
                       [window](const QPointer<QWidget>& held) { return held == window; });
}

void WorkerBridge::ShowWaitCursor(const QWidget* hiding) const {
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool answering = std::any_of(windows.begin(), windows.end(), [&](QWidget* window) {
        return window != hiding && window->isVisible() && window->windowType() != Qt::ToolTip &&
               !Held(window);
    });
    QGuiApplication::changeOverrideCursor(answering ? Qt::ArrowCursor : Qt::WaitCursor);
}

bool WorkerBridge::eventFilter(QObject* watched, QEvent* event) {
    if (!m_waitLoop || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    const auto* widget = static_cast<QWidget*>(watched);
    // A window opened during the wait takes its answers: whatever opened it waits for them,
    // and the wait itself cannot end before it does. While the worker asks, nothing is held.
    if (IsUserInput(event->type()) && m_questionDepth == 0 && Held(widget->window())) return true;
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && widget->isWindow()) {
        ShowWaitCursor(event->type() == QEvent::Hide ? widget : nullptr);
    }
    return QObject::eventFilter(watched, event);
}

template <typename T>
T WorkerBridge::AskOnWindowThread(std::function<T()> question, T cancelled) {
    // Owns the question: a queued run may outlive this call when shutdown released the worker;
    // it then returns before touching what the question refers to, as shutdown never reverts.
    const auto run = [this, question = std::move(question), cancelled]() -> T {
        if (m_shutdown) return cancelled;
        ++m_questionDepth;
        T answer = question();
        --m_questionDepth;
        // Shut down while the question was open: the answer no longer counts.
        return m_shutdown ? cancelled : answer;
    };
    if (QThread::currentThread() == thread()) return run();

    struct Pending {
        bool done = false;
        T answer{};
    };
    const auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown) return cancelled;
    }
    // The window thread may run this after the worker gave up waiting (shutdown); `pending`
    // keeps the answer's place alive until then.
    QMetaObject::invokeMethod(
        this,
        [this, pending, run] {
            T answer = run();
            {
                std::lock_guard lock(m_mutex);
                pending->answer = std::move(answer);
                pending->done = true;
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(m_mutex);
    m_answered.wait(lock, [this, &pending] { return pending->done || m_shutdown; });
    return pending->done && !m_shutdown ? pending->answer : cancelled;
}

bool WorkerBridge::AskYesNo(const std::string& text) {
    return AskOnWindowThread<bool>(
        [this, text] {
            return m_dialogs->AskYesNo(QString::fromStdString(text),
                                       QString::fromLatin1(kQuestionCaption));
        },
        false);
}

std::optional<std::uint8_t> WorkerBridge::SelectDevice(const DeviceCatalogue& catalogue,
                                                       std::uint16_t presetModelCode) {
    // The worker waits while the window reads its catalogue, so no copy is needed.
    return AskOnWindowThread<std::optional<std::uint8_t>>(
        [this, &catalogue, presetModelCode] {
            return m_dialogs->SelectDevice(catalogue, presetModelCode);
        },
        std::nullopt);
}

void ShowPrompt(CTpStatic& current, CTpStatic& previous, const QString& text) {
    previous.SetText(current.Text());
    current.SetText(text);
}

void ShowPrompt(CTpStatic& current, CTpStatic& previous, const std::string& text) {
    ShowPrompt(current, previous, QString::fromStdString(text));
}

void ShowStatus(CTpStatic& voltage, CTpStatic& temperature, CTpStatic& runningTime,
                const std::array<CLedCtl*, 3>& protectionLeds, const StatusRecord& status) {
    for (CLedCtl* led : protectionLeds) {
        if (led) led->SetLedOn(status.protection != 0);
    }
    voltage.SetText(QString::fromStdString(FormatVoltage(status)));
    temperature.SetText(QString::fromStdString(FormatTemperature(status)));
    runningTime.SetText(QString::fromStdString(FormatRunningTime(status)));
}

void ShowStatus(const SkinControls& controls, const StatusRecord& status) {
    if (!controls.VoltageStc || !controls.TempStc || !controls.RunTimeStc) return;
    std::array<CLedCtl*, 3> leds{};
    for (std::size_t i = 0; i < leds.size(); ++i) leds[i] = controls.ClipLedStc[i];
    ShowStatus(*controls.VoltageStc, *controls.TempStc, *controls.RunTimeStc, leds, status);
}

bool RunEventsUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

}  // namespace vantrel
