#include "ui/app/VantrelDlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <mutex>

#include "ui/app/ConnectionMonitor.h"
#include "ui/app/DisplayRefresh.h"
#include "ui/app/AutoTuneCommand.h"
#include "ui/app/LiveAnalysis.h"
#include "ui/app/ExchangeCommands.h"
#include "ui/app/PageButtons.h"
#include "ui/app/ToolsMenu.h"
#include "ui/app/TuneTakeover.h"
#include "ui/app/TitleMark.h"
#include "ui/app/TuneRelay.h"
#include "ui/app/TuneTools.h"
#include "ui/app/WindowEditors.h"
#include "ui/app/WindowKeys.h"
#include "ui/app/WindowLink.h"
#include "ui/app/WorkerBridge.h"
#include "ui/app/WorkerSession.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpStatic.h"
#include "ui/controls/PictureCache.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/CSpectrumDisplya.h"
#include "ui/window/ControlKeys.h"
#include "core/link/CDspCtlThread.h"
#include "core/model/PresetFile.h"
#include "core/tune/TuneFolder.h"

namespace vantrel {

namespace {

constexpr int kWiFiBtnId = 1505;
// Closing waits at most this long for the amplifier to have its words back from live mode.
constexpr int kLivePutBackMs = 5000;

// "20240501-143200-1234-1": the start of this window, its process and its number there.
std::string SessionStamp() {
    static std::atomic<int> windows{0};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++windows);
}

}  // namespace

VantrelDlg::VantrelDlg(const std::filesystem::path& dataFolder, WindowOptions options,
                       QWidget* parent)
    : QWidget(parent), m_dataFolder(dataFolder), m_sessionStamp(SessionStamp()) {
    SetPictureFolder(QString::fromStdString(dataFolder.string()));

    // Backgrounds, start values, the settings.
    m_skin = SkinReader::LoadFromDataFolder(dataFolder);
    m_backgrounds = LoadSkinBackgrounds(m_skin);
    ParameterModel start;
    InitSetups(start);
    m_settings = ReadSettings(SettingsFilePath(dataFolder));
    const std::filesystem::path presetFile = dataFolder / PathFromStored(m_settings.presetPath);
    m_version = m_settings.versionRecord;
    m_title = std::make_unique<TitleMark>(*this, m_settings.title, m_tune,
                                          [this] { return HasUnsavedChanges(); });

    // The window takes the size of the main page's picture.
    m_mainBackground = LoadPicture(m_backgrounds.main.fileName);
    SizeWindowToBackground(this, m_mainBackground.size());
    m_version[0] = 4;
    m_version[1] = 0;
    m_controls = CreateSkinControls(this, m_skin, &m_tune.Model().Setups[0]);
    // The title names the preset only when it was read; a remembered preset that cannot be read
    // is said in the prompt line (a default preset never saved is no news).
    const bool presetRead = static_cast<bool>(LoadPresetFile(start, presetFile));
    // The tune as read at start is what there is to lose.
    m_tune.TakeOver(start);
    if (presetRead) {
        m_title->Show(m_settings.presetPath);
    } else {
        m_title->Show();
        std::error_code ec;
        const bool isDefault = m_settings.presetPath == kDefaultPresetPath;
        if (std::filesystem::exists(presetFile, ec) || !isDefault) {
            ShowPromptText(QString::fromStdString("Cannot read the preset " +
                                                  m_settings.presetPath + "."));
        }
    }
    if (presetRead) m_title->SetPresetInUse(presetFile);
    m_spectrumWindow = std::make_unique<CSpectrumDisplya>(m_skin, m_backgrounds.spectrum, this);
    m_dialogs.SetFolders(&m_folders);
    for (CSpectrumCtl* curve :
         {m_controls.SpectrumCurve, m_controls.EQSpectrumCurve, m_spectrumWindow->ZoomCurve()}) {
        if (curve) curve->SetFileFolders(&m_folders);
    }
    if (auto catalogue = LoadDeviceCatalogue(dataFolder / kCatalogueFile)) {
        m_catalogue = std::move(*catalogue);
    } else {
        m_startError = "The device catalogue " +
                       (dataFolder / kCatalogueFile).string() +
                       " is missing: the tool cannot tell the amplifier models apart without it.";
    }
    m_refresh = std::make_unique<DisplayRefresh>(m_controls, m_tune.Model());
    m_refresh->SetSpectrumWindow(m_spectrumWindow.get());
    m_eqBackground = LoadPicture(m_backgrounds.eq.fileName);
    RefreshSetupDisplay();
    SetUpEditors();
    SetControlTips(m_controls);
    SetUpKeys();

    RegisterPageButtons(m_handlers, {[this] { ShowEqPage(); }, [this] { ShowMainPage(); },
                                     [this] { ShowSpectrumWindow(); }});
    AddHandler(UM_BUTTON_RCLICK, kWiFiBtnId, &VantrelDlg::OnWiFiMenu);

    if (options.connect && m_startError.empty()) SetUpWorker(options);
}

