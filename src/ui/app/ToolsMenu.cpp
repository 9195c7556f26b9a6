/*
 * Builds the tuning tools and connects their ways in. The constructor creates TuneTools first,
 * then ExchangeCommands and AutoTuneCommand, which both work through those tools. It then adds the
 * A/B button and the shortcut keys. ShowMenu builds the background menu from the tools' current
 * state and runs the chosen command. TuneTools reports back through ShowComparing whether the
 * stored setup plays, and that call relabels and restyles the button.
 */
#include "ui/app/ToolsMenu.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <vector>

#include "core/platform/Settings.h"
#include "ui/app/AutoTuneCommand.h"
#include "ui/app/EditorContext.h"
#include "ui/app/ExchangeCommands.h"
#include "ui/app/TuneTools.h"
#include "ui/dialogs/CAboutDlg.h"
#include "ui/skin/SkinColours.h"

namespace vantrel {

namespace {

// Menu commands of the window background.
enum BackgroundCommand {
    // Values start at 1, so none is 0. Any value from PopupMenu that matches no entry falls to the
    // default case and does nothing.
    kUndoCommand = 1, kRedoCommand, kCompareCommand, kAlignCommand, kImportPointsCommand,
    kImportBandsCommand, kExportRewCommand, kExportApoCommand, kExportSetupCommand, kAboutCommand,
    kAutoEqCommand, kAutoTuneCommand
};

}  // namespace

ToolsMenu::ToolsMenu(QWidget* window, EditorContext& ctx, const AppSettings& settings,
                     const ExchangeCurves& curves)
    : m_window(window), m_ctx(ctx), m_settings(settings) {
    // The callback reaches ShowComparing, which returns early while m_compareButton is still null.
    // It stays null until the button is made below.
    m_tools = std::make_unique<TuneTools>(m_ctx, [this](bool stored) { ShowComparing(stored); });
    m_exchange = std::make_unique<ExchangeCommands>(m_ctx, *m_tools, curves);
    m_autoTune = std::make_unique<AutoTuneCommand>(m_ctx, *m_tools);
    // In the free corner right of the status line; it says which tune plays.
    m_compareButton = new QPushButton(QStringLiteral("A/B"), window);
    m_compareButton->setObjectName(QStringLiteral("CompareBtn"));
    m_compareButton->setFocusPolicy(Qt::NoFocus);
    m_compareButton->setToolTip(QStringLiteral("Hear the stored setup against your edits (B)"));
    // A 92×28 button whose corner sits 104 px from the right and 38 px from the bottom, leaving a
    // 12 px margin to the right and 10 px below.
    m_compareButton->setGeometry(window->width() - 104, window->height() - 38, 92, 28);
    QObject::connect(m_compareButton, &QPushButton::clicked, window,
                     [this] { m_tools->ToggleCompare(); });
    // Gives the button its starting A/B text and style before any compare has run.
    ShowComparing(false);

    const auto addKey = [window](const QKeySequence& key, auto action) {
        auto* shortcut = new QShortcut(key, window);
        QObject::connect(shortcut, &QShortcut::activated, window, action);
    };
    addKey(QKeySequence::Undo, [this] { m_tools->Undo(); });
    // Two key sequences both run Redo: Ctrl+Shift+Z here and Ctrl+Y on the next line.
    addKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { m_tools->Redo(); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { m_tools->Redo(); });
    addKey(QKeySequence(Qt::Key_B), [this] { m_tools->ToggleCompare(); });
}

ToolsMenu::~ToolsMenu() = default;

void ToolsMenu::ShowComparing(bool stored) {
    if (!m_compareButton) return;
    using namespace skincolour;
    m_compareButton->setText(stored ? QStringLiteral("B: STORED") : QStringLiteral("A/B"));
    // Lit in the skin's accent while the stored setup plays, like every lit control.
    const QString style = QStringLiteral(
        "QPushButton { background: %1; color: %2; font-weight: bold; border: 1px solid %3; "
        "border-radius: 4px; }");
    // While the stored setup plays, the button takes the accent as background and border, with the
    // window-bottom colour as text. Otherwise it takes the bar colour, value text and panel
    // border.
    m_compareButton->setStyleSheet(
        stored ? style.arg(kAccent.name(), kWindowBottom.name(), kAccent.name())
               : style.arg(kBarTop.name(), kValueText.name(), kPanelBorder.name()));
}

void ToolsMenu::ShowMenu(QPoint screenPoint) {
    TuneTools& tools = *m_tools;
    // ShownEqChannel counts from 0, so the menu text for channel 0 reads "CH 1".
    const int shown = m_exchange->ShownEqChannel() + 1;
    std::vector<MenuItem> items = {
        {kUndoCommand, QStringLiteral("Undo\tCtrl+Z"), tools.CanUndo()},
        {kRedoCommand, QStringLiteral("Redo\tCtrl+Shift+Z"), tools.CanRedo()},
        {kCompareCommand,
         tools.ComparingStored() ? QStringLiteral("A/B: back to your edits\tB")
                                 : QStringLiteral("A/B: hear the stored setup\tB"),
         tools.ComparingStored() || m_ctx.sink.Online()},
        {kAlignCommand, QStringLiteral("Time alignment..."), true},
        {kAutoEqCommand, QStringLiteral("Auto EQ..."), true},
        {kAutoTuneCommand, QStringLiteral("Auto tune..."), true},
        {kImportPointsCommand, QStringLiteral("Import filters into the EQ points..."), true},
        {kImportBandsCommand, QStringLiteral("Import filters into the graphic EQ..."), true},
        {kExportRewCommand, QStringLiteral("Export the EQ of CH %1 as REW filters...").arg(shown),
         true},
        {kExportApoCommand,
         QStringLiteral("Export the EQ of CH %1 for Equalizer APO...").arg(shown), true},
        {kExportSetupCommand, QStringLiteral("Export the setup for CamillaDSP..."), true},
    };
    // The About entry appears only when the settings give it a non-empty label.
    if (!m_settings.aboutMenu.empty()) {
        items.push_back({kAboutCommand, QString::fromStdString(m_settings.aboutMenu), true});
    }
    switch (m_ctx.PopupMenu(items, screenPoint)) {
        case kUndoCommand: tools.Undo(); break;
        case kRedoCommand: tools.Redo(); break;
        case kCompareCommand: tools.ToggleCompare(); break;
        case kAlignCommand: tools.AlignTime(); break;
        case kAutoEqCommand: m_exchange->AutoEq(); break;
        case kAutoTuneCommand: m_autoTune->Run(); break;
        case kImportPointsCommand: m_exchange->ImportEq(false); break;
        case kImportBandsCommand: m_exchange->ImportEq(true); break;
        case kExportRewCommand: m_exchange->ExportEq(false); break;
        case kExportApoCommand: m_exchange->ExportEq(true); break;
        case kExportSetupCommand: m_exchange->ExportSetup(); break;
        // Braces scope the dialog to this case. exec runs it modally, and the dialog is destroyed
        // when the case ends.
        case kAboutCommand: {
            CAboutDlg box(QString::fromStdString(m_settings.aboutTitle),
                          QString::fromStdString(m_settings.aboutVer), m_window);
            box.exec();
            break;
        }
        default: break;
    }
}

}  // namespace vantrel
