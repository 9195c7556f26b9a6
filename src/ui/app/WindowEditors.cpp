#include "ui/app/WindowEditors.h"

namespace vantrel {

WindowEditors::WindowEditors(EditorContext& context, HandlerTable& handlers,
                             std::function<void(const std::filesystem::path&, bool saved)> presetChanged)
    : m_strip(context),
      m_crossover(context),
      m_delay(context),
      m_eq(context),
      m_menu(context),
      m_setups(context, std::move(presetChanged)) {
    m_strip.Register(handlers);
    m_crossover.Register(handlers);
    m_delay.Register(handlers);
    m_eq.Register(handlers);
    m_menu.Register(handlers);
    m_setups.Register(handlers);
}

}  // namespace vantrel
