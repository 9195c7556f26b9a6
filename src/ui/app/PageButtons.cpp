#include "ui/app/PageButtons.h"

namespace vantrel {

namespace {

constexpr int kEQLoadBtnId = 1503;
constexpr int kHomeBtnId = 1504;
constexpr int kEQLoad2BtnId = 1596;
constexpr int kEQBack2BtnId = 1727;
constexpr int kZoomBtnId = 1598;
constexpr int kEQZoomBtnId = 1729;

}  // namespace

void RegisterPageButtons(HandlerTable& handlers, PageCommands commands) {
    const auto add = [&handlers](int id, const std::function<void()>& command) {
        handlers.Add(WM_COMMAND, id, [command](const ControlMessage&) { command(); });
    };
    add(kEQLoadBtnId, commands.showEqPage);
    add(kEQLoad2BtnId, commands.showEqPage);
    add(kHomeBtnId, commands.showMainPage);
    add(kEQBack2BtnId, commands.showMainPage);
    add(kZoomBtnId, commands.showSpectrum);
    add(kEQZoomBtnId, commands.showSpectrum);
}

bool IsViewOnly(const ControlMessage& message) {
    if (message.message != WM_COMMAND) return false;
    switch (message.id) {
        case kEQLoadBtnId: case kHomeBtnId: case kEQLoad2BtnId: case kEQBack2BtnId:
        case kZoomBtnId: case kEQZoomBtnId:
            return true;
        default:
            return false;
    }
}

}  // namespace vantrel
