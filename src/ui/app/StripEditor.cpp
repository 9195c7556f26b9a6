#include "ui/app/StripEditor.h"

#include <algorithm>

#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpComboBox.h"
#include "ui/controls/CTpEdit.h"
#include "core/model/Scales.h"

namespace vantrel {
namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

bool Bit(std::uint8_t flags, int bit) { return ((flags >> bit) & 1u) != 0; }

std::uint8_t SelectOnly(std::uint8_t flags, int pair, int c) {
    const auto cleared = static_cast<std::uint8_t>(flags & ~(3u << (2 * pair)));
    return static_cast<std::uint8_t>(cleared | (1u << c));
}

constexpr int kMaxLevel = 16;

// Mute of channel c, and the master mute that follows the channels: set once every channel of
// the setup is muted, cleared by any unmute.
void SetChannelMute(SetupRecord& setup, int channelCount, int c, bool mute) {
    setup.Channels[At(c)].Mute = mute ? 1 : 0;
    if (!mute) {
        setup.MasterMute = 0;
        return;
    }
    bool all = true;
    for (int i = 0; i < channelCount; ++i) all = all && setup.Channels[At(i)].Mute != 0;
    if (all) setup.MasterMute = 1;
}

}  // namespace

StripControls StripControls::Of(const SkinControls& k) {
    StripControls c;
    c.masterMute = k.MuteBtn;
    c.link = k.GroupBtn;
    c.mute = k.LevelMuteBtn;
    c.lock = k.LevelLockBtn;
    c.plus = k.LevelPlusBtn;
    c.minus = k.LevelReduceBtn;
    c.level = k.LevelEdit;
    c.select = k.GroupCtlBtn;
    c.channelMute = k.EQMuteBtn;
    c.marks = k.ChCBox;
    return c;
}

void StripEditor::Register(HandlerTable& table) {
    const StripControls& k = m_controls;
    const auto click = [&](CGdipButton* button, auto handler) {
        table.Add(WM_COMMAND, button->Id(), [handler](const ControlMessage&) { handler(); });
    };
    click(k.masterMute, [this] { OnMasterMute(); });
    for (int p = 0; p < static_cast<int>(SkinControls::kStrips); ++p) {
        const std::size_t i = At(p);
        click(k.link[i], [this, p] { OnPairLink(p); });
        click(k.mute[i], [this, p] { OnStripMute(p); });
        click(k.lock[i], [this, p] { OnLevelLock(p); });
        click(k.plus[i], [this, p] { OnLevelStep(p, +1); });
        click(k.minus[i], [this, p] { OnLevelStep(p, -1); });
        table.Add(UM_EDIT_ENTERED, k.level[i]->Id(),
                  [this, p](const ControlMessage&) { OnLevelTyped(p); });
    }
    for (int c = 0; c < kChannelCount; ++c) {
        const std::size_t i = At(c);
        click(k.select[i], [this, c] { OnChannelSelect(c); });
        click(k.channelMute[i], [this, c] { OnChannelMute(c); });
        table.Add(UM_LIST_SELECTED, k.marks[i]->Id(),
                  [this, c](const ControlMessage&) { OnMarkChosen(c); });
    }
}

bool StripEditor::LevelUsable(int pair) const {
    const SetupRecord& setup = m_ctx.Setup();
    const ChannelRecord& shown = setup.Channels[At(ShownStripChannel(setup.GroupFlag, pair))];
    return pair < m_ctx.ChannelCount() / 2 && shown.LevelLock == 0;
}

void StripEditor::OnPairLink(int pair) {
    ParameterModel next = m_ctx.Model();
    // A one-channel model keeps its pair linked.
    if (!IsBridged(next)) {
        SetupRecord& setup = next.CurrentSetup();
        const int s = next.CurrentSetupIndex;
        const int first = 2 * pair;
        const int second = first + 1;
        const unsigned both = 3u << first;
        if ((setup.GroupFlag & both) != both) {
            // The selected channel's strip settings become the pair's.
            if (Bit(setup.GroupFlag, first)) {
                CopyChannelStrip(next, s, first, second, false);
            } else if (Bit(setup.GroupFlag, second)) {
                CopyChannelStrip(next, s, second, first, false);
            }
            setup.GroupFlag = static_cast<std::uint8_t>(setup.GroupFlag | both);
        } else {
            setup.GroupFlag = SelectOnly(setup.GroupFlag, pair, first);
        }
        FollowPairSelection(next, pair);
    }
    m_ctx.Edit(next);
}

