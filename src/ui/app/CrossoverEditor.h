#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "ui/app/EditorContext.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

class CGdipButton;
class CTpEdit;

// The controls of one crossover filter in each pair strip, which the crossover editor takes
// input from.
struct FilterControls {
    template <typename T>
    using Strips = std::array<T*, SkinControls::kStrips>;

    Strips<CGdipButton> plus{}, minus{}, on{}, lock{};
    Strips<CTpEdit> edit{};
    std::array<Strips<CGdipButton>, kSlopeCount> slopes{};
};

struct CrossoverControls {
    FilterControls highPass;
    FilterControls lowPass;

    const FilterControls& Filter(CrossoverKind kind) const {
        return kind == CrossoverKind::HighPass ? highPass : lowPass;
    }
    static CrossoverControls Of(const SkinControls& k);
};

// The crossover controls of the three pair strips: frequency steps and typed frequencies with the
// rule that a channel's high-pass never lies above its low-pass, on/off, lock and slope of each
// filter. Edits reach the pair's target channels; the strip shows its shown channel.
class CrossoverEditor {
public:
    CrossoverEditor(EditorContext& context, const CrossoverControls& controls)
        : m_ctx(context), m_controls(controls) {}
    void Register(HandlerTable& table);

private:
    // direction +1 for the plus button, -1 for the minus button.
    void OnStep(CrossoverKind kind, int pair, int direction);
    void OnTyped(CrossoverKind kind, int pair);
    void OnSwitch(CrossoverKind kind, int pair);
    void OnLock(CrossoverKind kind, int pair);
    void OnSlope(CrossoverKind kind, int pair, std::size_t slopeIndex);
    // Toggles the pair's on/off `field` (a filter's switch or lock) from its shown channel's.
    void TogglePair(int pair, std::uint8_t ChannelRecord::*field);

    // The filter of the pair's strip can be changed: the strip is shown and the filter of its
    // shown channel not locked.
    bool Usable(CrossoverKind kind, int pair) const;

    EditorContext& m_ctx;
    CrossoverControls m_controls;
};

}  // namespace vantrel
