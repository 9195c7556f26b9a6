// The window's file dialogs: an export gets the extension of its kind when none is typed, and
// each kind of file starts where that kind was last chosen, also after a restart.
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/platform/IniFile.h"
#include "support/AmplifierWindowFixture.h"
#include "support/TempFolder.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/dialogs/FileFolders.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The fixture runs the window offline and keeps every exported or saved file in its own temporary
// folder.
class FileDialogsTest : public test::AmplifierWindowTest {
protected:
    // Replaces any existing window with a new one that does not connect; calling it after reset
    // acts as a restart that reloads the kept folders.
    void OpenOffline() {
        WindowOptions options;
        options.connect = false;
        window = std::make_unique<VantrelDlg>(data, options);
    }
    // The entry of the background menu that starts with `text`, and the file chosen for it.
    void Export(const QString& text, const fs::path& chosen) {
        // The file dialog is answered with `chosen` whatever title or filter it asks with.
        window->editorHooks.chooseFile = [chosen](bool, const QString&, const QString&) {
            return std::optional(chosen);
        };
        // The menu is answered with the first enabled item whose text starts with `text`, or 0,
        // which chooses nothing.
        window->editorHooks.popupMenu = [text](const std::vector<MenuItem>& items, QPoint) {
            for (const MenuItem& item : items) {
                if (item.enabled && item.text.startsWith(text)) return item.command;
            }
            return 0;
        };
        window->ShowBackgroundMenu({});
    }

    test::TempFolder m_files{"vantrel-files"};
};

TEST_F(FileDialogsTest, ExportsGetTheirExtensionWhenNoneIsTyped) {
    OpenOffline();
    struct Case {
        const char* menu;
        const char* typed;
        const char* written;
    };
    // Bare names get the kind's extension (.txt for REW and Equalizer APO, .yml for CamillaDSP); a
    // name typed with an extension keeps it, even one the kind would not add.
    const Case cases[] = {
        {"Export the EQ of CH 1 as REW", "rew", "rew.txt"},
        {"Export the EQ of CH 1 for Equalizer APO", "apo", "apo.txt"},
        {"Export the setup for CamillaDSP", "camilla", "camilla.yml"},
        {"Export the EQ of CH 1 as REW", "typed.cfg", "typed.cfg"},  // a typed one stays
        {"Export the setup for CamillaDSP", "typed.yaml", "typed.yaml"},
    };
    for (const Case& c : cases) {
        Export(c.menu, m_files.Path() / c.typed);
        EXPECT_TRUE(fs::is_regular_file(m_files.Path() / c.written)) << c.menu << " " << c.typed;
        EXPECT_GT(fs::file_size(m_files.Path() / c.written), 0u) << c.written;
    }
    // No file is written under the bare name as well.
    for (const char* bare : {"rew", "apo", "camilla"}) {
        EXPECT_FALSE(fs::exists(m_files.Path() / bare)) << bare;
    }
}

TEST_F(FileDialogsTest, EachKindStartsWhereItWasLastChosenAlsoAfterARestart) {
    for (const char* folder : {"filters", "presets", "measured"}) {
        fs::create_directories(m_files.Path() / folder);
    }
    const fs::path measurement = m_files.Path() / "measured" / "pos1.txt";
    // A short measurement file, so the load below has something to read.
    std::ofstream(measurement) << "* measured\n100 80\n1000 81\n10000 79\n";

    OpenOffline();
    // Nothing is kept before a file of that kind has been chosen.
    EXPECT_TRUE(window->Folders().Folder(FileKind::Filters).isEmpty()) << "none kept yet";
    Export("Export the EQ of CH 1 as REW", m_files.Path() / "filters" / "eq");
    window->editorHooks.choosePresetToSave = [&] { return m_files.Path() / "presets" / "car"; };
    window->SavePreset();
    EXPECT_TRUE(fs::exists(m_files.Path() / "presets" / "car.dat"));
    // The spectrum curve has dialog hooks of its own, separate from the window's editor hooks.
    DialogHooks curveHooks;
    curveHooks.chooseFile = [&](bool, const QString&, const QString&) {
        return std::optional(measurement);
    };
    CSpectrumCtl* curve = window->Controls().SpectrumCurve;
    curve->SetHooks(curveHooks);
    curve->RunMenuCommand(CSpectrumCtl::kMenuLoadMeasurement);
    ASSERT_TRUE(curve->CurrentMeasurement());

    // The REW export sets the Filters folder, the preset save sets Preset and the curve load sets
    // Measurement; Setup is kept apart from Filters and stays unset.
    const auto expectFolders = [&] {
        const auto folderOf = [&](const char* name) {
            return QString::fromStdString((m_files.Path() / name).string());
        };
        const FileFolders& kept = window->Folders();
        EXPECT_EQ(kept.Folder(FileKind::Filters), folderOf("filters"));
        EXPECT_EQ(kept.Folder(FileKind::Setup), QString()) << "a kind of its own";
        EXPECT_EQ(kept.Folder(FileKind::Preset), folderOf("presets"));
        EXPECT_EQ(kept.Folder(FileKind::Measurement), folderOf("measured"));
    };
    expectFolders();

    window.reset();
    OpenOffline();
    expectFolders();
    // A folder that is gone is no place to start.
    fs::remove_all(m_files.Path() / "measured");
    EXPECT_TRUE(window->Folders().Folder(FileKind::Measurement).isEmpty());
    // The settings file still holds the Filters folder as a plain path, under section Folders and
    // key Filters.
    EXPECT_EQ(ReadIniString(SettingsFilePath(data), "Folders", "Filters", "", 4096),
              (m_files.Path() / "filters").string());
}

}  // namespace
}  // namespace vantrel