VantrelDlg::~VantrelDlg() {
    m_tune.Follow(nullptr);
    m_title->Stop();
    if (m_session) m_session->Shutdown();
}

CDspCtlThread* VantrelDlg::Worker() const { return m_session ? m_session->Worker() : nullptr; }

WorkerBridge* VantrelDlg::Bridge() const { return m_session ? m_session->Bridge() : nullptr; }

ConnectionMonitor* VantrelDlg::Monitor() const {
    return m_session ? m_session->Monitor() : nullptr;
}

void VantrelDlg::SetUpEditors() {
    m_editorContext = std::unique_ptr<EditorContext>(
        new EditorContext{m_tune, *m_refresh, m_editPath, m_dialogs,
                          [this](const QString& text) { ShowPromptText(text); }});
    m_relay = std::make_unique<TuneRelay>(m_editPath, *m_refresh);
    m_tune.Follow(m_relay.get());
    m_editors = std::make_unique<WindowEditors>(
        *m_editorContext, m_controls, m_handlers,
        [this](const std::filesystem::path& path, bool saved) { OnPresetChanged(path, saved); });
    m_toolsMenu = std::make_unique<ToolsMenu>(
        this, *m_editorContext, m_settings,
        ExchangeCurves{m_controls.EQSpectrumCurve, m_controls.SpectrumCurve});
    m_toolsMenu->AutoTune().measurementsPlace = [this] {
        AutoTuneCommand::MeasurementsPlace place{MeasurementBase(), {}};
        place.keptWith =
            PresetInUse() ? QStringLiteral("with the preset %1")
                                .arg(QString::fromStdString(PresetInUse()->filename().string()))
                          : QStringLiteral("for this session only, until the tune is saved as a "
                                           "preset (which keeps them with it)");
        return place;
    };
    m_toolsMenu->AutoTune().amplifier = [this]() -> std::optional<TuneCar> {
        if (!m_session || !m_editPath.Online()) return std::nullopt;
        TuneCar car;
        {
            std::lock_guard lock(Worker()->State().mutex);
            car.ModelCode = Worker()->State().current[kModelCodeOffset];
        }
        car.Channels = m_tune.Model().ChannelNum;
        return car;
    };
    m_takeover = std::make_unique<TuneTakeover>(
        *m_editorContext, m_catalogue, m_version,
        [this](const std::string& name) {
            if (m_controls.ModelStc) m_controls.ModelStc->SetText(QString::fromStdString(name));
            m_title->Show(name);
            // The title names the amplifier now: Ctrl+S asks where the tune goes.
            m_title->SetPresetInUse(std::nullopt);
        },
        [this] { m_toolsMenu->Tools().Restart(); });
    m_live = std::make_unique<LiveAnalysis>(
        *this, *m_editorContext,
        std::vector<CSpectrumCtl*>{m_controls.SpectrumCurve, m_controls.EQSpectrumCurve,
                                   m_spectrumWindow ? m_spectrumWindow->ZoomCurve() : nullptr});
    m_takeover->amplifierBorrowed = [this] {
        return m_toolsMenu->AutoTune().AmplifierBorrowed() || m_live->AmplifierBorrowed();
    };
    // One borrower of the amplifier at a time: live mode gives it back before guided tuning.
    m_live->amplifierBusy = [this] { return m_toolsMenu->AutoTune().AmplifierBorrowed(); };
    m_toolsMenu->AutoTune().beforeRun = [this] {
        if (m_live->Running() || m_live->AmplifierBorrowed()) m_live->StopAndWait(kLivePutBackMs);
    };
}

void VantrelDlg::SetUpWorker(const WindowOptions& options) {
    WorkerSessionHooks hooks;
    hooks.workerMessage = [this](const WindowMessage& message) { OnWorkerMessage(message); };
    hooks.showPrompt = [this](const QString& text) { ShowPromptText(text); };
    hooks.connectRecord = [this] {
        return std::pair{m_version, static_cast<int>(m_catalogue.Entries.size())};
    };
    hooks.linkLost = [this] {
        if (m_toolsMenu) m_toolsMenu->Tools().DropCompare();
    };
    m_link = std::make_unique<WindowLink>(m_controls, m_skin,
                                          [this](const QString& text) { ShowPromptText(text); });
    m_link->Wire(hooks);
    m_session = std::make_unique<WorkerSession>(m_dataFolder, std::move(hooks), m_dialogs);
    m_editPath.session = m_session.get();

    m_session->Start(WindowLink::AdaptorFor(options.adaptorHost, options.adaptorPort, m_settings),
                     options.workerClock);
}

