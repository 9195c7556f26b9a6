#pragma once

// The amplifier's signal path for the virtual car: each image output runs the sections, output
// gain and mute decoded from the setup's own memory words, as direct-form biquads in double. The
// delay is reported, not applied: the car applies it with the speaker's distance, in one
// fractional delay.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/response/ExactResponse.h"

namespace vantrel::sim {

class AmpDsp {
public:
    // Takes the words of the setup being played; a change of the filters keeps the state of the
    // sections that stay, as the amplifier does when a word is rewritten.
    void Update(ConstSetupImage image);

    // `in` is the line input; `out` gets one block per image output, each in.size() long.
    void Process(std::span<const double> in,
                 std::array<std::vector<double>, kImageChannelCount>& out);

    const ExactChannel& Channel(int channel) const {
        return m_channels[static_cast<std::size_t>(channel)];
    }

private:
    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    std::array<ExactChannel, kImageChannelCount> m_channels{};
    std::array<std::array<State, kMaxExactSections>, kImageChannelCount> m_state{};
};

}  // namespace vantrel::sim
