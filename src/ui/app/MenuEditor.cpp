/*
 * Runs the Reset, Copy and Paste right-click menu of the setup buttons and of both pages' channel
 * buttons. Register gives each button a code: the code's range picks the kind (setup, channel
 * strip or channel EQ) and its offset within the range picks the index. OnRightClick stores the
 * code as the target, shows MenuFor's items, then asks MenuFor again and runs only a command that
 * is still enabled. Copy keeps only the source code; Paste and Reset change a copy of the current
 * model and hand it to Edit with the channels whose levels must be sent.
 */
#include "ui/app/MenuEditor.h"

#include <algorithm>

#include "ui/controls/CGdipButton.h"

namespace vantrel {
namespace {

// Makes an int usable as an array subscript without any range check, so a -1 from IndexOf must not
// reach it.
std::size_t At(int i) { return static_cast<std::size_t>(i); }

enum class MenuKind { None, Setup, Channel, ChannelEq };

// The ranges are half-open. Code 4 is Setup, 5 is Channel and 11 is ChannelEq; 0, anything below
// kFirstSetupCode and anything from kFirstChannelEqCode + kChannelCount up is None.
MenuKind KindOf(std::int32_t code) {
    if (code >= MenuEditor::kFirstSetupCode && code < MenuEditor::kFirstChannelCode) {
        return MenuKind::Setup;
    }
    if (code >= MenuEditor::kFirstChannelCode && code < MenuEditor::kFirstChannelEqCode) {
        return MenuKind::Channel;
    }
    if (code >= MenuEditor::kFirstChannelEqCode &&
        code < MenuEditor::kFirstChannelEqCode + kChannelCount) {
        return MenuKind::ChannelEq;
    }
    return MenuKind::None;
}

// The 0-based setup or channel a button code stands for.
int IndexOf(std::int32_t code) {
    // Subtracts the first code of the kind's range, so code 7 gives 2, the third channel; None
    // gives -1.
    switch (KindOf(code)) {
        case MenuKind::Setup:
            return code - MenuEditor::kFirstSetupCode;
        case MenuKind::Channel:
            return code - MenuEditor::kFirstChannelCode;
        case MenuKind::ChannelEq:
            return code - MenuEditor::kFirstChannelEqCode;
        case MenuKind::None:
            break;
    }
    return -1;
}

// Both bits of c's pair set in a flag byte.
bool PairLinked(std::uint8_t flags, int c) {
    // Channels go in pairs (0,1), (2,3) and so on, with one bit each at 2*(c/2) and the next bit.
    // For c = 3 the mask is 3 << 2 = 12, so the pair is linked only when bits 2 and 3 are both
    // set.
    const unsigned both = 3u << (2 * (c / 2));
    return (flags & both) == both;
}

bool IsSetupIndex(int s) { return s >= 0 && s < kSetupCount; }

}  // namespace

MenuControls MenuControls::Of(const SkinControls& k) {
    return {k.SetupBtn, k.GroupCtlBtn, k.EqGroupBtn};
}

void MenuEditor::Register(HandlerTable& table) {
    // The handlers capture this and the code, so the editor must outlive the table's entries, and
    // every button pointer must be set before Register runs.
    const auto rightClick = [&](CGdipButton* button, std::int32_t code) {
        table.Add(UM_BUTTON_RCLICK, button->Id(), [this, code](const ControlMessage& message) {
            OnRightClick(code, message.screenPoint);
        });
    };
    for (int s = 0; s < kSetupCount; ++s) {
        rightClick(m_controls.setups[At(s)], kFirstSetupCode + s);
    }
    for (int c = 0; c < kChannelCount; ++c) {
        rightClick(m_controls.channels[At(c)], kFirstChannelCode + c);
        // Each channel has two buttons, one on the main page and one on the EQ page, and they fall
        // in different code ranges and so get different menus.
        rightClick(m_controls.channelEqs[At(c)], kFirstChannelEqCode + c);
    }
}

std::vector<MenuItem> MenuEditor::MenuFor(std::int32_t code) const {
    // The order is fixed at Reset, Copy, Paste, which the three references below depend on; Paste
    // starts disabled, and Reset and Copy start enabled.
    std::vector<MenuItem> items{{kResetCommand, QStringLiteral("Reset"), true},
                                {kCopyCommand, QStringLiteral("Copy"), true},
                                {kPasteCommand, QStringLiteral("Paste"), false}};
    MenuItem& reset = items[0];
    MenuItem& copy = items[1];
    MenuItem& paste = items[2];
    const MenuKind kind = KindOf(code);
    const int n = IndexOf(code) + 1;  // as the user counts
    // Paste needs a copy of the same kind from another button. For example, after Copy on code 6 a
    // right-click on code 8 offers "Paste Channel 2 to 4", while a copy from an EQ-page button
    // never shows on a main-page button.
    const bool copied = m_clipboardValid == 1 && KindOf(m_clipboardSource) == kind &&
                        m_clipboardSource != code;
    const int source = IndexOf(m_clipboardSource) + 1;
    switch (kind) {
        case MenuKind::Setup: {
            // Reset keeps its plain text and is greyed on any setup but the current one.
            const bool current = n == m_ctx.SetupIndex() + 1;
            copy.text = QStringLiteral("Copy Setup %1").arg(n);
            if (current) reset.text = QStringLiteral("Reset Setup %1").arg(n);
            reset.enabled = current;
            // Only onto the current setup: another one would change unseen and unsent.
            if (copied && current) {
                paste.text = QStringLiteral("Paste Setup %1 to %2").arg(source).arg(n);
                paste.enabled = true;
            }
            break;
        }
        case MenuKind::Channel:
        // Both channel kinds share texts, and their Reset stays enabled.
        case MenuKind::ChannelEq:
            copy.text = QStringLiteral("Copy Channel %1").arg(n);
            reset.text = QStringLiteral("Reset Channel %1").arg(n);
            if (copied) {
                paste.text = QStringLiteral("Paste Channel %1 to %2").arg(source).arg(n);
                paste.enabled = true;
            }
            break;
        case MenuKind::None:
            // An empty list makes OnRightClick show no menu at all.
            return {};
    }
    return items;
}

void MenuEditor::OnRightClick(std::int32_t code, QPoint screenPoint) {
    // The target is stored before the menu opens, because Paste and Reset read it rather than a
    // parameter.
    m_menuTarget = code;
    const std::vector<MenuItem> items = MenuFor(code);
    if (items.empty()) return;
    // The menu opens 10 pixels below the click. A returned value that matches no enabled item is
    // dropped by the check below.
    const int command = m_ctx.PopupMenu(items, screenPoint + QPoint(0, 10));
    // The rules are asked again: the model may have changed while the menu was open (a download
    // can end meanwhile), and a greyed command must never run.
    const std::vector<MenuItem> now = MenuFor(m_menuTarget);
    const bool allowed = std::any_of(now.begin(), now.end(), [command](const MenuItem& item) {
        return item.command == command && item.enabled;
    });
    if (!allowed) return;
    switch (command) {
        case kCopyCommand:
            // Only the button's code is kept, so a later paste copies the source's values as they
            // are at paste time.
            m_clipboardSource = m_menuTarget;
            m_clipboardValid = 1;
            break;
        case kPasteCommand:
            Paste();
            break;
        case kResetCommand:
            Reset();
            break;
        default:
            break;
    }
}

void MenuEditor::Paste() {
    ParameterModel next = m_ctx.Model();
    // Pastes always work inside the current setup; if its index is out of range nothing is edited.
    const int s = next.CurrentSetupIndex;
    if (!IsSetupIndex(s)) return;
    const int c = IndexOf(m_clipboardSource);
    const int t = IndexOf(m_menuTarget);
    std::vector<int> levelChannels;
    switch (KindOf(m_menuTarget)) {
        case MenuKind::Setup:
            // MenuFor enables this paste only when the target is the current setup, so the whole
            // current setup is replaced by the source setup's record.
            next.Setups[At(t)] = next.Setups[At(c)];
            // Levels travel outside the setup image: without these the amplifier would keep the
            // old ones.
            for (int ch = 0; ch < m_ctx.ChannelCount(); ++ch) levelChannels.push_back(ch);
            break;
        case MenuKind::Channel: {
            const std::uint8_t groupFlag = next.Setups[At(s)].GroupFlag;
            // The strip is copied within setup s from channel c to channel t, and also to t's
            // partner when the pair is grouped.
            CopyChannelStrip(next, s, c, t, true);
            if (PairLinked(groupFlag, t)) CopyChannelStrip(next, s, c, PartnerChannel(t), true);
            // The copy sets the level of t's whole pair.
            levelChannels = {t, PartnerChannel(t)};
            break;
        }
        case MenuKind::ChannelEq: {
            const std::uint8_t groupEqFlag = next.Setups[At(s)].GroupEQFlag;
            // An EQ paste sends no levels: levelChannels stays empty.
            CopyChannelEq(next, s, c, t);
            if (PairLinked(groupEqFlag, t)) CopyChannelEq(next, s, c, PartnerChannel(t));
            break;
        }
        case MenuKind::None:
            return;
    }
    m_ctx.Edit(next, {TuneSend::Kind::WholeSetup, levelChannels});
}

void MenuEditor::Reset() {
    ParameterModel next = m_ctx.Model();
    const int s = next.CurrentSetupIndex;
    if (!IsSetupIndex(s)) return;
    const int c = IndexOf(m_menuTarget);
    const bool mode2 = IsBassModel(next);
    std::vector<int> levelChannels;
    switch (KindOf(m_menuTarget)) {
        case MenuKind::Setup:
            ResetSetup(next, s);
            for (int ch = 0; ch < m_ctx.ChannelCount(); ++ch) levelChannels.push_back(ch);
            break;
        case MenuKind::Channel: {
            // A bass model resets the whole pair; when linked, the model has done so already.
            const bool linked = PairLinked(next.Setups[At(s)].GroupFlag, c);
            ResetChannelStrip(next, c);
            if (mode2 && !linked) ResetChannelStrip(next, PartnerChannel(c));
            // The levels of both channels of the pair are sent whether or not the pair was linked.
            levelChannels = {c, PartnerChannel(c)};
            break;
        }
        case MenuKind::ChannelEq: {
            const bool linked = PairLinked(next.Setups[At(s)].GroupEQFlag, c);
            ResetChannelEq(next, c);
            if (mode2 && !linked) ResetChannelEq(next, PartnerChannel(c));
            break;
        }
        case MenuKind::None:
            return;
    }
    m_ctx.Edit(next, {TuneSend::Kind::WholeSetup, levelChannels});
}

}  // namespace vantrel
