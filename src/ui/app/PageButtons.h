#pragma once

#include <functional>

#include "ui/app/EditorContext.h"

namespace vantrel {

// The buttons that change only what the window shows: the page buttons and the zoom buttons.
struct PageCommands {
    std::function<void()> showEqPage;
    std::function<void()> showMainPage;
    // The spectrum display window, enlarging the curve of the page shown.
    std::function<void()> showSpectrum;
};

// Hands the page and zoom buttons' clicks in `handlers` to `commands`.
void RegisterPageButtons(HandlerTable& handlers, PageCommands commands);

// A click on a page or zoom button, which edits nothing.
bool IsViewOnly(const ControlMessage& message);

}  // namespace vantrel
