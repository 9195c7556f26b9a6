/*
 * Moves EQ between the model and filter text files, fits EQ from a measurement, and exports the
 * current setup. Import and auto EQ first leave compare mode. They then edit a copy of the model
 * for every EQ target and hand it to the tune tools as one edit tagged with its source. Exports
 * only read the shown channel or the current setup and write through Write, which reports the
 * result in the prompt or a warning. The constructor puts auto EQ on the EQ curve's extra menu
 * with this object captured.
 */
#include "ui/app/ExchangeCommands.h"

#include "core/autoeq/AmpEq.h"
#include "ui/app/AutoEqDlg.h"
#include "ui/app/DisplayRefresh.h"
#include "ui/app/TuneTools.h"
#include "ui/curves/CSpectrumCtl.h"
#include "core/model/TuneExchange.h"
#include "core/platform/FileText.h"

namespace vantrel {

namespace {

// Shared by the import and export choosers for filter files.
const QString kFilterFiles = QStringLiteral("Filter text (*.txt *.cfg);;All files (*)");

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

ExchangeCommands::ExchangeCommands(EditorContext& ctx, TuneTools& tools, ExchangeCurves curves)
    : m_ctx(ctx), m_tools(tools), m_curves(curves) {
    // Auto EQ is also where the EQ page's curve shows the measurement.
    if (CSpectrumCtl* curve = m_curves.eq) {
        // Only when an EQ page curve exists. The single extra command ignores its number and
        // always opens auto EQ.
        curve->SetExtraMenu(
            {{CSpectrumCtl::kFirstExtraCommand, QStringLiteral("Auto EQ..."), true}},
            [this](int) { AutoEq(); });
    }
}

int ExchangeCommands::ShownEqChannel() const {
    return DisplayRefresh::ShownEqChannel(m_ctx.Setup().GroupEQFlag);
}

// GroupEQFlag bits below the channel count, in ascending order. For example, flag 0b0101 with four
// channels gives {0, 2}. With no such bit, the shown channel alone, so the list is never empty.
std::vector<int> ExchangeCommands::EqTargets() const {
    std::vector<int> targets;
    for (int c = 0; c < m_ctx.ChannelCount(); ++c) {
        if (m_ctx.Setup().GroupEQFlag & (1 << c)) targets.push_back(c);
    }
    if (targets.empty()) targets.push_back(ShownEqChannel());
    return targets;
}

std::optional<std::filesystem::path> ExchangeCommands::Choose(bool save, const QString& caption,
                                                              const QString& filter,
                                                              FileKind kind) const {
    return m_ctx.dialogs.ChooseFile(save, caption, filter, kind);
}

bool ExchangeCommands::Write(const std::filesystem::path& path, const std::string& text) const {
    // Written whole or not at all: an earlier file of the name stays until the new one is done.
    const bool ok = WriteFileAtomic(path, text);
    if (ok) {
        m_ctx.Prompt(QStringLiteral("Written to %1").arg(PathText(path)));
    } else {
        m_ctx.Warn(QStringLiteral("Cannot write %1").arg(PathText(path)), QStringLiteral("Export"));
    }
    return ok;
}

void ExchangeCommands::ImportEq(bool bands) {
    m_tools.LeaveCompare();
    const std::vector<int> targets = EqTargets();
    const QString caption =
        QStringLiteral("Import filters into the %1 of %2")
            .arg(bands ? "graphic bands" : "EQ points", ChannelListText(targets));
    const auto path = Choose(false, caption, kFilterFiles, FileKind::Filters);
    if (!path) return;
    // The read is capped at kMaxFilterFileBytes. A failed read shows the reader's error and leaves
    // the model as it was.
    const TextRead read = ReadTextFile(*path, kMaxFilterFileBytes);
    if (!read.text) {
        m_ctx.Warn(ToQString(read.error), QStringLiteral("Import"));
        return;
    }
    const std::string_view text = *read.text;
    // Guessed once from the text and used for every target.
    const EqFileFormat format = GuessEqFileFormat(text);
    const EqImportTarget target = bands ? EqImportTarget::Bands : EqImportTarget::Points;

    ParameterModel next = m_ctx.Model();
    EqImport result;
    // Each target is imported from the same text. The first target where nothing applies stops the
    // loop and leaves its result in `result`. The check below then warns and returns without
    // sending `next`, even if earlier targets were filled.
    for (const int c : targets) {
        ChannelRecord& ch = next.CurrentSetup().Channels[static_cast<std::size_t>(c)];
        result = ImportChannelEq(text, format, ch, target, next.Mode);
        if (result.applied == 0) break;
        ch = result.channel;
    }
    QString messages;
    // Only the last imported target's messages are gathered, one per line. The trailing newline is
    // trimmed before the warning.
    for (const std::string& line : result.messages) messages += QString::fromStdString(line) + "\n";
    if (result.applied == 0) {
        m_ctx.Warn(
            QStringLiteral("Nothing in %1 could be used.\n%2").arg(PathText(*path), messages),
            QStringLiteral("Import"));
        return;
    }
    // An EQ page edit like any other: sent, shown, and one step to undo.
    m_ctx.tune.Edit(next, {TuneTools::kImportSource, true});
    // The count is the last target's applied count, not a sum over targets.
    m_ctx.Prompt(QStringLiteral("%1 filter(s) imported into %2")
                     .arg(result.applied)
                     .arg(ChannelListText(targets)));
    if (!messages.isEmpty()) m_ctx.Warn(messages.trimmed(), QStringLiteral("Import"));
}

void ExchangeCommands::AutoEq() {
    m_tools.LeaveCompare();
    const std::vector<int> targets = EqTargets();
    // The dialog gets the shown channel's record, while Apply reaches every target.
    const ChannelRecord& shown = m_ctx.Setup().Channels[static_cast<std::size_t>(ShownEqChannel())];
    AutoEqDlg dialog(shown, ChannelListText(targets), m_ctx.dialogs, m_ctx.dialogs.Parent());
    // The measurement on the EQ page's curve, else the main page's.
    for (const CSpectrumCtl* curve : {m_curves.eq, m_curves.main}) {
        // Null curves and curves without a measurement are skipped. The first one found is the
        // only overlay.
        if (!curve || !curve->CurrentMeasurement()) continue;
        dialog.AddOverlay(*curve->CurrentMeasurement(), curve->CurrentMeasuredThrough());
        break;
    }
    // Cancel, or a fit that is not Ok, leaves the model unchanged.
    if (m_ctx.dialogs.Run(dialog) != QDialog::Accepted || !dialog.Fit().Ok) return;

    ParameterModel next = m_ctx.Model();
    for (const int c : targets) {
        ApplyEqSettings(next.CurrentSetup().Channels[static_cast<std::size_t>(c)],
                        dialog.Fit().Eq);
    }
    m_ctx.tune.Edit(next, {TuneTools::kAutoEqSource, true});
    m_ctx.Prompt(QStringLiteral("Auto EQ set on %1: RMS error %2 dB")
                     .arg(ChannelListText(targets))
                     .arg(dialog.Fit().After.RmsDb, 0, 'f', 2));
}

void ExchangeCommands::ExportEq(bool apo) {
    // Only the shown channel is exported, not every target. Numbers in the title are 1-based:
    // setup index 0 and channel 2 give "Vantrel setup 1 CH 3".
    const int c = ShownEqChannel();
    const auto path = Choose(true, QStringLiteral("Export the EQ of CH %1").arg(c + 1),
                             kFilterFiles, FileKind::Filters);
    if (!path) return;
    const std::string title =
        "Vantrel setup " + std::to_string(m_ctx.SetupIndex() + 1) + " CH " + std::to_string(c + 1);
    Write(*path, ExportChannelEq(m_ctx.Setup().Channels[static_cast<std::size_t>(c)],
                                 apo ? EqFileFormat::Apo : EqFileFormat::Rew, title));
}

void ExchangeCommands::ExportSetup() {
    const auto path =
        Choose(true, QStringLiteral("Export setup %1").arg(m_ctx.SetupIndex() + 1),
               QStringLiteral("YAML configuration (*.yml *.yaml);;All files (*)"), FileKind::Setup);
    if (!path) return;
    const std::string title = "Vantrel setup " + std::to_string(m_ctx.SetupIndex() + 1);
    // Gets the effective channel count, so only those channels are written.
    Write(*path, ExportCamillaDsp(m_ctx.Setup(), m_ctx.ChannelCount(), title));
}

}  // namespace vantrel
