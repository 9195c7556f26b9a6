#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/app/EditorContext.h"
#include "ui/controls/ControlHost.h"
#include "core/link/WorkerState.h"
#include "core/model/DeviceCatalogue.h"
#include "core/model/ParameterModel.h"
#include "core/model/TuneOwner.h"
#include "core/platform/Settings.h"
#include "ui/window/SkinLayout.h"
#include "ui/skin/SkinReader.h"

class QPushButton;

namespace vantrel {

class AutoTuneCommand;
class CDspCtlThread;
class CGdipButton;
class Clock;
class CSpectrumDisplya;
class ConnectionMonitor;
class ExchangeCommands;
class DisplayRefresh;
class LiveAnalysis;
class ToolsMenu;
class TitleMark;
class TuneRelay;
class TuneTools;
class TuneTakeover;
class WindowEditors;
class WindowLink;
class WorkerBridge;
class WorkerSession;
struct WindowMessage;

// How the window reaches the adaptor.
struct WindowOptions {
    // --adaptor HOST[:PORT]: talk to this adaptor over a direct link, without WiFi management.
    std::optional<std::string> adaptorHost;
    std::optional<std::uint32_t> adaptorPort;
    // Start the worker and the connection monitor (off for tests that only look at the skin).
    bool connect = true;
    // The clock the worker times its transactions and reconnects on (tests); the system's when
    // null.
    Clock* workerClock = nullptr;
};

// The main window: two pages of skinned controls over a background picture each, the owner of the
// parameter model, the worker and the connection monitor.
class VantrelDlg : public QWidget, public ControlHost {
public:
    // Pictures, the skin, the settings, the catalogue and the remembered preset are read from
    // `dataFolder`. A missing skin leaves an empty window whose controls exist with zero size.
    explicit VantrelDlg(const std::filesystem::path& dataFolder, WindowOptions options = {},
                        QWidget* parent = nullptr);
    ~VantrelDlg() override;

    // Empty when the window set itself up; otherwise why it cannot run (no catalogue).
    const std::string& StartError() const { return m_startError; }

    void OnControlMessage(const ControlMessage& message) override;

    void ShowEqPage();
    void ShowMainPage();
    bool IsEqPageShown() const { return m_eqPageShown; }
    // The zoom buttons: the spectrum display window with the current setup, enlarging the curve of
    // the page shown.
    void ShowSpectrumWindow();
    // Made hidden with the window, gone once the window has closed.
    CSpectrumDisplya* SpectrumWindow() const { return m_spectrumWindow.get(); }

    const SkinControls& Controls() const { return m_controls; }
    // The tune the window shows; it changes only through Tune().
    const ParameterModel& Model() const { return m_tune.Model(); }
    const SkinBackgrounds& Backgrounds() const { return m_backgrounds; }
    const QImage& MainBackground() const { return m_mainBackground; }
    const QImage& EqBackground() const { return m_eqBackground; }
    const QImage& CurrentBackground() const {
        return m_eqPageShown ? m_eqBackground : m_mainBackground;
    }
    CDspCtlThread* Worker() const;
    WorkerBridge* Bridge() const;
    ConnectionMonitor* Monitor() const;
    WorkerSession* Session() const { return m_session.get(); }
    DisplayRefresh& Refresh() { return *m_refresh; }
    const VersionRecord& Version() const { return m_version; }

    // Shows the current setup in every control.
    void RefreshSetupDisplay();
    // Runs the event loop until the amplifier's setups have been taken over, at most `ms`.
    bool WaitForSetups(int ms);
    bool SetupsLoaded() const { return m_setupsLoaded; }
    // The same for the amplifier's status, which follows the download.
    bool WaitForStatus(int ms);

    // The window's questions, warnings, menus and file dialogs; tests answer them here.
    EditorHooks editorHooks;
    // The unsaved-changes question at closing (one of editorHooks).
    std::function<bool()>& askSaveOnClose = editorHooks.askSaveOnClose;
    // Edits go here instead of to the worker while set (tests record them); null restores the
    // worker.
    void RouteEditsTo(EditSink* sink) { m_editPath.route = sink; }
    bool MarksChanged() const { return m_tune.MarksUnsaved(); }
    // The owner of the tune the window edits.
    TuneOwner& Tune() { return m_tune; }
    // The model, the marks or the image differ from what the amplifier last stored or sent.
    bool HasUnsavedChanges() const;
    // The model as it stands counts as stored (after a download, or a test's own set-up).
    void MarkTuneSaved();
    // One message from the worker, as the bridge delivers it on the window thread.
    void OnWorkerMessage(const WindowMessage& message);
    // Undo and redo, the A/B comparison and time alignment.
    TuneTools& Tools();
    // Guided tuning from the background's menu (tests give it their sound).
    AutoTuneCommand& AutoTune();
    // The A/B button; it says which tune plays.
    QPushButton* CompareButton() const;
    // Live mode of the response curves.
    LiveAnalysis& Live() { return *m_live; }
    // The window background's right-click menu at `screenPoint`.
    void ShowBackgroundMenu(QPoint screenPoint);
    // The folders the file dialogs start in, by kind of file.
    const FileFolders& Folders() const { return m_folders; }
    // The preset file the title names, which Ctrl+S saves to; none after the amplifier's setups
    // were taken over or when the remembered preset could not be read.
    const std::optional<std::filesystem::path>& PresetInUse() const;
    // Where the tune's measurements are kept: beside its preset, or while it has none in a folder
    // of this window's own, which no other window or later start offers.
    std::filesystem::path MeasurementBase() const;
    // Ctrl+S: saves to the preset in use, or asks for a name when there is none.
    void SavePreset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    using Handler = void (VantrelDlg::*)(const ControlMessage&);

