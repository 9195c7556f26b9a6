/*
 * Header-only checks that the fuzz targets run after loading a model. The small tests for
 * switches, slopes, whole numbers and ranges feed CheckChannel. CheckModel tests the model-wide
 * indices, counts and flags, then runs CheckChannel over every channel of every setup. Check stops
 * the process on the first failing value, so a run never goes on past a bad one.
 */
#pragma once

// The limits every model keeps, whatever file or amplifier its values came from: the fuzz targets
// trap on the first value outside them.
#include <cmath>
#include <cstdint>

#include "core/model/ParameterModel.h"

namespace vantrel::fuzz {

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

inline bool Within(float value, double low, double high) {
    // Both bounds are inclusive, and a NaN or an infinity never passes.
    return std::isfinite(value) && value >= low && value <= high;
}

inline bool IsSwitch(std::uint8_t value) { return value <= 1; }

inline bool IsSlope(std::uint8_t value) {
    return value == 6 || value == 12 || value == 24 || value == 36 || value == 48;
}

// True for 12.0 and false for 12.5. A NaN is never whole; an infinity counts as whole here but
// fails Within wherever both are checked.
inline bool IsWhole(float value) { return std::trunc(value) == value; }

inline void CheckChannel(const ChannelRecord& ch) {
    Check(IsSwitch(ch.LevelLock) && IsSwitch(ch.HighPassOn) && IsSwitch(ch.HighPassLock) &&
          IsSwitch(ch.LowPassOn) && IsSwitch(ch.LowPassLock) && IsSwitch(ch.DelayOn) &&
          IsSwitch(ch.EQBypass));
    Check(IsSlope(ch.HighPassSlope) && IsSlope(ch.LowPassSlope));
    // The level must be a whole step from 0 to 16.
    Check(Within(ch.LevelVal, 0, 16) && IsWhole(ch.LevelVal));
    Check(Within(ch.HighPassFreq, 16, 20893) && Within(ch.LowPassFreq, 16, 20893));
    Check(Within(ch.DelayTime, 0, 20) && Within(ch.Trim, 0, 30));
    for (const EqPoint& p : ch.CustomEQ) {
        Check(Within(p.Freq, 16, 20893) && Within(p.Gain, -24, 6));
        Check(Within(p.Q, 0.4f, 24) && IsSwitch(p.Bypass));
    }
    for (const EqPoint& b : ch.EQBand) {
        // Graphic band frequencies must be whole hertz, unlike custom points, and band gain stops
        // at -15 rather than -24.
        Check(Within(b.Freq, 16, 20893) && IsWhole(b.Freq));
        Check(Within(b.Gain, -15, 6) && Within(b.Q, 0.4f, 24));
    }
}

inline void CheckModel(const ParameterModel& m) {
    Check(m.CurrentSetupIndex >= 0 && m.CurrentSetupIndex < kSetupCount);
    Check(m.ChannelNum == 1 || m.ChannelNum == 2 || m.ChannelNum == 4 || m.ChannelNum == 6);
    Check(m.Mode == 0 || m.Mode == 2);
    Check(m.ANS == 0 || m.ANS == 255);
    for (const std::int32_t mark : m.MarkIndex) Check(mark >= 0 && mark < kChannelMarkCount);
    for (const SetupRecord& setup : m.Setups) {
        // Only the low six bits of either flag may be set.
        Check(setup.GroupFlag <= 0x3F && setup.GroupEQFlag <= 0x3F);
        for (const ChannelRecord& ch : setup.Channels) CheckChannel(ch);
    }
}

}  // namespace vantrel::fuzz
