#include "core/model/ParameterModel.h"

#include <algorithm>
#include <cstddef>

namespace vantrel {

// clang-format off
const std::array<const char*, kChannelMarkCount> ChannelMarkList = {
    "Not used",
    "FL Full", "FL Tweeter", "FL Midrange", "FL Woofer",
    "FR Full", "FR Tweeter", "FR Midrange", "FR Woofer",
    "RL Full", "RL Tweeter", "RL Midrange", "RL Woofer",
    "RR Full", "RR Tweeter", "RR Midrange", "RR Woofer",
    "C Full",  "C Tweeter",  "C Midrange",  "C Woofer",
};
// clang-format on

const std::array<int, kEqBandCount> EqBandFrequencies = {
    40,   50,   63,   80,   100,  125,  160,  200,  250,  315,  400,   500,   630,   800,
    1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000,
};

namespace {

bool IsSetupIndex(int s) { return s >= 0 && s < kSetupCount; }
bool IsChannelIndex(int c) { return c >= 0 && c < kChannelCount; }

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Both bits of c's pair set in a two-bits-per-pair flag byte.
bool PairLinked(std::uint8_t flags, int c) {
    const int pair = c / 2;
    const unsigned both = 3u << (2 * pair);
    return (flags & both) == both;
}

// The current setup, or nothing when CurrentSetupIndex has gone out of range (a bad preset file):
// the channel operations then leave the model alone instead of writing past the array.
SetupRecord* CurrentSetupOrNull(ParameterModel& model) {
    if (!IsSetupIndex(model.CurrentSetupIndex)) return nullptr;
    return &model.Setups[At(model.CurrentSetupIndex)];
}

// Strip part of a reset (level, crossovers, delay and trim), shared by ResetSetup and
// ResetChannelStrip.
void ResetStrip(ChannelRecord& ch, bool bass) {
    ResetValues(ch, bass, [](const ParamSpec& spec) { return spec.Part != ParamPart::Eq; });
}

// EQ part of a reset. Custom point Bypass (and band Bypass, which no table row names) stay: a
// reset flattens the EQ, it does not switch points back on.
void ResetEq(ChannelRecord& ch, bool bass) {
    ResetValues(ch, bass, [](const ParamSpec& spec) {
        return spec.Part == ParamPart::Eq && &spec != &param::PointBypass;
    });
}

void ResetSetupHeader(SetupRecord& setup, bool bass) {
    setup.MasterMute = 0;
    setup.Reserved = 0;
    setup.GroupFlag = bass ? kLinkedPairGroupFlags : kDefaultGroupFlag;
    setup.GroupEQFlag = bass ? kLinkedPairGroupFlags : kDefaultGroupEQFlag;
}

void ResetOneStrip(SetupRecord& setup, int c, bool bass) {
    ResetStrip(setup.Channels[At(c)], bass);
    // The level belongs to the pair's strip.
    setup.Channels[At(PartnerChannel(c))].LevelVal = DefaultOf<float>(param::LevelVal);
}

void ResetOneEq(SetupRecord& setup, int c, bool bass) {
    ChannelRecord& ch = setup.Channels[At(c)];
    ResetEq(ch, bass);
    ch.Mute = 0;
}

}  // namespace

int EffectiveChannelCount(const ParameterModel& model) {
    // A one-channel model runs as a linked pair, so 1 counts as 2. Other counts a catalogue or
    // file may hold are raised to whole pairs (0 -> 2, 3 -> 4, 5 -> 6) and capped at six, so no
    // loop over a setup's channels can leave the six-channel array.
    const int n = model.ChannelNum;
    if (n <= 2) return 2;
    if (n >= 6) return 6;
    return (n + 1) / 2 * 2;
}

int ImageChannelCount(const ParameterModel& model) {
    const int n = EffectiveChannelCount(model);
    return n < kImageChannelCount ? n : kImageChannelCount;
}

int PartnerChannel(int c) { return (c % 2 == 0) ? c + 1 : c - 1; }

double DefaultValue(const ParamSpec& spec, ParamPlace at, bool bass) {
    if (&spec == &param::BandFreq && at.What == ParamPlace::Kind::Band && at.Index >= 0 &&
        at.Index < kEqBandCount) {
        return EqBandFrequencies[At(at.Index)];
    }
    return bass ? spec.BassDefault : spec.Default;
}

void InitSetups(ParameterModel& model) {
    for (SetupRecord& setup : model.Setups) {
        ResetSetupHeader(setup, false);
        for (ChannelRecord& ch : setup.Channels) {
            ResetValues(ch, false, [](const ParamSpec&) { return true; });
        }
    }
    model.ANS = 255;
}

std::vector<int> PairTargets(std::uint8_t groupFlag, int pair) {
    std::vector<int> targets;
    for (int c = 2 * pair; c <= 2 * pair + 1; ++c) {
        if (((groupFlag >> c) & 1u) != 0) targets.push_back(c);
    }
    return targets;
}

int ShownStripChannel(std::uint8_t groupFlag, int pair) {
    return ((groupFlag >> (2 * pair + 1)) & 1u) != 0 ? 2 * pair + 1 : 2 * pair;
}

void ResetSetup(ParameterModel& model, int s) {
    if (!IsSetupIndex(s)) return;
    const bool mode2 = IsBassModel(model);
    SetupRecord& setup = model.Setups[At(s)];
    ResetSetupHeader(setup, mode2);
    const int count = EffectiveChannelCount(model);
    for (int c = 0; c < count; ++c) {
        ChannelRecord& ch = setup.Channels[At(c)];
        ResetStrip(ch, mode2);
        ResetEq(ch, mode2);
    }
}

void CopyChannelStrip(ParameterModel& model, int s, int c, int t, bool withDelay) {
    if (!IsSetupIndex(s) || !IsChannelIndex(c) || !IsChannelIndex(t)) return;
    SetupRecord& setup = model.Setups[At(s)];
    // Copy the source first: c may be t's partner, and the level writes below must not be read
    // back as the source.
    const ChannelRecord src = setup.Channels[At(c)];
    ChannelRecord& dst = setup.Channels[At(t)];
    ChannelRecord& partner = setup.Channels[At(PartnerChannel(t))];

    CopyValues(src, dst, [withDelay](const ParamSpec& spec) {
        return spec.Part == ParamPart::Strip || (withDelay && spec.Part == ParamPart::Delay);
    });
    partner.LevelLock = src.LevelLock;
    partner.LevelVal = src.LevelVal;
    dst.EQBypass = src.EQBypass;  // a strip copy has always carried the EQ bypass
}

void CopyChannelEq(ParameterModel& model, int s, int c, int t) {
    if (!IsSetupIndex(s) || !IsChannelIndex(c) || !IsChannelIndex(t)) return;
    SetupRecord& setup = model.Setups[At(s)];
    const ChannelRecord& src = setup.Channels[At(c)];
    ChannelRecord& dst = setup.Channels[At(t)];
    if (&src == &dst) return;
    // What the amplifier plays of the EQ: the points whole, the band gains, the EQ bypass. The
    // bands' centres and Q stay.
    CopyValues(src, dst, [](const ParamSpec& spec) {
        return spec.Part == ParamPart::Eq && spec.Reach == ParamReach::Image;
    });
}

void ResetBands(ChannelRecord& ch) {
    VisitChannelParams(
        [](const ParamSpec& spec, ParamPlace at, auto& field) {
            if (at.What == ParamPlace::Kind::Band) {
                field = static_cast<std::remove_cvref_t<decltype(field)>>(
                    DefaultValue(spec, at, false));
            }
        },
        ch);
}

void ResetChannelStrip(ParameterModel& model, int c) {
    SetupRecord* setup = CurrentSetupOrNull(model);
    if (setup == nullptr || !IsChannelIndex(c)) return;
    const bool mode2 = IsBassModel(model);
    ResetOneStrip(*setup, c, mode2);
    if (PairLinked(setup->GroupFlag, c)) ResetOneStrip(*setup, PartnerChannel(c), mode2);
}

void ResetChannelEq(ParameterModel& model, int c) {
    SetupRecord* setup = CurrentSetupOrNull(model);
    if (setup == nullptr || !IsChannelIndex(c)) return;
    const bool mode2 = IsBassModel(model);
    ResetOneEq(*setup, c, mode2);
    // GroupEQFlag holds one bit per channel; "both bits of c's pair" are bits 2p and 2p+1.
    if (PairLinked(setup->GroupEQFlag, c)) ResetOneEq(*setup, PartnerChannel(c), mode2);
}

namespace {

// Every value but the window's own: the band centres and Q count too, as the curves draw them.
bool SameChannelTune(const ChannelRecord& a, const ChannelRecord& b) {
    bool same = true;
    VisitChannelParams(
        [&same](const ParamSpec& spec, ParamPlace, const auto& x, const auto& y) {
            if (spec.Reach != ParamReach::Own && x != y) same = false;
        },
        a, b);
    return same;
}

}  // namespace

bool SameAmplifierTune(const std::array<SetupRecord, kSetupCount>& a,
                       const std::array<SetupRecord, kSetupCount>& b, int channelCount) {
    const int n = std::clamp(channelCount, 0, kChannelCount);
    for (std::size_t s = 0; s < a.size(); ++s) {
        for (int c = 0; c < n; ++c) {
            if (!SameChannelTune(a[s].Channels[At(c)], b[s].Channels[At(c)])) return false;
        }
    }
    return true;
}

}  // namespace vantrel