void VantrelDlg::AddHandler(std::uint32_t message, int id, Handler handler) {
    m_handlers.Add(message, id, [this, handler](const ControlMessage& m) { (this->*handler)(m); });
}

void VantrelDlg::OnControlMessage(const ControlMessage& message) {
    if (message.message == UM_WIFI_CONNECT) {
        if (Monitor()) Monitor()->OnWifiConnect(static_cast<int>(message.wParam),
                                                static_cast<int>(message.lParam));
        return;
    }
    if (m_toolsMenu && !IsViewOnly(message)) m_toolsMenu->Tools().BeforeMessage(message);
    m_handlers.Dispatch(message);
}

void VantrelDlg::ShowEqPage() { ShowPage(true); }

void VantrelDlg::ShowMainPage() { ShowPage(false); }

void VantrelDlg::ShowPage(bool eqPage) {
    m_eqPageShown = eqPage;
    SizeWindowToBackground(this, CurrentBackground().size());
    // Painting is held while the controls change places instead of hiding the window: an unmapped
    // top-level window may come back elsewhere under some window managers.
    setUpdatesEnabled(false);
    ShowPageSet(m_controls, eqPage ? SkinPage::Eq : SkinPage::Main);
    setUpdatesEnabled(true);
    show();
    raise();
    activateWindow();
    RefreshSetupDisplay();
    update();
}

void VantrelDlg::ShowSpectrumWindow() {
    if (!m_spectrumWindow) return;
    m_spectrumWindow->SetSetup(&m_tune.Model().CurrentSetup(),
                               EffectiveChannelCount(m_tune.Model()));
    // The zoom buttons sit on the page of the curve they enlarge.
    m_spectrumWindow->Enlarge(m_eqPageShown ? m_controls.EQSpectrumCurve
                                            : m_controls.SpectrumCurve);
    m_spectrumWindow->ShowSpectrum();
}

void VantrelDlg::RefreshSetupDisplay() {
    if (m_refresh) m_refresh->RefreshSetupDisplay(m_tune.Model().CurrentSetupIndex);
}

void VantrelDlg::OnWiFiMenu(const ControlMessage& message) {
    if (!m_session) return;
    m_session->ShowWiFiMenu(m_dialogs, message.screenPoint + QPoint(0, 10),
                            [this](const ControlMessage& report) { OnControlMessage(report); });
}

void VantrelDlg::ShowPromptText(const QString& text) {
    if (m_controls.Prompt2Stc && m_controls.Prompt1Stc) {
        ShowPrompt(*m_controls.Prompt2Stc, *m_controls.Prompt1Stc, text);
    }
}

void VantrelDlg::OnWorkerMessage(const WindowMessage& message) {
    switch (message.message) {
        case UM_RESULT_TEXT:
            ShowPromptText(QString::fromStdString(message.text));
            break;
        case UM_SETUPS_LOADED:
            TakeOverSetups();
            break;
        case UM_STORE_FINISHED:
            if (m_editors) {
                m_editors->Setups().OnStoreFinished(
                    static_cast<std::uint32_t>(message.lParam), message.success);
            }
            break;
        case UM_STATUS:
            ShowStatus(m_controls, message.status);
            m_statusShown = true;
            break;
        case UM_RETRY_TIMER:
            // Nothing posts it; its timer runs out without an effect.
            QTimer::singleShot(1000, this, [] {});
            break;
        default:  // UM_COMM_FAIL: the worker's own text says it all
            break;
    }
}

void VantrelDlg::TakeOverSetups() {
    if (!m_session) return;
    m_takeover->TakeOver(m_session->TakeDownload());
    m_setupsLoaded = true;
}

bool VantrelDlg::WaitForSetups(int ms) { return WaitFor(m_setupsLoaded, ms); }

bool VantrelDlg::WaitForStatus(int ms) { return WaitFor(m_statusShown, ms); }

bool VantrelDlg::WaitFor(const bool& flag, int ms) {
    return RunEventsUntil([&flag] { return flag; }, ms);
}

void VantrelDlg::paintEvent(QPaintEvent*) {
    // The window is sized to the picture, so it is drawn unscaled at the client origin.
    QPainter painter(this);
    painter.drawImage(0, 0, CurrentBackground());
}

