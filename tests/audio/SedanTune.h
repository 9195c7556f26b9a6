#pragma once

// The virtual sedan's channels crossed over as an installer would have them: a tweeter high-passed
// at 2 kHz, a woofer from 60 Hz to 2 kHz, a rear fill from 100 Hz, a subwoofer below 120 Hz, every
// filter 24 dB per octave.

#include "core/model/ParameterModel.h"

namespace vantrel::test {

inline void CrossOverTheSedan(SetupRecord& setup) {
    const auto set = [](ChannelRecord& c, bool hp, float hpHz, bool lp, float lpHz) {
        c.HighPassOn = hp;
        c.HighPassFreq = hpHz;
        c.HighPassSlope = 24;
        c.LowPassOn = lp;
        c.LowPassFreq = lpHz;
        c.LowPassSlope = 24;
    };
    set(setup.Channels[0], true, 2000.0f, false, 20000.0f);
    set(setup.Channels[1], true, 60.0f, true, 2000.0f);
    set(setup.Channels[2], true, 100.0f, false, 20000.0f);
    set(setup.Channels[3], false, 20.0f, true, 120.0f);
}

}  // namespace vantrel::test
