#pragma once

// Helpers of the device image tests: offsets within the setup under test, posts as readable text,
// and a tune that touches every kind of word.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/DeviceImage.h"
#include "support/Hex.h"
#include "support/PatternImage.h"

namespace vantrel::imagetest {

using test::Bytes;
using test::Hex;
using test::PatternImage;

inline constexpr int kSetup = 2;  // not 0, so a missing setup base shows

inline std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Absolute offset of a pair given by its offset within setup kSetup.
inline std::size_t InSetup(std::size_t offset, int setup = kSetup) {
    return SetupImageOffset(setup) + offset;
}

inline std::string ValueHex(const DeviceImage& image, std::size_t pairOffset) {
    return Hex(image.data() + pairOffset + kValueWordOffset, 4);
}

inline std::int32_t SignedValue(const DeviceImage& image, std::size_t pairOffset) {
    return static_cast<std::int32_t>(LoadValueWord(image, pairOffset));
}

inline std::vector<std::uint32_t> ControlWords(const DeviceImage& image) {
    std::vector<std::uint32_t> words;
    for (int s = 0; s < kSetupCount; ++s) {
        for (std::size_t p = 0; p < kPairsPerSetup; ++p) {
            words.push_back(ReadParamPair(image, SetupImageOffset(s) + kPairSize * p)->Control);
        }
    }
    return words;
}

inline ParameterModel FourChannels() {
    ParameterModel model;
    model.ChannelNum = 4;
    return model;
}

inline ChannelRecord& Ch(ParameterModel& model, int c, int setup = kSetup) {
    return model.Setups[At(setup)].Channels[At(c)];
}

// "8@5120 104@4808 L1=12": posts in order, for readable failures.
inline std::string Describe(const ImagePosts& posts) {
    std::ostringstream out;
    for (const ImagePost& p : posts) {
        if (out.tellp() > 0) out << ' ';
        if (p.What == ImagePost::Kind::Params) {
            out << p.Range.Length << '@' << p.Range.Offset;
        } else {
            out << 'L' << p.Level.Channel << '=' << int{p.Level.Level};
        }
    }
    return out.str();
}

inline std::string R(std::size_t length, std::size_t offsetInSetup) {
    return std::to_string(length) + "@" + std::to_string(InSetup(offsetInSetup));
}

// A tune that touches every kind of word, four channels.
inline ParameterModel GoldenTune() {
    ParameterModel model = FourChannels();
    SetupRecord& setup = model.Setups[kSetup];
    for (int c = 0; c < 4; ++c) {
        ChannelRecord& ch = setup.Channels[At(c)];
        for (int b = 0; b < kEqBandCount; ++b) {
            ch.EQBand[At(b)].Gain = static_cast<float>((b % 7) - 3) * 0.5f + static_cast<float>(c);
        }
        for (int j = 0; j < kCustomPointCount; ++j) {
            ch.CustomEQ[At(j)].Freq = 125.0f * static_cast<float>(1 << j) + static_cast<float>(c);
            ch.CustomEQ[At(j)].Gain = -2.5f * static_cast<float>(j + 1) + 1.0f;
            ch.CustomEQ[At(j)].Q = 0.5f + static_cast<float>(j + c);
        }
        ch.LevelVal = static_cast<float>(4 * c + 1);
    }
    // 24 and 12 dB, delay and trim, a bypassed point.
    ChannelRecord& c0 = setup.Channels[0];
    c0.HighPassOn = 1;
    c0.HighPassFreq = 80.0f;
    c0.HighPassSlope = 24;
    c0.LowPassOn = 1;
    c0.LowPassFreq = 5000.0f;
    c0.LowPassSlope = 12;
    c0.DelayOn = 1;
    c0.DelayTime = 1.5f;
    c0.Trim = 3.5f;
    c0.CustomEQ[1].Bypass = 1;
    // High-pass off, 48 dB low-pass above 12 kHz, muted with the delay section off.
    ChannelRecord& c1 = setup.Channels[1];
    c1.HighPassOn = 0;
    c1.HighPassFreq = 50.0f;
    c1.HighPassSlope = 6;
    c1.LowPassOn = 1;
    c1.LowPassFreq = 15000.0f;
    c1.LowPassSlope = 48;
    c1.Mute = 1;
    c1.DelayOn = 0;
    c1.DelayTime = 7.0f;
    c1.Trim = 10.0f;
    // EQ bypassed, 36 dB, low-pass off, delay and trim at their limits.
    ChannelRecord& c2 = setup.Channels[2];
    c2.EQBypass = 1;
    c2.HighPassOn = 1;
    c2.HighPassFreq = 200.0f;
    c2.HighPassSlope = 36;
    c2.LowPassOn = 0;
    c2.LowPassFreq = 2000.0f;
    c2.LowPassSlope = 12;
    c2.DelayOn = 1;
    c2.DelayTime = 20.0f;
    c2.Trim = 30.0f;
    // Frequency limits, 6 dB both.
    ChannelRecord& c3 = setup.Channels[3];
    c3.HighPassOn = 1;
    c3.HighPassFreq = 16.0f;
    c3.HighPassSlope = 6;
    c3.LowPassOn = 1;
    c3.LowPassFreq = 20893.0f;
    c3.LowPassSlope = 6;
    c3.CustomEQ[3].Freq = 20893.0f;
    c3.CustomEQ[3].Gain = -24.0f;
    c3.CustomEQ[3].Q = 24.0f;
    return model;
}

}  // namespace vantrel::imagetest
