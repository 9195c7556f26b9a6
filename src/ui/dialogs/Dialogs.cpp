/*
 * Each request first goes to its hook in DialogHooks when one is set, and otherwise opens the real
 * Qt box, menu or dialog with m_parent as its parent. File choices from either source pass through
 * Chosen. Chosen adds the kind's default extension to a save name typed without one and hands the
 * folder to FileFolders. Ask is the real file dialog and starts in the folder kept for the kind.
 * Yes/No/Cancel questions fall back to a Yes/No hook when only that is given, so that hook never
 * yields Cancel.
 */
#include "ui/dialogs/Dialogs.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

#include "ui/dialogs/CUpdateDlg.h"
#include "ui/dialogs/TimeAlignmentDlg.h"

namespace vantrel {

namespace {

const QString kPresetFilter = QStringLiteral("Config File(*.dat);;All File(*.*)");

std::optional<std::filesystem::path> PathOf(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    // encodeName turns the name into the bytes of the local file name encoding, the form a narrow
    // std::filesystem::path holds.
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

bool YesNo(QWidget* parent, const QString& text, const QString& caption) {
    return QMessageBox::warning(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace

void Dialogs::Warn(const QString& text, const QString& caption) const {
    if (m_hooks.showWarning) {
        m_hooks.showWarning(text, caption);
        return;
    }
    QMessageBox::warning(m_parent, caption, text, QMessageBox::Ok);
}

bool Dialogs::AskYesNo(const QString& text, const QString& caption) const {
    if (m_hooks.askYesNo) return m_hooks.askYesNo(text, caption);
    return YesNo(m_parent, text, caption);
}

std::optional<std::uint8_t> Dialogs::SelectDevice(const DeviceCatalogue& catalogue,
                                                  std::uint16_t presetModelCode) const {
    if (m_hooks.selectDevice) return m_hooks.selectDevice(catalogue, presetModelCode);
    // The catalogue is copied into the dialog's optional, so this call never takes the
    // missing-catalogue path.
    CUpdateDlg dialog(catalogue, presetModelCode, m_parent);
    return dialog.Run();
}

Answer Dialogs::AskYesNoCancel(const QString& text, const QString& caption) const {
    if (m_hooks.askYesNoCancel) return m_hooks.askYesNoCancel(text, caption);
    // A Yes/No hook answers three-way questions too: true is Yes, false is No, and Cancel never
    // comes from it.
    if (m_hooks.askYesNo) return m_hooks.askYesNo(text, caption) ? Answer::Yes : Answer::No;
    QMessageBox box(QMessageBox::Warning, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
    // Escape and the title bar's close button both give the escape button, so they count as
    // Cancel, as any result other than Yes or No does below.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return Answer::Cancel;
    }
}

int Dialogs::PopupMenu(const std::vector<MenuItem>& items, QPoint screenPoint) const {
    if (m_hooks.popupMenu) return m_hooks.popupMenu(items, screenPoint);
    QMenu menu(m_parent);
    for (const MenuItem& item : items) {
        QAction* action = menu.addAction(item.text);
        // The command travels in the action's data, so the result is read from whichever action
        // exec returns. A dismissed menu gives 0, so 0 cannot serve as a real command.
        action->setData(item.command);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
    }
    const QAction* chosen = menu.exec(screenPoint);
    return chosen ? chosen->data().toInt() : 0;
}

std::optional<std::filesystem::path> Dialogs::ChoosePresetToOpen() const {
    // Hook results pass through Chosen as well, so a hooked choice remembers its folder as the
    // real dialog's does.
    if (m_hooks.choosePresetToOpen)
        return Chosen(FileKind::Preset, false, m_hooks.choosePresetToOpen());
    return Ask(false, QString(), kPresetFilter, FileKind::Preset);
}

std::optional<std::filesystem::path> Dialogs::ChoosePresetToSave() const {
    if (m_hooks.choosePresetToSave)
        return Chosen(FileKind::Preset, true, m_hooks.choosePresetToSave());
    return Ask(true, QString(), kPresetFilter, FileKind::Preset);
}

std::optional<std::filesystem::path> Dialogs::ChooseFile(bool save, const QString& caption,
                                                         const QString& filter,
                                                         FileKind kind) const {
    if (m_hooks.chooseFile) return Chosen(kind, save, m_hooks.chooseFile(save, caption, filter));
    return Ask(save, caption, filter, kind);
}

std::optional<std::filesystem::path> Dialogs::Ask(bool save, const QString& caption,
                                                  const QString& filter, FileKind kind) const {
    // Without FileFolders, or with no folder kept for the kind, the start folder is empty and
    // QFileDialog chooses where to start.
    QFileDialog dialog(m_parent, caption, m_folders ? m_folders->Folder(kind) : QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // ExistingFile refuses a name that does not exist when opening; AnyFile lets a save name a new
    // file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Given here too, so that the dialog asks before it replaces the file the name comes to.
    if (save) dialog.setDefaultSuffix(DefaultSuffix(kind));
    // Cancel, or an accept with no file, gives nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Chosen(kind, save, PathOf(dialog.selectedFiles().front()));
}

std::optional<std::filesystem::path> Dialogs::Chosen(
    FileKind kind, bool save, std::optional<std::filesystem::path> path) const {
    if (!path) return path;
    const QString suffix = DefaultSuffix(kind);
    // Example: saving kind Filters, "eq" becomes "eq.txt", while "eq.csv" keeps its extension.
    // Nothing is added when opening or when the kind has no suffix.
    if (save && !suffix.isEmpty() && !path->has_extension()) {
        *path += "." + suffix.toStdString();
    }
    // Remember gets the final path, after the suffix, so the folder kept is the one the user
    // chose.
    if (m_folders) m_folders->Remember(kind, *path);
    return path;
}

std::optional<Distances> Dialogs::AskDistances(
    const Distances& current, int count,
    const std::array<std::int32_t, kChannelCount>& marks) const {
    // The hook does not receive `marks`.
    if (m_hooks.askDistances) return m_hooks.askDistances(current, count);
    return TimeAlignmentDlg::Ask(m_parent, current, count, marks);
}

Answer Dialogs::AskSaveOnClose(const QString& text) const {
    // The hook answers only Yes or No, so with it, closing cannot be cancelled.
    if (m_hooks.askSaveOnClose) return m_hooks.askSaveOnClose() ? Answer::Yes : Answer::No;
    return AskYesNoCancel(text, QStringLiteral("Warning"));
}

int Dialogs::Run(QDialog& dialog) const {
    // runDialog gives the result in place of exec, so a hooked dialog is never shown.
    if (m_hooks.runDialog) return m_hooks.runDialog(dialog);
    return dialog.exec();
}

}  // namespace vantrel