void StripEditor::OnChannelSelect(int c) {
    ParameterModel next = m_ctx.Model();
    // The selected channel cannot be deselected; a one-channel model keeps both selected.
    if (!IsBridged(next)) {
        SetupRecord& setup = next.CurrentSetup();
        setup.GroupFlag = SelectOnly(setup.GroupFlag, c / 2, c);
        FollowPairSelection(next, c / 2);
    }
    m_ctx.Edit(next);
}

// The level is a pair value: both channels take every step, linked or not, and both levels go
// out even at the end of the range.
void StripEditor::OnLevelStep(int pair, int step) {
    CGdipButton* button = step > 0 ? m_controls.plus[At(pair)] : m_controls.minus[At(pair)];
    button->SetCheck(0);
    if (!LevelUsable(pair)) return;
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    const int first = 2 * pair;
    if (Bit(setup.GroupFlag, first) || Bit(setup.GroupFlag, first + 1)) {
        for (int c = first; c <= first + 1; ++c) {
            float& level = setup.Channels[At(c)].LevelVal;
            level = std::clamp(level + static_cast<float>(step), 0.0f,
                               static_cast<float>(kMaxLevel));
        }
    }
    FollowPairSelection(next, pair);
    m_ctx.Edit(next, {TuneSend::Kind::Difference, {first, first + 1}});
}

void StripEditor::OnLevelTyped(int pair) {
    const SetupRecord& setup = m_ctx.Setup();
    const int first = 2 * pair;
    const std::optional<double> typed =
        ParseTypedNumber(m_controls.level[At(pair)]->Text().toStdString(), TypedUnit::Percent);
    // A locked level, an empty box or text without a number change nothing.
    const bool selected = Bit(setup.GroupFlag, first) || Bit(setup.GroupFlag, first + 1);
    if (!typed || !LevelUsable(pair) || !selected) return;
    ParameterModel next = m_ctx.Model();
    const float level = QuantizeLevel(*typed);
    for (int c = first; c <= first + 1; ++c) next.CurrentSetup().Channels[At(c)].LevelVal = level;
    FollowPairSelection(next, pair);
    m_ctx.Edit(next, {TuneSend::Kind::Difference, {first, first + 1}});
}

void StripEditor::OnStripMute(int pair) {
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    // The button toggles the mute of the channel the strip shows.
    const bool mute = setup.Channels[At(ShownStripChannel(setup.GroupFlag, pair))].Mute == 0;
    for (const int c : PairTargets(setup.GroupFlag, pair)) {
        SetChannelMute(setup, m_ctx.ChannelCount(), c, mute);
    }
    FollowPairSelection(next, pair);
    m_ctx.Edit(next);
}

void StripEditor::OnChannelMute(int c) {
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    SetChannelMute(setup, m_ctx.ChannelCount(), c, setup.Channels[At(c)].Mute == 0);
    m_ctx.Edit(next);
}

void StripEditor::OnMasterMute() {
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    setup.MasterMute = setup.MasterMute == 0 ? 1 : 0;
    for (int c = 0; c < m_ctx.ChannelCount(); ++c) setup.Channels[At(c)].Mute = setup.MasterMute;
    m_ctx.Edit(next);
}

// The lock lives in the model and the preset only; the amplifier knows nothing of it.
void StripEditor::OnLevelLock(int pair) {
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    const bool locked =
        setup.Channels[At(ShownStripChannel(setup.GroupFlag, pair))].LevelLock == 0;
    for (int c = 2 * pair; c <= 2 * pair + 1; ++c) setup.Channels[At(c)].LevelLock = locked;
    FollowPairSelection(next, pair);
    m_ctx.Edit(next);
}

// The amplifier's block of channel marks travels with the next store.
void StripEditor::OnMarkChosen(int c) {
    ParameterModel next = m_ctx.Model();
    const int mark = m_controls.marks[At(c)]->Mark();
    next.MarkIndex[At(c)] = mark;
    // A one-channel model has one mark for both outputs of its pair.
    if (IsBridged(next) && c < 2) next.MarkIndex[At(PartnerChannel(c))] = mark;
    m_ctx.Edit(next);
}

}  // namespace vantrel
