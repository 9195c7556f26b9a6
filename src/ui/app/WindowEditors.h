#pragma once

#include <filesystem>
#include <functional>

#include "ui/app/CrossoverEditor.h"
#include "ui/app/DelayEditor.h"
#include "ui/app/EqEditor.h"
#include "ui/app/MenuEditor.h"
#include "ui/app/SetupEditor.h"
#include "ui/app/StripEditor.h"

namespace vantrel {

// The editors of the window's controls, one per group of controls, each taking its controls'
// messages from the window's handler table.
class WindowEditors {
public:
    // Each editor gets its own of `controls`; `presetChanged` hears of a preset file opened or
    // (`saved`) saved. Everything outlives this.
    WindowEditors(EditorContext& context, const SkinControls& controls, HandlerTable& handlers,
                  std::function<void(const std::filesystem::path&, bool saved)> presetChanged);

    SetupEditor& Setups() { return m_setups; }

private:
    StripEditor m_strip;
    CrossoverEditor m_crossover;
    DelayEditor m_delay;
    EqEditor m_eq;
    MenuEditor m_menu;
    SetupEditor m_setups;
};

}  // namespace vantrel
