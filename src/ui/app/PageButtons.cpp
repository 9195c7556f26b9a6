#include "ui/app/PageButtons.h"

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

struct PageButton {
    int id;
    std::function<void()> PageCommands::*command;
};

// One list for the handlers and the view-only test, so the two cannot drift apart.
constexpr std::array<PageButton, 6> kPageButtons{{
    {1503, &PageCommands::showEqPage},    // EQLoadBtn
    {1596, &PageCommands::showEqPage},    // EQLoad2Btn
    {1504, &PageCommands::showMainPage},  // HomeBtn
    {1727, &PageCommands::showMainPage},  // EQBack2Btn
    {1598, &PageCommands::showSpectrum},  // ZoomBtn
    {1729, &PageCommands::showSpectrum},  // EQZoomBtn
}};

}  // namespace

void RegisterPageButtons(HandlerTable& handlers, PageCommands commands) {
    for (const PageButton& button : kPageButtons) {
        handlers.Add(WM_COMMAND, button.id,
                     [command = commands.*button.command](const ControlMessage&) { command(); });
    }
}

bool IsViewOnly(const ControlMessage& message) {
    return message.message == WM_COMMAND &&
           std::any_of(kPageButtons.begin(), kPageButtons.end(),
                       [&message](const PageButton& b) { return b.id == message.id; });
}

}  // namespace vantrel
