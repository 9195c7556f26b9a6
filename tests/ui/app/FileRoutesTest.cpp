// Every way a file reaches the window or the amplifier (a preset opened or stored, filters
// imported, a channel pasted, a preset rewritten by autoeq or autotune), fed a partial file, an
// empty one, a foreign one (a picture) and an oversized one. Whatever is refused changes nothing;
// a partial input changes what it names and nothing else, in the window, in the amplifier and in
// the preset file rewritten, where the keys it lacked stay missing.
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "cli/Cli.h"
#include "core/model/PresetFile.h"
#include "core/model/TuneExchange.h"
#include "core/platform/IniFile.h"
#include "support/CliPresetFixture.h"
#include "support/LiveWindowFixture.h"
#include "support/TuneOwnerAccess.h"
#include "ui/app/MenuEditor.h"
#include "ui/controls/CGdipButton.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// "Section|Key" to its value: a preset file, or a tune as its preset would hold it.
using Keys = std::map<std::string, std::string>;

Keys KeysOf(const fs::path& file) {
    Keys keys;
    const std::optional<IniDocument> doc = IniDocument::Load(file);
    if (!doc) return keys;
    for (const std::string& section : doc->SectionNames()) {
        for (const std::string& key : doc->KeyNames(section)) {
            keys[section + "|" + key] = doc->FindValue(section, key).value_or("");
        }
    }
    return keys;
}

Keys KeysOf(const ParameterModel& model) {
    Keys keys;
    for (const PresetKey& key : PresetKeys(model)) keys[key.section + "|" + key.key] = key.value;
    return keys;
}

// The keys whose value differs, or which only one side has.
std::vector<std::string> Changed(const Keys& before, const Keys& after) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : after) {
        const auto it = before.find(key);
        if (it == before.end() || it->second != value) changed.push_back(key);
    }
    for (const auto& [key, value] : before) {
        if (!after.count(key)) changed.push_back(key);
    }
    return changed;
}

void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Room EQ Wizard's text export: 80 dB with a resonance of 6 dB at 1 kHz.
std::string Measurement(const std::string& header = {}) {
    std::string text = "* Measurement data measured by REW\n" + header +
                       "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (double hz = 20.0; hz <= 20000.0; hz *= std::pow(2.0, 1.0 / 48.0)) {
        const double octaves = std::log2(hz / 1000.0);
        text += DecimalText(hz, 3) + " " +
                DecimalText(80.0 + 6.0 * std::exp(-octaves * octaves / 0.02), 3) + " 0\n";
    }
    return text;
}

enum class Input { Empty, Foreign, Oversized, Partial };
const char* NameOf(Input input) {
    switch (input) {
        case Input::Empty: return "empty";
        case Input::Foreign: return "foreign";
        case Input::Oversized: return "oversized";
        case Input::Partial: return "partial";
    }
    return "";
}

class FileRoutesTest : public test::LiveWindowTest {
protected:
    int Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--adaptor", "127.0.0.1:" + std::to_string(amp->Port()),
                                   "--data-dir", data.string()});
        std::ostringstream out, err;
        const int code = RunCli(args, out, err);
        m_cliErr = err.str();
        return code;
    }

    // The amplifier's tune as a download reads it, and every byte of its memory.
    Keys AmplifierKeys() {
        const fs::path file = m_folder / "download.dat";
        EXPECT_EQ(Cli({"download", file.string()}), 0) << m_cliErr;
        return KeysOf(file);
    }
    std::string AmplifierMemory() const {
        const auto memory = amp->ReadMemory(0, sim::kMemorySize);
        return std::string(memory.begin(), memory.end());
    }

    // Answers the next pop-up menu with its enabled item `text`, or dismisses it.
    void RightClick(CGdipButton* button, const QString& text) {
        window->editorHooks.popupMenu = [text](const std::vector<MenuItem>& items, QPoint) {
            for (const MenuItem& item : items) {
                if (item.enabled && item.text.startsWith(text)) return item.command;
            }
            return 0;
        };
        QTest::mousePress(button, Qt::RightButton, {}, button->rect().center());
        QTest::mouseRelease(button, Qt::RightButton, {}, button->rect().center());
        window->editorHooks.popupMenu = nullptr;
    }

    test::TempFolder m_folder{"vantrel-routes"};
    std::string m_cliErr;
};

