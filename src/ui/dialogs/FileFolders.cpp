/*
 * Keeps one folder per kind of file under the "Folders" section of an INI settings file. Folder
 * reads it back on each call and Remember writes it. KeyOf maps kinds to keys, and FileKind::Any
 * has no key, so it is neither read nor written. DefaultSuffix gives each kind the extension a
 * saved file receives when the user types none.
 */
#include "ui/dialogs/FileFolders.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <string>

#include "core/platform/IniFile.h"

namespace vantrel {

namespace {

constexpr const char* kSection = "Folders";
// Paths are longer than a setting's usual buffer.
constexpr std::size_t kPathChars = 4096;

const char* KeyOf(FileKind kind) {
    switch (kind) {
        case FileKind::Preset:
            return "Preset";
        case FileKind::Filters:
            return "Filters";
        case FileKind::Setup:
            return "Setup";
        case FileKind::Measurement:
            return "Measurement";
        case FileKind::Target:
            return "Target";
        case FileKind::Picture:
            return "Picture";
        case FileKind::ViewText:
            return "ViewText";
        case FileKind::Any:
            break;
    }
    return nullptr;
}

}  // namespace

QString FileFolders::Folder(FileKind kind) const {
    const char* key = KeyOf(kind);
    if (!key) return {};
    const std::string stored = ReadIniString(m_settings, kSection, key, "", kPathChars);
    const QString folder = QFile::decodeName(stored.c_str());
    // A folder that has since been removed gives an empty result, so the dialog does not open in a
    // missing place.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void FileFolders::Remember(FileKind kind, const std::filesystem::path& chosen) const {
    const char* key = KeyOf(kind);
    const std::filesystem::path folder = chosen.parent_path();
    // access also fails when the settings file does not exist, so Remember never creates it. A
    // chosen path with no parent folder keeps nothing.
    if (!key || folder.empty() || ::access(m_settings.c_str(), W_OK) != 0) return;
    // An unchanged folder is not written again.
    if (ReadIniString(m_settings, kSection, key, "", kPathChars) == folder.string()) return;
    // Only a convenience: a settings file that cannot be written costs the next dialog its start.
    WriteIniString(m_settings, kSection, key, folder.string());
}

QString DefaultSuffix(FileKind kind) {
    switch (kind) {
        case FileKind::Preset:
            return QStringLiteral("dat");
        case FileKind::Filters:
            return QStringLiteral("txt");
        case FileKind::Setup:
            return QStringLiteral("yml");
        case FileKind::Target:
        case FileKind::ViewText:
            return QStringLiteral("txt");
        case FileKind::Picture:
            return QStringLiteral("png");
        // Measurement and Any get no suffix, so their save names stay as typed.
        default:
            return {};
    }
}

}  // namespace vantrel