    // The editors' sink: the worker session, unless a test routes the edits elsewhere.
    struct EditPath : EditSink {
        EditSink* route = nullptr;
        EditSink* session = nullptr;
        AmplifierBorrower* borrower = nullptr;
        EditSink* Target() const { return route ? route : session; }
        bool Online() const override { return Target() && Target()->Online(); }
        void Send(const ImageUpdate& update) override {
            if (!Target()) return;
            if (!borrower) {
                Target()->Send(update);
                return;
            }
            Target()->Send([&](DeviceImage& image) {
                ImagePosts posts = update(image);
                borrower->AfterUpdate(image, posts);
                return posts;
            });
        }
        void SetBorrower(AmplifierBorrower* b) override { borrower = b; }
        void BeforeWholeChange(AmplifierBorrower::WholeChange change) const {
            if (borrower) borrower->BeforeWholeChange(change);
        }
        std::optional<std::uint32_t> Store(const ParameterModel& model,
                                           std::uint8_t activate) override {
            BeforeWholeChange(AmplifierBorrower::WholeChange::Store);
            return Target() ? Target()->Store(model, activate) : std::nullopt;
        }
        void LoadSetup(int setup) override {
            BeforeWholeChange(AmplifierBorrower::WholeChange::LoadSetup);
            if (Target()) Target()->LoadSetup(setup);
        }
        void Reload() override {
            BeforeWholeChange(AmplifierBorrower::WholeChange::Reload);
            if (Target()) Target()->Reload();
        }
        void SetNoiseKiller(std::uint8_t value) override {
            if (Target()) Target()->SetNoiseKiller(value);
        }
        bool ImageUnsaved() const override {
            if (!Target()) return false;
            if (!borrower) return Target()->ImageUnsaved();
            // The words the borrower lent out are no change to the tune.
            return Target()->ImageUnsavedAs(
                [this](DeviceImage& image) { borrower->PutBackLent(image); });
        }
        void RevertImage() override {
            if (Target()) Target()->RevertImage();
        }
        bool FinalStore(const ParameterModel& model) override {
            BeforeWholeChange(AmplifierBorrower::WholeChange::Store);
            return Target() && Target()->FinalStore(model);
        }
        void UpdateFirmware(const VersionRecord& version) override {
            if (Target()) Target()->UpdateFirmware(version);
        }
        void RetryLink() override {
            if (Target()) Target()->RetryLink();
        }
        bool EditsSettled() const override { return !Target() || Target()->EditsSettled(); }
        void SendNow() override {
            if (Target()) Target()->SendNow();
        }
    };

    void SetUpWorker(const WindowOptions& options);
    void SetUpEditors();
    void AddHandler(std::uint32_t message, int id, Handler handler);
    void ShowPage(bool eqPage);
    void OnWiFiMenu(const ControlMessage& message);
    void TakeOverSetups();
    void ShowPromptText(const QString& text);
    bool WaitFor(const bool& flag, int ms);
    void OnPresetChanged(const std::filesystem::path& path, bool saved);
    void SetUpKeys();
    // The command of a click on `button`; none when the skin has no such button.
    void Press(const CGdipButton* button);

    std::filesystem::path m_dataFolder;
    // Names the folder of this session's measurements while the tune has no preset.
    std::string m_sessionStamp;
    AppSettings m_settings;
    VersionRecord m_version{};
    DeviceCatalogue m_catalogue;
    std::string m_startError;
    SkinReader m_skin;
    TuneOwner m_tune;
    std::unique_ptr<TitleMark> m_title;
    SkinBackgrounds m_backgrounds;
    QImage m_mainBackground;
    QImage m_eqBackground;
    bool m_eqPageShown = false;
    bool m_setupsLoaded = false;
    bool m_statusShown = false;
    bool m_closing = false;
    SkinControls m_controls;
    HandlerTable m_handlers;
    std::unique_ptr<DisplayRefresh> m_refresh;
    // Declared after the model: it reads the model until it is gone.
    std::unique_ptr<CSpectrumDisplya> m_spectrumWindow;
    EditPath m_editPath;
    FileFolders m_folders{SettingsFilePath(m_dataFolder)};
    Dialogs m_dialogs{this, editorHooks};
    std::unique_ptr<EditorContext> m_editorContext;
    // Sends and shows the tune owner's changes.
    std::unique_ptr<TuneRelay> m_relay;
    std::unique_ptr<WindowEditors> m_editors;
    std::unique_ptr<ToolsMenu> m_toolsMenu;
    std::unique_ptr<TuneTakeover> m_takeover;
    std::unique_ptr<LiveAnalysis> m_live;
    std::unique_ptr<WindowLink> m_link;
    std::unique_ptr<WorkerSession> m_session;
};

}  // namespace vantrel
