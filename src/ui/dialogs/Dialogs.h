#pragma once

// Every question, warning, menu and file dialog the window and its controls raise, in one place:
// each is the real box, menu or dialog unless a hook answers it (tests do, so that no test waits
// on a modal box).

#include <QPoint>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/DeviceCatalogue.h"
#include "core/model/ParameterModel.h"
#include "ui/dialogs/FileFolders.h"

class QDialog;
class QWidget;

namespace vantrel {

// One entry of a pop-up menu.
struct MenuItem {
    int command = 0;
    QString text;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

using Distances = std::array<float, kChannelCount>;

// The answer to a question whose No drops work: Cancel (also Escape and the box's close button)
// leaves everything as it was.
enum class Answer { Yes, No, Cancel };

// Replacements for the real dialogs; an empty one leaves the real dialog.
struct DialogHooks {
    // An OK box with a warning icon.
    std::function<void(const QString& text, const QString& caption)> showWarning;
    // A Yes/No question with the exclamation icon; true for Yes.
    std::function<bool(const QString& text, const QString& caption)> askYesNo;
    // A Yes/No/Cancel question. When only askYesNo is given, it answers these too.
    std::function<Answer(const QString& text, const QString& caption)> askYesNoCancel;
    // A pop-up menu at `screenPoint`: the command of the chosen item, 0 when none was chosen.
    std::function<int(const std::vector<MenuItem>& items, QPoint screenPoint)> popupMenu;
    // The preset file to open (an existing one) or to save to (possibly new); nothing on Cancel.
    std::function<std::optional<std::filesystem::path>()> choosePresetToOpen;
    std::function<std::optional<std::filesystem::path>()> choosePresetToSave;
    // A file to read (`save` false, an existing one) or to write, of the kind `filter` names
    // ("REW filters (*.txt)"); nothing on Cancel.
    std::function<std::optional<std::filesystem::path>(bool save, const QString& caption,
                                                       const QString& filter)>
        chooseFile;
    // The speaker distances in cm of the first `count` channels, starting from `current`;
    // nothing on Cancel.
    std::function<std::optional<Distances>(const Distances& current, int count)> askDistances;
    // At closing with unsaved changes: store them first? True for Yes. When it is not given,
    // askYesNoCancel (or askYesNo) answers.
    std::function<bool()> askSaveOnClose;
    // A dialog window of the window's own (auto EQ): fills it in and returns its result
    // (QDialog::Accepted or Rejected) in place of exec().
    std::function<int(QDialog& dialog)> runDialog;
    // The firmware update's "Device Select": the catalogue index of the chosen model, nothing on
    // Cancel.
    std::function<std::optional<std::uint8_t>(const DeviceCatalogue& catalogue,
                                              std::uint16_t presetModelCode)>
        selectDevice;
};

class Dialogs {
public:
    // `parent` owns the boxes (may be null); `hooks` outlives this.
    Dialogs(QWidget* parent, const DialogHooks& hooks) : m_parent(parent), m_hooks(hooks) {}

    void Warn(const QString& text, const QString& caption) const;
    bool AskYesNo(const QString& text, const QString& caption) const;
    // Yes, No and Cancel; Escape and closing the box are Cancel.
    Answer AskYesNoCancel(const QString& text, const QString& caption) const;
    int PopupMenu(const std::vector<MenuItem>& items, QPoint screenPoint) const;
    // The file dialogs start in the folder last used for their kind of file (with SetFolders) and
    // remember the folder of what was chosen.
    std::optional<std::filesystem::path> ChoosePresetToOpen() const;
    // A new name is welcome; ".dat" is added when no extension is typed, and the dialog asks
    // before it replaces a file.
    std::optional<std::filesystem::path> ChoosePresetToSave() const;
    // A file to save gets the extension of its kind (DefaultSuffix) when none is typed.
    std::optional<std::filesystem::path> ChooseFile(bool save, const QString& caption,
                                                    const QString& filter,
                                                    FileKind kind = FileKind::Any) const;
    // `marks` name the channels in the dialog.
    std::optional<Distances> AskDistances(const Distances& current, int count,
                                          const std::array<std::int32_t, kChannelCount>& marks)
        const;
    Answer AskSaveOnClose(const QString& text) const;
    // Runs a dialog window modally: QDialog::Accepted or Rejected.
    int Run(QDialog& dialog) const;
    // "Device Select" over `catalogue` with `presetModelCode` chosen: the index of the model the
    // user chose, nothing on Cancel.
    std::optional<std::uint8_t> SelectDevice(const DeviceCatalogue& catalogue,
                                             std::uint16_t presetModelCode) const;

    QWidget* Parent() const { return m_parent; }
    // Where the folders of the kinds of file are kept (not owned; null keeps none).
    void SetFolders(const FileFolders* folders) { m_folders = folders; }
    const FileFolders* Folders() const { return m_folders; }

private:
    std::optional<std::filesystem::path> Chosen(FileKind kind, bool save,
                                                std::optional<std::filesystem::path> path) const;
    std::optional<std::filesystem::path> Ask(bool save, const QString& caption,
                                             const QString& filter, FileKind kind) const;

    QWidget* m_parent;
    const DialogHooks& m_hooks;
    const FileFolders* m_folders = nullptr;
};

}  // namespace vantrel