TEST_F(FileRoutesTest, NothingThatIsNotInTheFileChanges) {
    Connect();
    const SkinControls& k = window->Controls();
    window->editorHooks.showWarning = [](const QString&, const QString&) {};
    // Marks in the window and the amplifier that a file without marks must not reset.
    test::TuneOwnerAccess::Model(window->Tune()).MarkIndex = {5, 6, 7, 8, 0, 0};
    ASSERT_TRUE(Settle());
    ClickOn(k.StoreBtn);
    ASSERT_TRUE(Settle());

    // The inputs every route is fed: a preset of one key and a filter file of one filter (the
    // partial ones; channel 1's high-pass is on, in the window and in the amplifier), an empty
    // file, a picture and a file larger than any the program reads.
    const fs::path& f = m_folder.Path();
    Put(f / "one-key.dat", "[Setup1]\r\nChannel1\\HighPass\\ON=0\r\n");
    // The one key the store takes: the window has played channel 1's by then.
    Put(f / "other-key.dat", "[Setup1]\r\nChannel2\\HighPass\\ON=0\r\n");
    Put(f / "filter.txt", "Filter 1: ON PK Fc 1000 Hz Gain -6.0 dB Q 2.00\n");
    Put(f / "empty.txt", "");
    static constexpr char kPicture[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10";
    Put(f / "picture.png", std::string(kPicture, sizeof kPicture - 1));
    Put(f / "huge.txt", "");
    fs::resize_file(f / "huge.txt", kIniMaxFileBytes + 1);  // sparse: no disk to speak of
    const fs::path rewritten = f / "rewritten.dat";
    const std::string partialPreset = "[Setup1]\r\nChannel1\\Delay\\Trim=3\r\n";
    const auto common = [&](Input input) -> fs::path {
        switch (input) {
            case Input::Empty: return f / "empty.txt";
            case Input::Foreign: return f / "picture.png";
            case Input::Oversized: return f / "huge.txt";
            case Input::Partial: break;
        }
        return {};
    };
    const auto inSetup1 = [](const std::string& prefix) {
        return [prefix](const std::string& key) { return key.rfind("Setup1|" + prefix, 0) == 0; };
    };
    const auto windowKeys = [&] { return KeysOf(window->Model()); };
    const auto presetKeys = [&] { return KeysOf(rewritten); };
    const auto presetBytes = [&] { return test::FileBytes(rewritten); };
    const auto noBytes = [] { return std::string(); };
    // The CLI rewrites start from a preset of one key each time.
    const auto freshPreset = [&](Input) { Put(rewritten, partialPreset); };

    struct Route {
        const char* name;
        std::function<void(Input)> prepare;  // before the state is taken
        std::function<fs::path(Input)> file;
        std::function<void(Input, const fs::path&)> feed;
        std::function<Keys()> state;
        std::function<std::string()> bytes;  // what a refused input leaves byte for byte
        std::function<bool(const std::string&)> named;
    };
    const Route routes[] = {
        {"open", {},
         [&](Input i) { return i == Input::Partial ? f / "one-key.dat" : common(i); },
         [&](Input, const fs::path& file) {
             window->editorHooks.choosePresetToOpen = [file] { return file; };
             ClickOn(k.OpenBtn);
         },
         windowKeys, noBytes, inSetup1("Channel1\\HighPass\\ON")},
        {"store", {},
         [&](Input i) { return i == Input::Partial ? f / "other-key.dat" : common(i); },
         [&](Input, const fs::path& file) { Cli({"store", file.string()}); },
         [&] { return AmplifierKeys(); }, [&] { return AmplifierMemory(); },
         inSetup1("Channel2\\HighPass\\ON")},
        {"import", {},
         [&](Input i) { return i == Input::Partial ? f / "filter.txt" : common(i); },
         [&](Input, const fs::path& file) {
             window->editorHooks.chooseFile = [file](bool, const QString&, const QString&) {
                 return std::optional<fs::path>(file);
             };
             window->editorHooks.popupMenu = [](const std::vector<MenuItem>& items, QPoint) {
                 for (const MenuItem& item : items) {
                     if (item.text.startsWith("Import filters into the EQ points")) {
                         return item.command;
                     }
                 }
                 return 0;
             };
             window->ShowBackgroundMenu({});
             window->editorHooks.popupMenu = nullptr;
         },
         windowKeys, noBytes, inSetup1("Channel1\\EQ\\CustomEQ")},
        // What is pasted is a channel's strip: the file is the clipboard. Nothing copied, or a
        // channel's EQ offered to a strip, pastes nothing; channel 1's strip differs from
        // channel 3's in its trim (and in the high-pass the preset opened switched off).
        {"paste",
         [&](Input i) {
             if (i == Input::Foreign) {
                 window->ShowEqPage();
                 RightClick(k.EqGroupBtn[0], "Copy");
                 window->ShowMainPage();
             }
             if (i != Input::Partial) return;
             TypeInto(k.TrimEdt[0], "-4");
             RightClick(k.GroupCtlBtn[0], "Copy");
         },
         [&](Input i) { return i == Input::Oversized ? fs::path() : f / "clipboard"; },
         [&](Input, const fs::path&) { RightClick(k.GroupCtlBtn[2], "Paste"); }, windowKeys,
         noBytes,
         [](const std::string& key) {
             const bool strip = key.rfind("Setup1|Channel3\\", 0) == 0 &&
                                key.rfind("Setup1|Channel3\\EQ", 0) != 0;
             return strip || key.rfind("Setup1|Channel4\\Levle", 0) == 0;
         }},
        {"import rewrite", freshPreset,
         [&](Input i) { return i == Input::Partial ? f / "filter.txt" : common(i); },
         [&](Input, const fs::path& file) {
             Cli({"import", rewritten.string(), "1", "1", file.string()});
         },
         presetKeys, presetBytes, inSetup1("Channel1\\EQ\\CustomEQ")},
        {"autoeq rewrite",
         [&](Input i) {
             freshPreset(i);
             Put(f / "measured.txt", Measurement());
         },
         [&](Input i) { return i == Input::Partial ? f / "measured.txt" : common(i); },
         [&](Input, const fs::path& file) {
             Cli({"autoeq", rewritten.string(), "1", "1", file.string(), "--target", "flat"});
         },
         presetKeys, presetBytes, inSetup1("Channel1\\EQ\\")},
        {"autotune rewrite",
         [&](Input i) {
             freshPreset(i);
             fs::remove_all(f / "car");
             fs::create_directory(f / "car");
             const fs::path measured = f / "car" / "ch1-pos1.txt";
             if (i == Input::Partial) {
                 Put(measured, Measurement("* Arrival: 1.000 ms\n"));
             } else if (i == Input::Oversized) {
                 Put(measured, "");
                 fs::resize_file(measured, kIniMaxFileBytes + 1);
             } else {
                 fs::copy_file(common(i), measured);
             }
         },
         [&](Input) { return f / "car"; },
         [&](Input, const fs::path& dir) {
             Cli({"autotune", rewritten.string(), "1", dir.string(), "--target", "flat"});
         },
         presetKeys, presetBytes,
         [&](const std::string& key) {
             return inSetup1("Channel1\\EQ\\")(key) || inSetup1("Channel1\\Delay\\")(key);
         }},
    };

    for (const Route& route : routes) {
        for (const Input input : {Input::Empty, Input::Foreign, Input::Oversized, Input::Partial}) {
            SCOPED_TRACE(std::string(route.name) + ", " + NameOf(input));
            const fs::path file = route.file(input);
            if (file.empty()) continue;  // no such input for this route
            if (route.prepare) route.prepare(input);
            ASSERT_TRUE(Settle());
            const Keys before = route.state();
            const std::string bytes = route.bytes();
            route.feed(input, file);
            ASSERT_TRUE(Settle());
            const Keys after = route.state();
            const std::vector<std::string> changed = Changed(before, after);
            if (input != Input::Partial) {
                EXPECT_TRUE(changed.empty()) << changed.front();
                EXPECT_TRUE(route.bytes() == bytes) << "the bytes changed";
                continue;
            }
            EXPECT_FALSE(changed.empty()) << "nothing named in the file was taken";
            for (const std::string& key : changed) {
                EXPECT_TRUE(route.named(key)) << key << " changed: " << before.count(key) << " "
                                              << (before.count(key) ? before.at(key) : "") << " -> "
                                              << (after.count(key) ? after.at(key) : "missing");
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
