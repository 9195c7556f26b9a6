/*
 * Builds one editor per group of the window's controls, each over the shared editor context and
 * its own share of the skin controls. Only the setup editor takes the preset-change callback. Once
 * every editor exists, each registers its message handlers in the shared handler table.
 */
#include "ui/app/WindowEditors.h"

namespace vantrel {

WindowEditors::WindowEditors(
    EditorContext& context, const SkinControls& controls, HandlerTable& handlers,
    std::function<void(const std::filesystem::path&, bool saved)> presetChanged)
    : m_strip(context, StripControls::Of(controls)),
      m_crossover(context, CrossoverControls::Of(controls)),
      m_delay(context, DelayControls::Of(controls)),
      m_eq(context, EqControls::Of(controls)),
      m_menu(context, MenuControls::Of(controls)),
      m_setups(context, SetupControls::Of(controls), std::move(presetChanged)) {
    m_strip.Register(handlers);
    m_crossover.Register(handlers);
    m_delay.Register(handlers);
    m_eq.Register(handlers);
    m_menu.Register(handlers);
    m_setups.Register(handlers);
}

}  // namespace vantrel
