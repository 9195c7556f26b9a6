#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/model/ParameterTable.h"

namespace vantrel {

inline constexpr int kSetupCount = 4;
inline constexpr int kChannelCount = 6;
inline constexpr int kCustomPointCount = 4;
inline constexpr int kEqBandCount = 27;
inline constexpr int kChannelMarkCount = 21;
// The amplifier's parameter memory holds four channels per setup.
inline constexpr int kImageChannelCount = 4;

// Ranges, grids and defaults of these fields are in ParameterTable.h.
struct EqPoint {
    float Freq = DefaultOf<float>(param::PointFreq);  // Hz
    float Gain = DefaultOf<float>(param::PointGain);  // dB
    float Q = DefaultOf<float>(param::PointQ);
    std::uint8_t Bypass = 0;  // custom points only
};

struct ChannelRecord {
    std::uint8_t Mute = 0;
    std::uint8_t LevelLock = 0;
    float LevelVal = DefaultOf<float>(param::LevelVal);  // whole level steps 0..16
    std::uint8_t HighPassOn = 0;
    std::uint8_t HighPassLock = 0;
    float HighPassFreq = DefaultOf<float>(param::HighPassFreq);
    std::uint8_t HighPassSlope = DefaultOf<std::uint8_t>(param::HighPassSlope);  // dB per octave
    std::uint8_t LowPassOn = 0;
    std::uint8_t LowPassLock = 0;
    float LowPassFreq = DefaultOf<float>(param::LowPassFreq);
    std::uint8_t LowPassSlope = DefaultOf<std::uint8_t>(param::LowPassSlope);
    std::uint8_t DelayOn = 0;
    float DelayTime = DefaultOf<float>(param::DelayTime);  // ms
    float Trim = DefaultOf<float>(param::Trim);            // dB of attenuation
    std::array<EqPoint, kCustomPointCount> CustomEQ{};
    std::array<EqPoint, kEqBandCount> EQBand{};
    std::uint8_t EQBypass = 0;
};

// Group flags of a reset setup: each pair strip on its first channel, the EQ on channel 1. A bass
// or bridged model links pair 1 in both.
inline constexpr std::uint8_t kDefaultGroupFlag = 0x15;
inline constexpr std::uint8_t kDefaultGroupEQFlag = 0x01;
inline constexpr std::uint8_t kLinkedPairGroupFlags = 0x03;

struct SetupRecord {
    std::uint8_t MasterMute = 0;
    std::uint8_t Reserved = 0;
    std::uint8_t GroupFlag = kDefaultGroupFlag;      // two bits per channel pair
    std::uint8_t GroupEQFlag = kDefaultGroupEQFlag;  // one bit per channel
    std::array<ChannelRecord, kChannelCount> Channels{};
    // Each channel's speaker distance to the listening position in cm, as measured for time
    // alignment; 0 when not measured. The amplifier never sees it.
    std::array<float, kChannelCount> Distance{};
};

struct ParameterModel {
    std::array<SetupRecord, kSetupCount> Setups{};
    std::int32_t CurrentSetupIndex = 0;
    std::uint8_t ANS = 255;
    std::uint8_t ChannelNum = 4;
    std::uint8_t Mode = 0;
    std::array<std::int32_t, kChannelCount> MarkIndex{};  // 0..20 into ChannelMarkList

