#include "ui/app/VantrelDlg.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include "ui/dialogs/CWiFiDlg.h"
#include "ui/app/ConnectionMonitor.h"
#include "ui/app/DisplayRefresh.h"
#include "ui/app/CrossoverEditor.h"
#include "ui/app/DelayEditor.h"
#include "ui/app/EqEditor.h"
#include "ui/app/LinkIndicator.h"
#include "ui/app/MenuEditor.h"
#include "ui/app/SetupEditor.h"
#include "ui/app/StripEditor.h"
#include "ui/app/AutoTuneCommand.h"
#include "ui/app/ToolsMenu.h"
#include "ui/app/TuneTakeover.h"
#include "ui/app/TuneTools.h"
#include "ui/app/WorkerBridge.h"
#include "ui/app/WorkerSession.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpEdit.h"
#include "ui/controls/CTpStatic.h"
#include "ui/controls/PictureCache.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/CSpectrumDisplya.h"
#include "ui/window/ControlKeys.h"
#include "core/link/CDspCtlThread.h"
#include "core/model/PresetFile.h"

namespace vantrel {

namespace {

constexpr int kEQLoadBtnId = 1503;
constexpr int kHomeBtnId = 1504;
constexpr int kWiFiBtnId = 1505;
constexpr int kEQLoad2BtnId = 1596;
constexpr int kEQBack2BtnId = 1727;
constexpr int kZoomBtnId = 1598;
constexpr int kEQZoomBtnId = 1729;

// Page and zoom buttons only change what is shown.
bool IsViewOnly(const ControlMessage& message) {
    if (message.message != WM_COMMAND) return false;
    switch (message.id) {
        case kEQLoadBtnId: case kHomeBtnId: case kEQLoad2BtnId: case kEQBack2BtnId:
        case kZoomBtnId: case kEQZoomBtnId:
            return true;
        default:
            return false;
    }
}

// The configured title and what the window shows (a preset, the amplifier), with the place of
// the unsaved-work mark.
QString TitleWith(const std::string& title, const std::string& suffix = {}) {
    QString text = QStringLiteral("[*]") + QString::fromStdString(title);
    if (!title.empty() && !suffix.empty()) text += QStringLiteral(" - ");
    return text + QString::fromStdString(suffix);
}

bool IsDirectLink(const AppSettings& settings) {
    return QString::fromStdString(settings.link).compare("Direct", Qt::CaseInsensitive) == 0;
}

}  // namespace

VantrelDlg::VantrelDlg(const std::filesystem::path& dataFolder, WindowOptions options,
                       QWidget* parent)
    : QWidget(parent), m_dataFolder(dataFolder) {
    SetPictureFolder(QString::fromStdString(dataFolder.string()));

    // Backgrounds, start values, the settings.
    m_skin = SkinReader::LoadFromDataFolder(dataFolder);
    m_backgrounds = LoadSkinBackgrounds(m_skin);
    InitSetups(m_model);
    m_settings = ReadSettings(SettingsFilePath(dataFolder));
    const std::filesystem::path presetFile = dataFolder / PathFromStored(m_settings.presetPath);
    m_version = m_settings.versionRecord;

    // The window takes the size of the main page's picture.
    m_mainBackground = LoadPicture(m_backgrounds.main.fileName);
    SizeWindowToBackground(this, m_mainBackground.size());
    m_version[0] = 4;
    m_version[1] = 0;
    m_controls = CreateSkinControls(this, m_skin, &m_model.Setups[0]);
    m_model.CurrentSetupIndex = 0;
    // The title names the preset only when it was read; a remembered preset that cannot be read
    // is said in the prompt line (a default preset never saved is no news).
    const bool presetRead = static_cast<bool>(LoadPresetFile(m_model, presetFile));
    if (presetRead) {
        setWindowTitle(TitleWith(m_settings.title, m_settings.presetPath));
    } else {
        setWindowTitle(TitleWith(m_settings.title));
        std::error_code ec;
        const bool isDefault = m_settings.presetPath == kDefaultPresetPath;
        if (std::filesystem::exists(presetFile, ec) || !isDefault) {
            ShowPromptText(QString::fromStdString("Cannot read the preset " +
                                                  m_settings.presetPath + "."));
        }
    }
    m_tune.NormaliseCurrentSetup();
    if (presetRead) SetPresetInUse(presetFile);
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
    m_refresh = std::make_unique<DisplayRefresh>(m_controls, m_model);
    m_refresh->SetSpectrumWindow(m_spectrumWindow.get());
    m_eqBackground = LoadPicture(m_backgrounds.eq.fileName);
    RefreshSetupDisplay();
    SetUpEditors();
    SetControlTips(m_controls);
    SetUpKeys();

    AddHandler(WM_COMMAND, kEQLoadBtnId, &VantrelDlg::OnShowEqPage);
    AddHandler(WM_COMMAND, kEQLoad2BtnId, &VantrelDlg::OnShowEqPage);
    AddHandler(WM_COMMAND, kHomeBtnId, &VantrelDlg::OnShowMainPage);
    AddHandler(WM_COMMAND, kEQBack2BtnId, &VantrelDlg::OnShowMainPage);
    AddHandler(WM_COMMAND, kZoomBtnId, &VantrelDlg::OnShowSpectrum);
    AddHandler(WM_COMMAND, kEQZoomBtnId, &VantrelDlg::OnShowSpectrum);
    AddHandler(UM_BUTTON_RCLICK, kWiFiBtnId, &VantrelDlg::OnWiFiMenu);

    // The update key: Ctrl+Alt+F7, which many desktops keep for console switching, and a second
    // key from the settings (Ctrl+Shift+F7 unless told otherwise).
    const QString secondKey = QString::fromStdString(
        ReadIniString(SettingsFilePath(dataFolder), "OEM", "UpdateKey", "Ctrl+Shift+F7"));
    for (const QKeySequence& key : {QKeySequence("Ctrl+Alt+F7"), QKeySequence(secondKey)}) {
        if (key.isEmpty()) continue;
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] { OnUpdateKey(); });
    }

    if (options.connect && m_startError.empty()) SetUpWorker(options);
}

