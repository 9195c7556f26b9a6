/*
 * Delivers a control's message to its nearest ControlHost ancestor, starting from the parent.
 */
#include "ui/controls/ControlHost.h"

namespace vantrel {

void NotifyHost(QWidget* control, const ControlMessage& message) {
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* host = dynamic_cast<ControlHost*>(w)) {
            host->OnControlMessage(message);
            return;
        }
    }
}

}  // namespace vantrel
