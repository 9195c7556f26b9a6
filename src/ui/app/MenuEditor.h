#pragma once

#include <QPoint>
#include <array>
#include <cstdint>
#include <vector>

#include "ui/app/EditorContext.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

class CGdipButton;

// The buttons whose right-click menu the menu editor offers.
struct MenuControls {
    std::array<CGdipButton*, kSetupCount> setups{};
    std::array<CGdipButton*, SkinControls::kChannels> channels{};    // main page
    std::array<CGdipButton*, SkinControls::kChannels> channelEqs{};  // EQ page

    static MenuControls Of(const SkinControls& k);
};

// The right-click menu of the setup buttons, the channel-select buttons of the main page and the
// EQ-group buttons of the EQ page: Reset, Copy and Paste of a setup, of a channel's strip or of a
// channel's EQ. Copy remembers only the button; the values are read when pasting.
class MenuEditor {
public:
    static constexpr int kCopyCommand = 32771;
    static constexpr int kPasteCommand = 32772;
    static constexpr int kResetCommand = 32773;

    // Button codes: setup buttons 1..4, main-page channel buttons 5..10, EQ-page channel
    // buttons 11..16; 0 for a button without this menu.
    static constexpr std::int32_t kFirstSetupCode = 1;
    static constexpr std::int32_t kFirstChannelCode = 5;
    static constexpr std::int32_t kFirstChannelEqCode = 11;

    MenuEditor(EditorContext& context, const MenuControls& controls)
        : m_ctx(context), m_controls(controls) {}
    void Register(HandlerTable& table);

    // The menu's items for button `code`, texts and enabling as they stand now.
    std::vector<MenuItem> MenuFor(std::int32_t code) const;

    std::int32_t MenuTarget() const { return m_menuTarget; }
    std::int32_t ClipboardSource() const { return m_clipboardSource; }
    std::uint8_t ClipboardValid() const { return m_clipboardValid; }

private:
    void OnRightClick(std::int32_t code, QPoint screenPoint);
    void Paste();
    // Both change the current setup as a whole: the amplifier gets it whole, with the levels the
    // change reached.
    void Reset();

    EditorContext& m_ctx;
    MenuControls m_controls;
    std::int32_t m_menuTarget = 0;
    std::int32_t m_clipboardSource = 0;
    std::uint8_t m_clipboardValid = 0;
};

}  // namespace vantrel
