#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "ui/app/EditorContext.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

class CGdipButton;

// The buttons the setup editor takes input from.
struct SetupControls {
    std::array<CGdipButton*, kSetupCount> setups{};
    CGdipButton* store = nullptr;
    CGdipButton* reset = nullptr;
    CGdipButton* reload = nullptr;  // the WiFi button's left click
    CGdipButton* open = nullptr;
    CGdipButton* save = nullptr;
    CGdipButton* noiseKiller = nullptr;

    static SetupControls Of(const SkinControls& k);
};

// The buttons that work on whole setups and files: the four setup buttons, Store, Reset, the
// reload on the WiFi button, Open and Save of preset files and the noise killer.
class SetupEditor {
public:
    static constexpr const char* kSaveQuestion =
        "Current setting not saved, Save before switching?";
    static constexpr const char* kReloadQuestion =
        "Current setting not saved, discard it and reload the setups from the amplifier?";
    static constexpr const char* kResetQuestion =
        "Current setting not saved, discard it and reset all setups?";
    static constexpr const char* kStoreFailed = "Setups not stored: the changes are still unsaved.";
    static constexpr const char* kOpenFailed = "Open preset fail!";
    static constexpr const char* kSaveFailed = "Save preset fail!";

    // `presetChanged` receives the path of a preset that was opened or (`saved`) saved: the window
    // shows it in its title and remembers it.
    SetupEditor(EditorContext& context, const SetupControls& controls,
                std::function<void(const std::filesystem::path&, bool saved)> presetChanged)
        : m_ctx(context), m_controls(controls), m_presetChanged(std::move(presetChanged)) {}
    void Register(HandlerTable& table);

    // UM_STORE_FINISHED: only a store that succeeded makes its setups the saved ones.
    void OnStoreFinished(std::uint32_t request, bool stored);
    // Saves the tune as the preset file `path`; false (and said in the prompt) when it failed.
    bool SaveTo(const std::filesystem::path& path);
    // Asks for a preset file and saves the tune there; false when none was chosen or it failed.
    bool SaveToChosenFile();

private:
    void OnSetup(int s);
    void OnStore();
    void OnReset();
    void OnReload();
    void OnOpen();
    void OnSave();
    void OnNoiseKiller();

    void PostStore(int activate, bool switching);

    EditorContext& m_ctx;
    SetupControls m_controls;
    std::function<void(const std::filesystem::path&, bool saved)> m_presetChanged;
};

}  // namespace vantrel
