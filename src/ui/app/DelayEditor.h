#pragma once

#include <array>

#include "ui/app/EditorContext.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

class CGdipButton;
class CKnob;
class CTpEdit;

// The controls the delay editor takes input from, one of each per channel column.
struct DelayControls {
    template <typename T>
    using Channels = std::array<T*, SkinControls::kChannels>;

    Channels<CGdipButton> on{};
    Channels<CKnob> delayKnob{}, trimKnob{};
    Channels<CTpEdit> time{}, distance{}, trim{};

    static DelayControls Of(const SkinControls& k);
};

// The delay block of each channel column: the section switch, the delay and trim knobs and the
// time, distance and trim boxes. It works on its own channel; on a one-channel model the first
// two channels follow each other.
class DelayEditor {
public:
    DelayEditor(EditorContext& context, const DelayControls& controls)
        : m_ctx(context), m_controls(controls) {}
    void Register(HandlerTable& table);

private:
    enum class Box { Time, Distance, Trim };

    void OnSwitch(int c);
    void OnKnob(float ChannelRecord::*field, int c);
    void OnTyped(int c, Box box);

    // The delay time or the trim of channel c (and of the channel a one-channel model mirrors
    // it to) becomes `value`.
    void Set(float ChannelRecord::*field, int c, float value);

    EditorContext& m_ctx;
    DelayControls m_controls;
};

}  // namespace vantrel
