#pragma once

#include <array>

#include "ui/app/EditorContext.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

class CGdipButton;
class CTpComboBox;
class CTpEdit;

// The controls the strip editor takes input from.
struct StripControls {
    template <typename T>
    using Strips = std::array<T*, SkinControls::kStrips>;
    template <typename T>
    using Channels = std::array<T*, SkinControls::kChannels>;

    CGdipButton* masterMute = nullptr;
    Strips<CGdipButton> link{}, mute{}, lock{}, plus{}, minus{};
    Strips<CTpEdit> level{};
    Channels<CGdipButton> select{}, channelMute{};
    Channels<CTpComboBox> marks{};

    static StripControls Of(const SkinControls& k);
};

// The pair strips and channel columns of the main page: pair link and channel select, level,
// strip, channel and master mute, level lock and the channel marks.
class StripEditor {
public:
    StripEditor(EditorContext& context, const StripControls& controls)
        : m_ctx(context), m_controls(controls) {}
    void Register(HandlerTable& table);

private:
    void OnPairLink(int pair);
    void OnChannelSelect(int c);
    void OnLevelStep(int pair, int step);
    void OnLevelTyped(int pair);
    void OnStripMute(int pair);
    void OnChannelMute(int c);
    void OnMasterMute();
    void OnLevelLock(int pair);
    void OnMarkChosen(int c);

    // The pair's level can be changed: its strip is shown and its level not locked.
    bool LevelUsable(int pair) const;

    EditorContext& m_ctx;
    StripControls m_controls;
};

}  // namespace vantrel