    SetupRecord& CurrentSetup() { return Setups[static_cast<std::size_t>(CurrentSetupIndex)]; }
    const SetupRecord& CurrentSetup() const {
        return Setups[static_cast<std::size_t>(CurrentSetupIndex)];
    }
};

// The crossover slopes in dB per octave, gentlest first: the slope buttons' order, and the
// number of second-order sections in the image (6 dB is one first-order section).
inline constexpr std::array<std::uint8_t, 5> kCrossoverSlopes{6, 12, 24, 36, 48};
inline constexpr std::size_t kSlopeCount = kCrossoverSlopes.size();
// A Butterworth crossover falls 6 dB per octave for each order.
inline constexpr int kDbPerOctavePerOrder = 6;
// The Butterworth order of a slope in dB per octave: the sections a crossover runs.
constexpr int SlopeOrder(int slope) { return slope / kDbPerOctavePerOrder; }

// Channel-mark names, index 0..20: "Not used", then FL, FR, RL, RR, C each with Full, Tweeter,
// Midrange, Woofer.
extern const std::array<const char*, kChannelMarkCount> ChannelMarkList;
// Centre frequencies of the 27 graphic bands, Hz, band 1 first.
extern const std::array<int, kEqBandCount> EqBandFrequencies;

// Mode 2 is a bass amplifier ("ClassD Bass"): its crossovers end at 302 Hz.
inline constexpr std::uint8_t kBassMode = 2;
// ChannelNum 1 is a bridged amplifier: one channel played on both outputs of pair 1, which stays
// linked.
inline constexpr std::uint8_t kBridgedChannelNum = 1;
inline bool IsBassMode(std::uint8_t mode) { return mode == kBassMode; }
inline bool IsBassModel(const ParameterModel& model) { return IsBassMode(model.Mode); }
inline bool IsBridged(const ParameterModel& model) {
    return model.ChannelNum == kBridgedChannelNum;
}

// ChannelNum with 1 counted as 2: the number of channels every loop over a setup covers.
int EffectiveChannelCount(const ParameterModel& model);
// The channels of a setup that have a place in the device image: the effective count, at most
// four. A six-channel model keeps channels 5 and 6 in the model and presets only.
int ImageChannelCount(const ParameterModel& model);
// The other channel of c's pair: c + 1 for even c, c - 1 for odd c.
int PartnerChannel(int c);
// Channels of pair p that an edit of the pair strip reaches: 2p when its GroupFlag bit is set,
// then 2p + 1 when its bit is set.
std::vector<int> PairTargets(std::uint8_t groupFlag, int pair);
// The channel the strip of pair p shows: 2p + 1 when its bit is set, else 2p.
int ShownStripChannel(std::uint8_t groupFlag, int pair);

// The setups hold the same tune for the amplifier: every value the amplifier plays (mute, level,
// filters, delay section, EQ) of the first `channelCount` channels of each setup. Locks, the
// group flags and MasterMute are the window's own and are not compared.
bool SameAmplifierTune(const std::array<SetupRecord, kSetupCount>& a,
                       const std::array<SetupRecord, kSetupCount>& b, int channelCount);

// The value a reset gives `spec` at `at`: its default, the bass model's when `bass`; a band's
// centre is the band's own frequency.
double DefaultValue(const ParamSpec& spec, ParamPlace at, bool bass);

// Sets every value of `ch` whose spec `pick` selects to its default.
template <typename Pick>
void ResetValues(ChannelRecord& ch, bool bass, Pick pick) {
    VisitChannelParams(
        [&](const ParamSpec& spec, ParamPlace at, auto& field) {
            if (pick(spec)) {
                field =
                    static_cast<std::remove_cvref_t<decltype(field)>>(DefaultValue(spec, at, bass));
            }
        },
        ch);
}

// Copies every value whose spec `pick` selects from `from` to `to`.
template <typename Pick>
void CopyValues(const ChannelRecord& from, ChannelRecord& to, Pick pick) {
    VisitChannelParams(
        [&](const ParamSpec& spec, ParamPlace, const auto& source, auto& target) {
            if (pick(spec)) target = source;
        },
        from, to);
}

// Start values of all four setups and all six channels; ANS 255.
void InitSetups(ParameterModel& model);
// Reset values for setup `s` (first effective-channel-count channels only, custom point Bypass
// kept). The noise killer is the amplifier's, not a setup's: it stays. The display refresh is the
// caller's.
void ResetSetup(ParameterModel& model, int s);
// Copies strip settings from channel c to t in setup s (level and level lock also to t's partner).
void CopyChannelStrip(ParameterModel& model, int s, int c, int t, bool withDelay);
// Copies custom points, band gains and EQBypass from channel c to t in setup s.
void CopyChannelEq(ParameterModel& model, int s, int c, int t);
// The graphic bands of a channel flat: gain, Q and centre at their defaults.
void ResetBands(ChannelRecord& ch);
// Reset of one channel's strip in the current setup, and of its partner when the pair is linked
// (GroupFlag); EQ settings stay.
void ResetChannelStrip(ParameterModel& model, int c);
// Reset of one channel's EQ in the current setup, and of its partner when both its GroupEQFlag
// pair bits are set; unmutes the channel; custom point Bypass stays.
void ResetChannelEq(ParameterModel& model, int c);

}  // namespace vantrel
