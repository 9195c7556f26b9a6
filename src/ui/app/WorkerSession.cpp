/*
 * Runs the amplifier worker and the network watch for one window. Start builds the bridge, the
 * worker, the WiFi source, its interface list and the connection monitor in that order, each
 * taking the one before. Worker messages reach OnWorkerMessage on the window thread through the
 * bridge, where they settle an awaited store, update the reported link and then go to the window's
 * hook. Requests to the worker are dropped unless Online, and reads and writes of the worker's
 * images hold its state mutex. Shutdown, also run by the destructor, stops the monitor, releases
 * the bridge and then stops the worker.
 */
#include "ui/app/WorkerSession.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "ui/app/ConnectionMonitor.h"
#include "ui/app/NmWifiSource.h"
#include "ui/app/WorkerBridge.h"
#include "ui/dialogs/CWiFiDlg.h"
#include "core/link/CDspCtlThread.h"
#include "core/link/WlanList.h"
#include "core/platform/Clock.h"
#include "core/platform/DirectLinkSource.h"

namespace vantrel {

namespace {

// The worker's final store may take its full time-outs (20 + 20 + 120 s); the window waits for it
// but keeps painting.
constexpr qint64 kFinalStoreLimitMs = 170000;

}  // namespace

WorkerSession::WorkerSession(const std::filesystem::path& dataFolder, WorkerSessionHooks hooks,
                             const Dialogs& dialogs)
    : m_dataFolder(dataFolder), m_hooks(std::move(hooks)), m_dialogs(dialogs) {}

WorkerSession::~WorkerSession() { Shutdown(); }

void WorkerSession::Start(const Adaptor& adaptor, Clock* clock) {
    m_adaptorText = adaptor.address;
    // Only a port other than the default is shown, e.g. the address followed by ":" and the port;
    // the default port leaves the bare address.
    if (adaptor.port != kDefaultAdaptorPort) m_adaptorText += ":" + std::to_string(adaptor.port);
    m_bridge = std::make_unique<WorkerBridge>();
    m_bridge->SetDialogs(m_dialogs);
    m_worker = std::make_unique<CDspCtlThread>(*m_bridge, *m_bridge, clock ? *clock : SystemClock(),
                                               m_dataFolder);
    // During a busy wait the bridge polls the worker's busy flag through this reference.
    m_bridge->SetBusyFlag(m_worker->State().busy);
    m_bridge->SetHandler([this](const WindowMessage& message) { OnWorkerMessage(message); });

    m_worker->SetAdaptor(adaptor.address, adaptor.port);
    m_worker->Start();

    // A direct link watches only the given address and port; otherwise the system's networks are
    // the source.
    if (adaptor.direct) {
        m_wifiSource = std::make_unique<DirectLinkSource>(adaptor.address, adaptor.port);
    } else {
        m_wifiSource = std::make_unique<NmWifiSource>();
    }
    m_wlan = std::make_unique<WlanList>(*m_wifiSource);
    m_wlan->EnumInterfaces();

    ConnectionMonitorHooks hooks;
    hooks.showPrompt = m_hooks.showPrompt;
    // The pictures change with the network: the link shown may too.
    hooks.showSignalPictures = [this](const SignalImageKeys& keys) {
        if (m_hooks.showSignalPictures) m_hooks.showSignalPictures(keys);
        ReportLink();
    };
    // No reset before connecting: the window keeps its tune until the amplifier's has arrived.
    hooks.postConnect = [this] {
        if (!m_hooks.connectRecord) return;
        const auto [version, catalogueCount] = m_hooks.connectRecord();
        m_worker->PostConnect(version, catalogueCount);
    };
    hooks.clearWorkerConnected = [this] {
        m_worker->SetConnected(false);
        if (m_hooks.linkLost) m_hooks.linkLost();
    };
    m_monitor = std::make_unique<ConnectionMonitor>(*m_wlan, adaptor.address, std::move(hooks));
    ReportLink();
    // With no direct link the monitor is not started here.
    if (adaptor.direct) m_monitor->Start();
}

LinkView WorkerSession::Link() const {
    LinkView view;
    view.adaptor = m_adaptorText;
    if (m_worker) view.state = m_worker->Link();
    // The window took the link down (its network went): the worker's last word is stale.
    if (view.state == LinkState::Connected && !m_worker->IsConnected()) {
        view.state = LinkState::Offline;
    }
    // The network shows as up only when a monitor exists and reports WiFi up.
    view.network = m_monitor && m_monitor->IsWifiUp();
    return view;
}

void WorkerSession::ReportLink() {
    const LinkView view = Link();
    // The first view is always reported; after that, only a changed view is, so the hook never
    // sees a repeat.
    if (m_linkReported && view == m_reported) return;
    m_reported = view;
    m_linkReported = true;
    if (m_hooks.linkChanged) m_hooks.linkChanged(view);
}

void WorkerSession::RetryLink() {
    if (!m_worker || !m_monitor) return;
    const LinkState link = m_worker->Link();
    // A link that is not answering gets a reconnect from the worker. An offline link is rechecked
    // by the monitor, but only while WiFi is up. Any other state is left alone.
    if (link == LinkState::NotAnswering) {
        m_worker->Post(TM_RECONNECT);
    } else if (link == LinkState::Offline && m_monitor->IsWifiUp()) {
        m_monitor->RetryCheck();
    }
}

void WorkerSession::OnWorkerMessage(const WindowMessage& message) {
    // Only the store-finished message whose lParam matches the request FinalStore waits on sets
    // its result; every message still goes on to the hook.
    if (message.message == UM_STORE_FINISHED && m_awaitedStore &&
        static_cast<std::uint32_t>(message.lParam) == *m_awaitedStore) {
        m_awaitedResult = message.success;
    }
    if (message.message == UM_LINK_STATE) ReportLink();
    if (m_hooks.workerMessage) m_hooks.workerMessage(message);
}

void WorkerSession::Shutdown() {
    if (m_monitor) m_monitor->Stop();
    // Questions the worker waits on are answered Cancel first, so stopping it cannot wait on us.
    if (m_bridge) m_bridge->Shutdown();
    if (m_worker) m_worker->Stop();
}

bool WorkerSession::AdaptorLinked() const { return m_monitor && m_monitor->IsAdaptorLinked(); }

bool WorkerSession::Online() const {
    return m_worker && AdaptorLinked() && m_worker->IsConnected();
}

void WorkerSession::Send(const ImageUpdate& update) {
    // Offline, the update callback is not run at all, so the worker's image stays as it was.
    if (!Online()) return;
    ImagePosts posts;
    {
        WorkerState& state = m_worker->State();
        std::lock_guard lock(state.mutex);
        // The update edits the worker's current image under its mutex and returns the words to
        // send.
        posts = update(state.current);
    }
    // The worker keeps pending posts by range and level target, so the slot only spreads them.
    std::size_t params = 0;
    std::size_t levels = 0;
    for (const ImagePost& post : posts) {
        if (post.What == ImagePost::Kind::Level) {
            // Each kind cycles through kSlotCount message ids: with n slots, post n+1 goes back to
            // slot 0.
            m_worker->Post(TM_SET_LEVEL_0 + static_cast<std::uint32_t>(levels++ % kSlotCount),
                           static_cast<std::uintptr_t>(post.Level.Channel), post.Level.Level);
        } else {
            m_worker->Post(TM_SET_PARAMS_0 + static_cast<std::uint32_t>(params++ % kSlotCount),
                           post.Range.Offset, static_cast<std::intptr_t>(post.Range.Length));
        }
    }
}

DownloadedSetups WorkerSession::TakeDownload() const {
    DownloadedSetups d;
    if (!m_worker) return d;
    WorkerState& state = m_worker->State();
    {
        std::lock_guard lock(state.mutex);
        d.setups = state.setups;
        d.image = state.current;
        d.marks = state.channelAssign;
        d.activeSetup = state.activeSetup;
        d.match = state.lastMatch;
    }
    d.noiseKiller = state.noiseKiller;
    return d;
}

bool WorkerSession::ImageUnsaved() const {
    if (!m_worker) return false;
    const WorkerState& state = m_worker->State();
    std::lock_guard lock(state.mutex);
    // Unsaved means the current image differs anywhere from the stored one.
    return state.current != state.stored;
}

bool WorkerSession::ImageUnsavedAs(const std::function<void(DeviceImage&)>& tune) const {
    if (!m_worker) return false;
    const WorkerState& state = m_worker->State();
    std::lock_guard lock(state.mutex);
    DeviceImage image = state.current;
    // The tune is tried on a copy, so asking "still unsaved after this change?" leaves the
    // worker's image untouched.
    tune(image);
    return image != state.stored;
}

void WorkerSession::RevertImage() {
    if (!m_worker) return;
    std::vector<int> changed;
    {
        WorkerState& state = m_worker->State();
        std::lock_guard lock(state.mutex);
        // Each setup's slice, kSetupImageSize words from SetupImageOffset(s), is compared, so only
        // setups that differ are resent.
        for (int s = 0; s < kSetupCount; ++s) {
            const auto begin = static_cast<std::ptrdiff_t>(SetupImageOffset(s));
            const auto end = begin + static_cast<std::ptrdiff_t>(kSetupImageSize);
            if (!std::equal(state.current.begin() + begin, state.current.begin() + end,
                            state.stored.begin() + begin)) {
                changed.push_back(s);
            }
        }
        state.current = state.stored;
    }
    // The amplifier played the edits; it gets the stored words back.
    Send([&](DeviceImage&) {
        ImagePosts posts;
        for (const int s : changed) posts.AddRange(SetupImageOffset(s), kSetupImageSize);
        return posts;
    });
}

std::optional<std::uint32_t> WorkerSession::Store(const ParameterModel& tune,
                                                  std::uint8_t activate) {
    // Offline there is no store and no request number.
    if (!Online()) return std::nullopt;
    SetStoreExtras(m_worker->State(), tune);
    // The returned request number is what UM_STORE_FINISHED later carries in its lParam.
    return m_worker->PostSaveSetups(tune.Setups, activate);
}

void WorkerSession::LoadSetup(int setup) {
    if (Online()) m_worker->Post(TM_LOAD_SETUP, static_cast<std::uintptr_t>(setup));
}

void WorkerSession::Reload() {
    if (Online()) m_worker->Post(TM_GET_SETUPS);
}

void WorkerSession::SetNoiseKiller(std::uint8_t value) {
    // The value goes in both message parameters.
    if (Online()) m_worker->Post(TM_SET_NOISE_KILLER, value, value);
}

bool WorkerSession::FinalStore(const ParameterModel& tune) {
    const std::optional<std::uint32_t> request =
        Store(tune, static_cast<std::uint8_t>(tune.CurrentSetupIndex));
    if (!request) return false;
    // Both are set before waiting, because OnWorkerMessage, run from the loops below, records the
    // result.
    m_awaitedStore = request;
    m_awaitedResult.reset();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The answer to this request, however long other work holds the worker first.
    QElapsedTimer timer;
    timer.start();
    // Ten-millisecond nested loops keep timers, painting and worker messages going while shutting
    // out user input. They end when the result arrives or 170 s pass.
    while (!m_awaitedResult && timer.elapsed() < kFinalStoreLimitMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::restoreOverrideCursor();
    // Clearing the awaited request means a result arriving after the timeout is ignored; a timeout
    // counts as failure.
    m_awaitedStore.reset();
    return m_awaitedResult.value_or(false);
}

bool WorkerSession::EditsSettled() const {
    // Without a worker there is nothing pending, so edits count as settled.
    return !m_worker || (m_worker->PendingEdits() == 0 && !m_worker->IsBusy());
}

void WorkerSession::SendNow() {
    if (Online()) m_worker->Post(TM_SEND_EDITS);
}

void WorkerSession::UpdateFirmware(const VersionRecord& version) {
    // A firmware update needs only the adaptor link, not the worker's connection that Online also
    // asks for.
    if (!m_worker || !AdaptorLinked()) return;
    m_worker->PostUpdateFirmware(version);
}

void WorkerSession::ShowWiFiMenu(const Dialogs& dialogs, QPoint screenPoint,
                                 std::function<void(const ControlMessage&)> report) {
    // Nothing is shown without an interface list and a monitor.
    if (!Wlan() || !Monitor()) return;
    constexpr int kSelectDevice = 1;
    if (dialogs.PopupMenu({{kSelectDevice, QStringLiteral("Select Device")}}, screenPoint) !=
        kSelectDevice) {
        return;
    }
    // The monitor stays stopped while the device dialog is open, and the interface list is
    // refreshed for it.
    Monitor()->Stop();
    Wlan()->EnumInterfaces();
    auto* dialog = new CWiFiDlg(
        *Wlan(),
        [report = std::move(report)](const ControlMessage& message) {
            // Only the dialog's WiFi-connect messages reach `report`.
            if (message.message == UM_WIFI_CONNECT && report) report(message);
        },
        dialogs.Parent());
    dialog->ShowLists();
    dialog->show();
}

}  // namespace vantrel
