#include "core/model/SetupTransfer.h"

#include <algorithm>
#include <cmath>

#include "core/model/ImageWords.h"
#include "core/model/Scales.h"

namespace vantrel {

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Limits that also catch NaN: whatever is not within or above the range takes the lower limit.
double Limit(double x, double lo, double hi) {
    if (x > hi) return hi;
    if (!(x >= lo)) return lo;
    return x;
}

float Store(double x) { return static_cast<float>(x) + 0.0f; }  // + 0 turns -0 into 0

// truncate(x / step + 0.5) x step, then limited to the spec's range.
float OnGrid(double x, const ParamSpec& spec) {
    return Store(Limit(std::trunc(x / spec.Step + 0.5) * spec.Step, spec.Low, spec.High));
}

bool InImage(const ParamSpec& spec) { return spec.Reach == ParamReach::Image; }

// --- takeover ---

// Every value the image holds, the delay, trim, level and frequencies put onto the grids the
// window edits on; gains and Q stay as the amplifier's words gave them.
void TakeOverChannel(const ChannelRecord& from, ChannelRecord& to, std::uint8_t mode) {
    CopyValues(from, to, InImage);
    to.DelayTime = OnGrid(from.DelayTime, param::DelayTime);
    to.Trim = OnGrid(from.Trim, param::Trim);
    to.LevelVal =
        OnGrid(Limit(from.LevelVal, param::LevelVal.Low, param::LevelVal.High), param::LevelVal);
    to.HighPassFreq = QuantizeCrossoverFreq(from.HighPassFreq, mode);
    to.LowPassFreq = QuantizeCrossoverFreq(from.LowPassFreq, mode);
    for (std::size_t j = 0; j < to.CustomEQ.size(); ++j) {
        to.CustomEQ[j].Freq = QuantizeCrossoverFreq(from.CustomEQ[j].Freq, mode);
    }
}

// A channel the amplifier does not have: what the image would hold back to its defaults, at
// level 0; locks, marks and the band frequencies stay.
void ResetAbsentChannel(ChannelRecord& ch) {
    ResetValues(ch, false, InImage);
    ch.LevelVal = 0.0f;
}

}  // namespace

int TransferChannelCount(std::uint8_t channelCode) {
    // The one rule for the channel count lives with the model; the code is read like ChannelNum.
    ParameterModel probe;
    probe.ChannelNum = channelCode;
    return ImageChannelCount(probe);
}

int ActiveSetupIndex(std::uint8_t activeSetup) {
    return activeSetup < kSetupCount ? activeSetup : 0;
}

void StoreConversion(const SetupArray& window, SetupArray& worker, DeviceImage& image,
                     std::uint8_t channelCode) {
    const int count = TransferChannelCount(channelCode);
    for (int s = 0; s < kSetupCount; ++s) {
        const std::size_t base = SetupImageOffset(s);
        for (int c = 0; c < count; ++c) {
            const ChannelRecord& ch = window[At(s)].Channels[At(c)];
            WriteChannelSwitches(image, s, c, SwitchesOf(ch, ch.DelayOn != 0 ? 1 : 0));
            WriteChannelWords(image, base, c, ch, WordForm::Stored);
            // The worker keeps its own copy of what the store read.
            CopyValues(ch, worker[At(s)].Channels[At(c)], InImage);
        }
    }
}

void DownloadConversion(const DeviceImage& image, std::uint8_t channelCode, SetupArray& worker) {
    const int count = TransferChannelCount(channelCode);
    for (int s = 0; s < kSetupCount; ++s) {
        const std::size_t base = SetupImageOffset(s);
        for (int c = 0; c < count; ++c) {
            ChannelRecord& ch = worker[At(s)].Channels[At(c)];
            ReadSwitches(ReadChannelSwitches(image, s, c).value_or(ChannelSwitches{}), ch);
            ReadChannelWords(image, base, c, ch);
        }
    }
}

const DeviceModelEntry* TakeOverSetups(ParameterModel& window, const SetupArray& downloaded,
                                       const DeviceImage& image, std::uint8_t noiseKiller,
                                       std::uint8_t activeSetup, const DeviceCatalogue& catalogue) {
    const DeviceModelEntry* entry =
        ApplyCatalogueEntry(catalogue, image[kModelCodeOffset], window.ChannelNum, window.Mode);
    window.ANS = noiseKiller;

    const int effective = EffectiveChannelCount(window);
    const int copied = ImageChannelCount(window);
    for (int s = 0; s < kSetupCount; ++s) {
        SetupRecord& setup = window.Setups[At(s)];
        bool allMuted = true;
        for (int c = 0; c < copied; ++c) {
            TakeOverChannel(downloaded[At(s)].Channels[At(c)], setup.Channels[At(c)], window.Mode);
            allMuted = allMuted && setup.Channels[At(c)].Mute != 0;
        }
        for (int c = effective; c < kChannelCount; ++c) ResetAbsentChannel(setup.Channels[At(c)]);
        setup.MasterMute = allMuted ? 1 : 0;
        const bool single = IsBridged(window);
        setup.GroupFlag = single ? kLinkedPairGroupFlags : kDefaultGroupFlag;
        setup.GroupEQFlag = single ? kLinkedPairGroupFlags : kDefaultGroupEQFlag;
    }
    window.CurrentSetupIndex = ActiveSetupIndex(activeSetup);
    return entry;
}

void TakeOverMarks(ParameterModel& window, std::span<const std::uint8_t> marks) {
    const std::size_t count = std::min(marks.size(), window.MarkIndex.size());
    for (std::size_t c = 0; c < count; ++c) {
        window.MarkIndex[c] = std::min<int>(marks[c], kChannelMarkCount - 1);
    }
}

}  // namespace vantrel
