#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/app/EditorContext.h"
#include "ui/dialogs/Dialogs.h"
#include "core/link/WorkerState.h"
#include "core/model/ParameterModel.h"

class QWidget;

namespace vantrel {

class CDspCtlThread;
class Clock;
class ConnectionMonitor;
class WifiSource;
class WlanList;
class WorkerBridge;
struct WindowMessage;
struct SignalImageKeys;

// The link as the window shows it: the worker's state, whether the adaptor's network is there,
// and the adaptor's address as the user gave it.
struct LinkView {
    LinkState state = LinkState::Offline;
    bool network = false;
    std::string adaptor;
    bool operator==(const LinkView&) const = default;
};

// Where the session reaches the window. Every callback may be empty.
struct WorkerSessionHooks {
    // Every worker message but UM_BUSY, on the window thread.
    std::function<void(const WindowMessage&)> workerMessage;
    std::function<void(const QString&)> showPrompt;
    std::function<void(const SignalImageKeys&)> showSignalPictures;
    // The firmware version record and the catalogue size for TM_CONNECT.
    std::function<std::pair<VersionRecord, int>()> connectRecord;
    // The adaptor link went down.
    std::function<void()> linkLost;
    // The link shown changed (worker state or adaptor network).
    std::function<void(const LinkView&)> linkChanged;
};

// What the amplifier sent with UM_SETUPS_LOADED, copied under the worker's lock.
struct DownloadedSetups {
    SetupArray setups{};
    DeviceImage image{};
    std::array<std::uint8_t, kChannelCount> marks{};
    std::uint8_t activeSetup = 0;
    std::uint8_t noiseKiller = 255;
    // How the download compares with what the amplifier was last known to hold.
    DownloadMatch match = DownloadMatch::FirstContact;
};

// The worker's life on the window's side: it starts the worker thread, its bridge and the
// connection monitor, hands edits to the worker, runs the final store and shuts everything down
// in the order that cannot wait on the window. It is also the window's EditSink.
class WorkerSession : public EditSink {
public:
    struct Adaptor {
        std::string address;
        std::uint32_t port = 58000;
        bool direct = false;  // no WiFi management: the monitor runs at once
    };

    // `dialogs` asks the firmware offers; it outlives the session.
    WorkerSession(const std::filesystem::path& dataFolder, WorkerSessionHooks hooks,
                  const Dialogs& dialogs);
    ~WorkerSession() override;
    WorkerSession(const WorkerSession&) = delete;
    WorkerSession& operator=(const WorkerSession&) = delete;

    // Starts the worker on `adaptor`, then the monitor (at once for a direct link). The worker
    // times its transactions, pacing and reconnects on `clock` (the system clock when null).
    void Start(const Adaptor& adaptor, Clock* clock = nullptr);
    // Monitor, bridge, worker: in this order, so that stopping the worker never waits on us.
    void Shutdown();

    // EditSink.
    bool Online() const override;
    void Send(const ImageUpdate& update) override;
    std::optional<std::uint32_t> Store(const ParameterModel& tune,
                                       std::uint8_t activate) override;
    void LoadSetup(int setup) override;
    void Reload() override;
    void SetNoiseKiller(std::uint8_t value) override;
    bool ImageUnsaved() const override;
    bool ImageUnsavedAs(const std::function<void(DeviceImage&)>& tune) const override;
    void RevertImage() override;
    // While the amplifier is not answering: try it now. With the adaptor's network up but no
    // connect under way (a check that gave up): check again.
    void RetryLink() override;

    // The link as it is now, and as the window last showed it (which follows the worker's
    // messages in their order: a reconnect shows as connected once its download is taken over).
    LinkView Link() const;
    const LinkView& ShownLink() const { return m_reported; }

    bool AdaptorLinked() const;
    DownloadedSetups TakeDownload() const;
    // Stores all four setups before the window closes and waits, with the window painting and
    // user input dropped, until the worker answers this very request. True when it was stored.
    bool FinalStore(const ParameterModel& tune) override;
    // The WiFi button's right-click menu at `screenPoint`: "Select Device" opens the WiFi dialog,
    // whose choice (UM_WIFI_CONNECT) goes to `report`. Nothing without WiFi management.
    void ShowWiFiMenu(const Dialogs& dialogs, QPoint screenPoint,
                      std::function<void(const ControlMessage&)> report);
    // The firmware update on demand; only while the adaptor link is up.
    void UpdateFirmware(const VersionRecord& version) override;
    bool EditsSettled() const override;
    void SendNow() override;

    CDspCtlThread* Worker() const { return m_worker.get(); }
    WorkerBridge* Bridge() const { return m_bridge.get(); }
    ConnectionMonitor* Monitor() const { return m_monitor.get(); }
    WlanList* Wlan() const { return m_wlan.get(); }

private:
    void OnWorkerMessage(const WindowMessage& message);
    void ReportLink();

    std::filesystem::path m_dataFolder;
    WorkerSessionHooks m_hooks;
    const Dialogs& m_dialogs;
    std::unique_ptr<WorkerBridge> m_bridge;
    std::unique_ptr<CDspCtlThread> m_worker;
    std::unique_ptr<WifiSource> m_wifiSource;
    std::unique_ptr<WlanList> m_wlan;
    std::unique_ptr<ConnectionMonitor> m_monitor;
    // The store the final store waits on, and its answer once it has come back.
    std::optional<std::uint32_t> m_awaitedStore;
    std::optional<bool> m_awaitedResult;
    std::string m_adaptorText;
    LinkView m_reported;
    bool m_linkReported = false;
};

}  // namespace vantrel