VantrelDlg::~VantrelDlg() {
    QObject::disconnect(m_idleUpdate);
    if (m_session) m_session->Shutdown();
}

CDspCtlThread* VantrelDlg::Worker() const { return m_session ? m_session->Worker() : nullptr; }

WorkerBridge* VantrelDlg::Bridge() const { return m_session ? m_session->Bridge() : nullptr; }

ConnectionMonitor* VantrelDlg::Monitor() const {
    return m_session ? m_session->Monitor() : nullptr;
}

void VantrelDlg::SetUpEditors() {
    m_editorContext = std::unique_ptr<EditorContext>(
        new EditorContext{m_model, m_controls, *m_refresh, m_editPath, m_dialogs, m_tune,
                          [this](const QString& text) { ShowPromptText(text); }});
    m_stripEditor = std::make_unique<StripEditor>(*m_editorContext);
    m_crossoverEditor = std::make_unique<CrossoverEditor>(*m_editorContext);
    m_delayEditor = std::make_unique<DelayEditor>(*m_editorContext);
    m_eqEditor = std::make_unique<EqEditor>(*m_editorContext);
    m_menuEditor = std::make_unique<MenuEditor>(*m_editorContext);
    m_setupEditor = std::make_unique<SetupEditor>(
        *m_editorContext, [this](const std::filesystem::path& path) { OnPresetChanged(path); });
    m_stripEditor->Register(m_handlers);
    m_crossoverEditor->Register(m_handlers);
    m_delayEditor->Register(m_handlers);
    m_eqEditor->Register(m_handlers);
    m_menuEditor->Register(m_handlers);
    m_setupEditor->Register(m_handlers);
    // The tune as read at start is what there is to lose.
    m_editorContext->MarkSaved();
    m_toolsMenu = std::make_unique<ToolsMenu>(this, *m_editorContext, m_settings);
    m_toolsMenu->AutoTune().presetFile = [this]() -> std::optional<std::filesystem::path> {
        return m_dataFolder / PathFromStored(m_settings.presetPath);
    };
    m_takeover = std::make_unique<TuneTakeover>(
        *m_editorContext, m_catalogue, m_version,
        [this](const std::string& name) {
            if (m_controls.ModelStc) m_controls.ModelStc->SetText(QString::fromStdString(name));
            setWindowTitle(TitleWith(m_settings.title, name));
            // The title names the amplifier now: Ctrl+S asks where the tune goes.
            SetPresetInUse(std::nullopt);
        },
        [this] { m_toolsMenu->Tools().Restart(); });
}

