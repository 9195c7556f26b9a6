/*
 * Flattens a ParameterModel into an ordered list of named doubles and compares two models through
 * those lists, reporting at most ten differing fields as separate test failures. RichModel fills
 * every setup and channel from a running index. RichModelReloaded and RichModelFromOneDecimal
 * start from it and overwrite only the few first-channel fields that a saved file truncates or
 * rounds, giving the model a test should expect after loading.
 */
#pragma once

// Whole parameter models for preset tests: one with different values in every field, and a
// comparison that names each field that differs.

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <string>
#include <utility>
#include <vector>

#include "core/model/ParameterModel.h"

namespace vantrel::test {

// Every field of the model with a name, so a mismatch says where.
using Fields = std::vector<std::pair<std::string, double>>;

// The order of the adds fixes each field's position, and ExpectSameModel pairs fields by position,
// so both models must be flattened by this function. Every value is widened to double, so flags,
// bytes and floats all compare exactly.
inline Fields AllFields(const ParameterModel& m) {
    Fields f;
    const auto add = [&f](std::string name, double value) {
        f.emplace_back(std::move(name), value);
    };
    add("CurrentSetupIndex", m.CurrentSetupIndex);
    add("ANS", m.ANS);
    add("ChannelNum", m.ChannelNum);
    add("Mode", m.Mode);
    for (int c = 0; c < kChannelCount; ++c) add("Mark" + std::to_string(c), m.MarkIndex[c]);
    for (int s = 0; s < kSetupCount; ++s) {
        const SetupRecord& setup = m.Setups[s];
        const std::string sp = "s" + std::to_string(s);
        for (int c = 0; c < kChannelCount; ++c) {
            add(sp + " Distance" + std::to_string(c), setup.Distance[c]);
        }
        add(sp + " MasterMute", setup.MasterMute);
        add(sp + " Reserved", setup.Reserved);
        add(sp + " GroupFlag", setup.GroupFlag);
        add(sp + " GroupEQFlag", setup.GroupEQFlag);
        for (int c = 0; c < kChannelCount; ++c) {
            const ChannelRecord& ch = setup.Channels[c];
            const std::string p = sp + "c" + std::to_string(c) + " ";
            add(p + "Mute", ch.Mute);
            add(p + "LevelLock", ch.LevelLock);
            add(p + "LevelVal", ch.LevelVal);
            add(p + "HighPassOn", ch.HighPassOn);
            add(p + "HighPassLock", ch.HighPassLock);
            add(p + "HighPassFreq", ch.HighPassFreq);
            add(p + "HighPassSlope", ch.HighPassSlope);
            add(p + "LowPassOn", ch.LowPassOn);
            add(p + "LowPassLock", ch.LowPassLock);
            add(p + "LowPassFreq", ch.LowPassFreq);
            add(p + "LowPassSlope", ch.LowPassSlope);
            add(p + "DelayOn", ch.DelayOn);
            add(p + "DelayTime", ch.DelayTime);
            add(p + "Trim", ch.Trim);
            add(p + "EQBypass", ch.EQBypass);
            for (int i = 0; i < kCustomPointCount; ++i) {
                const EqPoint& pt = ch.CustomEQ[i];
                const std::string q = p + "custom" + std::to_string(i) + " ";
                add(q + "Freq", pt.Freq);
                add(q + "Gain", pt.Gain);
                add(q + "Q", pt.Q);
                add(q + "Bypass", pt.Bypass);
            }
            for (int b = 0; b < kEqBandCount; ++b) {
                const EqPoint& band = ch.EQBand[b];
                const std::string q = p + "band" + std::to_string(b) + " ";
                add(q + "Freq", band.Freq);
                add(q + "Gain", band.Gain);
                add(q + "Q", band.Q);
                add(q + "Bypass", band.Bypass);
            }
        }
    }
    return f;
}

inline void ExpectSameModel(const ParameterModel& actual, const ParameterModel& expected) {
    const Fields a = AllFields(actual);
    const Fields e = AllFields(expected);
    // Both lists come from the same loops over the same constants. The assert stops the test
    // before indexing if the sizes ever differ.
    ASSERT_EQ(a.size(), e.size());
    int mismatches = 0;
    // Stops after ten mismatches so a wholly different model gives a short report. The comparison
    // is exact, and nine significant digits are enough to tell two distinct floats apart in the
    // message.
    for (std::size_t i = 0; i < a.size() && mismatches < 10; ++i) {
        if (a[i].second != e[i].second) {
            ADD_FAILURE() << std::setprecision(9) << a[i].first << ": " << a[i].second
                          << ", expected " << e[i].second;
            ++mismatches;
        }
    }
}

// Narrows a computed double to float, so 20.5 + 10 * 3 becomes 50.5f.
inline float F(double v) { return static_cast<float>(v); }

// Different values in every setup and channel, all within limits; every slope, some bypasses,
// marks.
inline ParameterModel RichModel() {
    static const std::uint8_t slopes[] = {6, 12, 24, 36, 48};
    static const std::uint8_t groupFlags[] = {0x15, 0x17, 0x3F, 0x1D};
    static const std::uint8_t eqFlags[] = {0x01, 0x03, 0x0C, 0x30};
    ParameterModel m;
    m.ChannelNum = 2;
    m.Mode = 2;
    m.ANS = 0;
    m.CurrentSetupIndex = 2;
    m.MarkIndex = {2, 6, 0, 20, 11, 17};
    for (int s = 0; s < kSetupCount; ++s) {
        SetupRecord& setup = m.Setups[s];
        setup.GroupFlag = groupFlags[s];
        setup.GroupEQFlag = eqFlags[s];
        for (int c = 0; c < kChannelCount; ++c) {
            ChannelRecord& ch = setup.Channels[c];
            // k counts channels across all setups: setup 1, channel 0 gives k = kChannelCount.
            // Each field uses a different modulus of k. For k = 7: HighPassSlope is slopes[2] =
            // 24, LowPassSlope is slopes[4] = 48 and LowPassFreq is 19999.2 - 4900 = 15099.2.
            const int k = s * kChannelCount + c;
            ch.LevelLock = static_cast<std::uint8_t>(k % 2);
            ch.LevelVal = F(k % 17);
            ch.HighPassOn = k % 3 == 0;
            ch.HighPassLock = k % 4 == 1;
            ch.HighPassSlope = slopes[k % 5];
            ch.HighPassFreq = F(20.5 + 10 * k);
            ch.LowPassOn = k % 3 != 1;
            ch.LowPassLock = k % 4 == 2;
            ch.LowPassSlope = slopes[(k + 2) % 5];
            ch.LowPassFreq = F(19999.2 - 700 * k);
            ch.DelayOn = k % 2 == 0;
            ch.DelayTime = F(0.1 * k);
            ch.Trim = F(0.5 * k);
            ch.EQBypass = k % 5 == 0;
            for (int i = 0; i < kCustomPointCount; ++i) {
                EqPoint& pt = ch.CustomEQ[i];
                pt.Freq = F(100.3 * (i + 1) + k);
                pt.Gain = F(-24 + k + 0.7 * i);
                pt.Q = F(0.4 + 0.1 * (k + i));
                pt.Bypass = (k + i) % 3 == 0;
            }
            for (int b = 0; b < kEqBandCount; ++b) {
                EqPoint& band = ch.EQBand[b];
                band.Freq = F(EqBandFrequencies[b]);
                // Keeps each band gain within -15 to 5.9. (k + b) % 21 adds 0 to 20, and the
                // tenths add up to 0.9. For k = 0 and b = 3 the gain is -15 + 3 + 0.3 = -11.7.
                band.Gain = F(-15 + (k + b) % 21 + 0.1 * ((k + b) % 10));
                band.Q = F(0.5 + 0.1 * b + 0.2 * (k % 3));
            }
        }
    }
    // Values that need more than one decimal, and whole-number fields the file truncates.
    ChannelRecord& first = m.Setups[0].Channels[0];
    // The trailing comments give the text each value is expected to take in the file.
    first.LevelVal = 7.9f;            // "7"
    first.DelayTime = 0.14f;          // "0.14"
    first.HighPassFreq = 123.46f;     // "123.46"
    first.CustomEQ[1].Gain = -0.04f;  // "-0.04"
    first.EQBand[14].Freq = 1000.7f;  // "1000"
    return m;
}

// RichModel as it comes back from its own file.
inline ParameterModel RichModelReloaded() {
    // The level and the band frequency come back with their fractions dropped: 7.9 becomes 7 and
    // 1000.7 becomes 1000. Every other field stays as RichModel set it.
    ParameterModel m = RichModel();
    ChannelRecord& first = m.Setups[0].Channels[0];
    first.LevelVal = 7.0f;
    first.EQBand[14].Freq = 1000.0f;
    return m;
}

// RichModel as it came back from a file that kept one decimal.
inline ParameterModel RichModelFromOneDecimal() {
    // Applies the one-decimal rounding on top of the whole-number truncation: 0.14 becomes 0.1,
    // 123.46 becomes 123.5 and -0.04 becomes 0. Plain 0.0f is used here, which != treats as equal
    // to -0.0f.
    ParameterModel m = RichModelReloaded();
    ChannelRecord& first = m.Setups[0].Channels[0];
    first.DelayTime = 0.1f;
    first.HighPassFreq = 123.5f;
    first.CustomEQ[1].Gain = 0.0f;
    return m;
}

}  // namespace vantrel::test
