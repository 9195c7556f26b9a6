#pragma once

#include <QString>
#include <filesystem>

namespace vantrel {

// The kinds of file the window reads and writes; each has a folder of its own to start in.
enum class FileKind { Any, Preset, Filters, Setup, Measurement, Target, Picture, ViewText };

// The folder each kind of file was last chosen in, kept in the settings file (section
// "Folders"), so that a file dialog starts where the user last found that kind of file, also
// after a restart.
class FileFolders {
public:
    // `settingsFile` is written only when it exists: a data folder is never given new files.
    explicit FileFolders(std::filesystem::path settingsFile)
        : m_settings(std::move(settingsFile)) {}

    // The folder kept for `kind`; empty when none is kept or it is gone.
    QString Folder(FileKind kind) const;
    // `chosen` is a file of `kind` the user picked: its folder is the next start.
    void Remember(FileKind kind, const std::filesystem::path& chosen) const;

private:
    std::filesystem::path m_settings;
};

// The extension a saved file of `kind` gets when none is typed ("txt", "yml"); empty for none.
QString DefaultSuffix(FileKind kind);

}  // namespace vantrel
