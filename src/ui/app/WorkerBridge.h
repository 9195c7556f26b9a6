#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/link/AmpStatus.h"
#include "core/link/WorkerMessages.h"
#include "ui/dialogs/Dialogs.h"

class QEventLoop;
class QWidget;

namespace vantrel {

struct SkinControls;

class CLedCtl;
class CTpStatic;

// The window's end of the worker interface. The worker posts its messages and asks its questions
// here from its own thread; both are carried over to the window thread, which owns this object.
//
// Order at shutdown: Shutdown(), then stop the worker, then destroy the bridge. Shutdown releases
// a worker waiting for an answer, so stopping it can never wait on the window.
class WorkerBridge : public QObject, public WorkerSink, public WorkerQuestions {
    Q_OBJECT

public:
    using Handler = std::function<void(const WindowMessage&)>;
    using BusyFlag = std::function<bool()>;

    // How often a busy wait looks at the worker's busy flag, which has no signal of its own.
    static constexpr int kBusyPollMs = 20;

    explicit WorkerBridge(QObject* parent = nullptr);
    ~WorkerBridge() override;
    WorkerBridge(const WorkerBridge&) = delete;
    WorkerBridge& operator=(const WorkerBridge&) = delete;

    // Receives every worker message but UM_BUSY, on the window thread.
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    // The worker's busy flag; without one UM_BUSY never waits.
    void SetBusyFlag(BusyFlag busy) { m_busy = std::move(busy); }
    void SetBusyFlag(const std::atomic<bool>& busy) {
        m_busy = [&busy] { return busy.load(); };
    }
    // Where the firmware offers and "Device Select" are asked (the window's, which tests answer
    // through its hooks); it outlives the bridge. Without one, the real boxes without a parent.
    void SetDialogs(const Dialogs& dialogs) { m_dialogs = &dialogs; }

    // Window thread, before the worker is stopped: questions waiting or still to come are
    // answered No / Cancel at once, an open question window is closed, a busy wait ends, and
    // worker messages still on their way are dropped.
    void Shutdown();
    bool IsShutDown() const { return m_shutdown; }

    // Window thread: one worker message, as the queued call from PostToWindow delivers it.
    // UM_BUSY runs the busy wait, for at most its lParam in ms when that is positive; everything
    // else goes to the handler.
    void Deliver(WindowMessage message);
    // A busy wait is running.
    bool IsWaiting() const { return m_waitLoop != nullptr; }

    // WorkerSink, worker thread: queued into the window thread.
    void PostToWindow(WindowMessage message) override;
    // WorkerQuestions, worker thread: shown on the window thread, waits for the answer.
    bool AskYesNo(const std::string& text) override;
    std::optional<std::uint8_t> SelectDevice(const DeviceCatalogue& catalogue,
                                             std::uint16_t presetModelCode) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename T>
    T AskOnWindowThread(std::function<T()> question, T cancelled);
    // Holds input to the windows shown when it began while the worker is busy, at most
    // `limitMs` when it is positive.
    void BusyWait(int limitMs);
    // `window` was on the screen when the wait began: its input waits for the worker.
    bool Held(const QWidget* window) const;
    // The arrow while a window opened during the wait (a question, a dialog) is shown, the wait
    // cursor otherwise; `hiding` is on its way off the screen.
    void ShowWaitCursor(const QWidget* hiding = nullptr) const;

    Handler m_handler;
    BusyFlag m_busy;
    DialogHooks m_noHooks;
    Dialogs m_ownDialogs{nullptr, m_noHooks};
    const Dialogs* m_dialogs = &m_ownDialogs;

    // Shared with the worker thread.
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::atomic<bool> m_shutdown{false};

    // Window thread only.
    QEventLoop* m_waitLoop = nullptr;
    // The windows a busy wait holds. Any window opened during the wait (a question, a message
    // box, a file dialog, a menu) takes input: whatever opens it waits for the answer.
    std::vector<QPointer<QWidget>> m_heldWindows;
    int m_questionDepth = 0;  // the worker's questions open; nothing is held meanwhile
};

// The two-line prompt: the current line's text moves to the previous line, `text` becomes the
// current line.
void ShowPrompt(CTpStatic& current, CTpStatic& previous, const QString& text);
void ShowPrompt(CTpStatic& current, CTpStatic& previous, const std::string& text);

// The amplifier status: voltage, temperature and running time texts, and the protection LEDs
// (null ones skipped), lit while the protection byte is non-zero.
void ShowStatus(CTpStatic& voltage, CTpStatic& temperature, CTpStatic& runningTime,
                const std::array<CLedCtl*, 3>& protectionLeds, const StatusRecord& status);
// The same in the window's controls (those a skin lacks are skipped).
void ShowStatus(const SkinControls& controls, const StatusRecord& status);

// Runs the window's events until `done` says so, at most `ms`; what `done` says then.
bool RunEventsUntil(const std::function<bool()>& done, int ms);

}  // namespace vantrel