// Enter and Escape never close the window; an edit box takes its own Enter before this. Escape
// stops the live analysis.
void VantrelDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_live && m_live->Running()) m_live->Stop();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The window is dragged by its background.
void VantrelDlg::mousePressEvent(QMouseEvent* event) {
    // A click on the background takes the keyboard from an edit box.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The window manager owns the system menu here, so the About entry lives in the background's
// context menu.
void VantrelDlg::contextMenuEvent(QContextMenuEvent* event) {
    ShowBackgroundMenu(event->globalPos());
}

void VantrelDlg::ShowBackgroundMenu(QPoint screenPoint) { m_toolsMenu->ShowMenu(screenPoint); }

const std::optional<std::filesystem::path>& VantrelDlg::PresetInUse() const {
    return m_title->PresetInUse();
}

TuneTools& VantrelDlg::Tools() { return m_toolsMenu->Tools(); }

AutoTuneCommand& VantrelDlg::AutoTune() { return m_toolsMenu->AutoTune(); }

QPushButton* VantrelDlg::CompareButton() const { return m_toolsMenu->CompareButton(); }

bool VantrelDlg::HasUnsavedChanges() const { return m_editorContext && m_editorContext->Unsaved(); }

void VantrelDlg::MarkTuneSaved() { m_tune.MarkSaved(); }

std::filesystem::path VantrelDlg::MeasurementBase() const {
    if (PresetInUse()) return TuneFolderFor(*PresetInUse());
    // A tune without a preset keeps its measurements in a folder of this session's, which no
    // later session offers as its own.
    return m_dataFolder / "INI" / "Unsaved-measurements" / m_sessionStamp;
}

void VantrelDlg::OnPresetChanged(const std::filesystem::path& path, bool saved) {
    if (saved) {
        // The measurements go with the tune: from the session's folder, or copied from the
        // preset it was saved from, which keeps its own.
        const std::filesystem::path from = MeasurementBase();
        std::string error;
        if (!CarryMeasurements(from, TuneFolderFor(path), !PresetInUse(), &error)) {
            ShowPromptText(QString::fromStdString(error));
        }
    }
    m_settings.presetPath = path.string();
    m_title->Show(m_settings.presetPath);
    // An opened preset that lacked keys left the window's values for them: the window then
    // holds a tune no file has, and closing asks about it.
    ParameterModel probe;
    InitSetups(probe);
    m_title->SetPresetInUse(path, LoadPresetFile(probe, path).complete);
    // The preset itself is fine; only the next start will not open it by itself.
    const std::filesystem::path settings = SettingsFilePath(m_dataFolder);
    if (!RememberPresetPath(settings, m_settings.presetPath)) {
        ShowPromptText(
            QString::fromStdString("Cannot remember the preset in " + settings.string()));
    }
}

void VantrelDlg::SetUpKeys() {
    WindowKeys::Actions actions;
    actions.press = [this](const CGdipButton* button) { Press(button); };
    actions.savePreset = [this] { SavePreset(); };
    actions.updateFirmware = [this] { m_editPath.UpdateFirmware(m_version); };
    // A second update key from the settings (Ctrl+Shift+F7 unless told otherwise).
    const QString secondKey = QString::fromStdString(
        ReadIniString(SettingsFilePath(m_dataFolder), "OEM", "UpdateKey", "Ctrl+Shift+F7"));
    new WindowKeys(*this, m_controls, secondKey, std::move(actions));
}

void VantrelDlg::Press(const CGdipButton* button) {
    if (button) OnControlMessage({WM_COMMAND, button->Id(), button->Id(), 0, {}});
}

void VantrelDlg::SavePreset() {
    const std::optional<std::filesystem::path>& preset = m_title->PresetInUse();
    if (!preset) {
        Press(m_controls.SaveBtn);
        return;
    }
    // Whatever is saved is the edits, never the tune played for comparison.
    if (m_toolsMenu) m_toolsMenu->Tools().LeaveCompare();
    m_editors->Setups().SaveTo(*preset);
}

// Asks once about unsaved changes: stores them on Yes (the window keeps painting but takes no
// input meanwhile), or offers a preset file while the amplifier cannot store.
void VantrelDlg::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        QWidget::closeEvent(event);
        return;
    }
    // Whatever is stored now is the edits, never the tune played for comparison; and the
    // amplifier gets its words back from the live analysis before anything goes.
    if (m_toolsMenu) m_toolsMenu->Tools().LeaveCompare();
    if (m_live && (m_live->Running() || m_live->AmplifierBorrowed())) {
        m_live->StopAndWait(kLivePutBackMs);
    }
    const auto saveToFile = [this] { return m_editors->Setups().SaveToChosenFile(); };
    if (m_session && !m_takeover->StoreBeforeClosing(m_tune.InPreset(), saveToFile)) {
        event->ignore();
        return;
    }
    m_closing = true;
    m_title->Stop();
    hide();
    // Closed first, so a group chosen there is given back before the window goes.
    if (m_spectrumWindow) {
        m_spectrumWindow->close();
        m_spectrumWindow.reset();
    }
    if (m_session) m_session->Shutdown();
    QWidget::closeEvent(event);
}

}  // namespace vantrel