void VantrelDlg::SetUpWorker(const WindowOptions& options) {
    WorkerSessionHooks hooks;
    hooks.workerMessage = [this](const WindowMessage& message) { OnWorkerMessage(message); };
    hooks.showPrompt = [this](const QString& text) { ShowPromptText(text); };
    hooks.showSignalPictures = [this](const SignalImageKeys& keys) {
        ShowSignalPictures(keys.standard, keys.alternate);
    };
    hooks.connectRecord = [this] {
        return std::pair{m_version, static_cast<int>(m_catalogue.Entries.size())};
    };
    hooks.linkLost = [this] {
        if (m_toolsMenu) m_toolsMenu->Tools().DropCompare();
    };
    m_linkIndicator = std::make_unique<LinkIndicator>(
        m_controls, [this](const QString& text) { ShowPromptText(text); });
    hooks.linkChanged = [this](const LinkView& link) { m_linkIndicator->Show(link); };
    m_session = std::make_unique<WorkerSession>(m_dataFolder, std::move(hooks), m_dialogs);
    m_editPath.session = m_session.get();

    WorkerSession::Adaptor adaptor;
    adaptor.direct = options.adaptorHost.has_value() || IsDirectLink(m_settings);
    adaptor.address = options.adaptorHost.value_or(m_settings.adaptorAddress);
    adaptor.port = options.adaptorPort.value_or(m_settings.adaptorPort);
    m_session->Start(adaptor, m_model.MarkIndex, m_model.ANS, options.workerClock);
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
    const bool edits = m_toolsMenu && !IsViewOnly(message);
    if (edits) m_toolsMenu->Tools().BeforeMessage();
    m_handlers.Dispatch(message);
    if (edits) m_toolsMenu->Tools().AfterMessage(message);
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

void VantrelDlg::OnShowEqPage(const ControlMessage&) { ShowEqPage(); }

void VantrelDlg::OnShowMainPage(const ControlMessage&) { ShowMainPage(); }

void VantrelDlg::OnShowSpectrum(const ControlMessage&) { ShowSpectrumWindow(); }

void VantrelDlg::ShowSpectrumWindow() {
    if (!m_spectrumWindow) return;
    m_spectrumWindow->SetSetup(&m_model.CurrentSetup(), EffectiveChannelCount(m_model));
    // The zoom buttons sit on the page of the curve they enlarge.
    m_spectrumWindow->Enlarge(m_eqPageShown ? m_controls.EQSpectrumCurve
                                            : m_controls.SpectrumCurve);
    m_spectrumWindow->ShowSpectrum();
}

void VantrelDlg::RefreshSetupDisplay() {
    if (m_refresh) m_refresh->RefreshSetupDisplay(m_model.CurrentSetupIndex);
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

void VantrelDlg::ShowSignalPictures(const std::string& standardKey,
                                    const std::string& alternateKey) {
    CGdipButton* button = m_controls.WiFiBtn;
    if (!button) return;
    button->LoadStdImage(m_skin.ReadSkinString("WiFiBtn", standardKey));
    button->LoadAltImage(m_skin.ReadSkinString("WiFiBtn", alternateKey));
    button->update();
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
            if (m_setupEditor) {
                m_setupEditor->OnStoreFinished(static_cast<std::uint32_t>(message.lParam),
                                               message.success);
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

void VantrelDlg::OnUpdateKey() {
    m_editPath.UpdateFirmware(m_version);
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

// Enter and Escape never close the window; an edit box takes its own Enter before this.
void VantrelDlg::keyPressEvent(QKeyEvent* event) {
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

TuneTools& VantrelDlg::Tools() { return m_toolsMenu->Tools(); }

QPushButton* VantrelDlg::CompareButton() const { return m_toolsMenu->CompareButton(); }

// Asks once about unsaved changes and, on Yes, stores all setups before the window goes; the
// window keeps painting but takes no input meanwhile.
bool VantrelDlg::HasUnsavedChanges() const { return m_editorContext && m_editorContext->Unsaved(); }

void VantrelDlg::MarkTuneSaved() {
    if (m_editorContext) m_editorContext->MarkSaved();
}

void VantrelDlg::OnPresetChanged(const std::filesystem::path& path) {
    m_settings.presetPath = path.string();
    setWindowTitle(TitleWith(m_settings.title, m_settings.presetPath));
    SetPresetInUse(path);
    // The preset itself is fine; only the next start will not open it by itself.
    const std::filesystem::path settings = SettingsFilePath(m_dataFolder);
    if (!RememberPresetPath(settings, m_settings.presetPath)) {
        ShowPromptText(
            QString::fromStdString("Cannot remember the preset in " + settings.string()));
    }
}

void VantrelDlg::SetUpKeys() {
    const auto addKey = [this](const QKeySequence& key, auto action) {
        auto* shortcut = new QShortcut(key, this);
        QObject::connect(shortcut, &QShortcut::activated, this, action);
    };
    // The same commands as the OPEN and SAVE buttons, so an opened preset is one undo step.
    const auto press = [this](const CGdipButton* button) {
        if (button) OnControlMessage({WM_COMMAND, button->Id(), button->Id(), 0, {}});
    };
    addKey(QKeySequence(Qt::CTRL | Qt::Key_O), [this, press] { press(m_controls.OpenBtn); });
    addKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
           [this, press] { press(m_controls.SaveBtn); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SavePreset(); });
    installEventFilter(this);
    for (const SkinControl& control : m_controls.all) {
        if (control.spec->kind == SkinKind::Edit) control.widget->installEventFilter(this);
    }
    // Brought up to date whenever the window has nothing else to do, whatever changed the tune.
    m_idleUpdate = QObject::connect(QAbstractEventDispatcher::instance(thread()),
                                    &QAbstractEventDispatcher::aboutToBlock, this,
                                    [this] { UpdateModifiedMark(); });
}

void VantrelDlg::SavePreset() {
    if (!m_presetInUse) {
        if (m_controls.SaveBtn) {
            OnControlMessage(
                {WM_COMMAND, m_controls.SaveBtn->Id(), m_controls.SaveBtn->Id(), 0, {}});
        }
        return;
    }
    // Whatever is saved is the edits, never the tune played for comparison.
    if (m_toolsMenu) m_toolsMenu->Tools().LeaveCompare();
    m_setupEditor->SaveTo(*m_presetInUse);
}

void VantrelDlg::SetPresetInUse(std::optional<std::filesystem::path> path) {
    m_presetInUse = std::move(path);
    m_presetTune.reset();
    if (!m_presetInUse) return;
    SavedTune tune;
    tune.setups = m_model.Setups;
    tune.ans = m_model.ANS;
    tune.marks = m_model.MarkIndex;
    m_presetTune = tune;
}

void VantrelDlg::UpdateModifiedMark() {
    if (m_closing || !m_editorContext) return;
    const bool inPreset =
        m_presetTune && m_presetTune->ans == m_model.ANS &&
        m_presetTune->marks == m_model.MarkIndex &&
        SameAmplifierTune(m_presetTune->setups, m_model.Setups, EffectiveChannelCount(m_model));
    const bool modified = HasUnsavedChanges() && !inPreset;
    if (modified != isWindowModified()) setWindowModified(modified);
}

bool VantrelDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    CTpEdit* box = NextEditBox(m_controls, focusWidget(), next);
    if (!box) return false;
    box->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void VantrelDlg::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        QWidget::closeEvent(event);
        return;
    }
    // Whatever is stored now is the edits, never the tune played for comparison.
    if (m_toolsMenu) m_toolsMenu->Tools().LeaveCompare();
    if (m_session && !m_takeover->StoreBeforeClosing()) {
        event->ignore();
        return;
    }
    m_closing = true;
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
