/*
 * Converts a channel's values between the model and the amplifier's device image, one group of
 * words at a time, through a table of write, read and change-test functions. A whole write runs
 * every group and item in table order. A change write rewrites only the groups whose test sees a
 * difference, and always in the Live form. A read fills each value back, limited to its parameter
 * range, then takes Mute from the high-pass enable word. Single band and point words, the enable
 * pairs and the switch record are handled outside the table.
 */
#include "core/model/ImageWords.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Any nonzero byte becomes 1, so a stored switch byte of 2 reads and writes as on.
std::uint8_t Flag(std::uint8_t v) { return v != 0 ? 1 : 0; }

std::int32_t Signed(std::uint32_t word) {
    return static_cast<std::int32_t>(word);  // two's complement, defined since C++20
}

// Within the spec's range; whatever is not within or above it (NaN too) takes the lower limit.
double Limit(double x, const ParamSpec& spec) {
    if (x > spec.High) return spec.High;
    // The negated test is what catches NaN: NaN >= Low is false, so NaN falls to Low instead of
    // passing through.
    if (!(x >= spec.Low)) return spec.Low;
    return x;
}

float Store(double x) { return static_cast<float>(x) + 0.0f; }  // + 0 turns -0 into 0

bool Live(WordForm form) { return form == WordForm::Live; }

// --- output gain: Mute, Trim and DelayOn ---

void WriteOutputGain(DeviceImage& image, std::size_t base, int c, int, const ChannelRecord& ch,
                     WordForm form) {
    // Live writes the gain the amplifier plays, switches included; Stored writes the trim factor
    // alone, so a stored image keeps the raw trim whatever Mute or DelayOn say.
    const double factor = Live(form) ? OutputGainFactor(ch, true) : TrimFactor(ch.Trim);
    WriteValue(image, base + OutputGainOffset(c), factor * kUnitScale);
}

void ReadOutputGain(const DeviceImage& image, std::size_t base, int c, int, ChannelRecord& ch) {
    // Unsigned: unity gain is 0x80000000, which read signed is -1 and has no logarithm. A channel
    // muted by a single edit has gain 0 and no trim left to tell; it gets the largest attenuation.
    const double gain = LoadValueWord(image, base + OutputGainOffset(c)) / kUnitScale;
    // The word is a linear gain and Trim is attenuation in dB: a gain of 0.5 gives 20 * log10(2),
    // about 6.02 dB. A gain above 1 gives a negative value, which the limit raises to Trim's lower
    // end.
    ch.Trim = gain > 0.0 ? Store(Limit(20.0 * std::log10(1.0 / gain), param::Trim))
                         : static_cast<float>(param::Trim.High);
}

bool OutputGainChanged(const ChannelRecord& a, const ChannelRecord& b, int) {
    // DelayOn counts here as well as in the delay group, because switching the delay section
    // changes the gain the live word carries.
    return a.Mute != b.Mute || a.Trim != b.Trim || a.DelayOn != b.DelayOn;
}

// --- crossovers: on, frequency and slope ---

void WriteHighPass(DeviceImage& image, std::size_t base, int c, int, const ChannelRecord& ch,
                   WordForm) {
    WriteCrossoverSections(image, base + HighPassOffset(c), static_cast<double>(ch.HighPassFreq),
                           ch.HighPassSlope, ch.HighPassOn != 0);
}

void WriteLowPass(DeviceImage& image, std::size_t base, int c, int, const ChannelRecord& ch,
                  WordForm) {
    WriteCrossoverSections(image, base + LowPassOffset(c), static_cast<double>(ch.LowPassFreq),
                           ch.LowPassSlope, ch.LowPassOn != 0);
}

struct Crossover {
    std::uint8_t On = 0;
    float Freq = 0.0f;
    std::uint8_t Slope = kCrossoverSlopes[0];
};

// The first cosine word holds cos(omega), and the frequency is omega * kSampleRate / 2π. A word of
// 0 gives omega = π/2 and a frequency of kSampleRate / 4, before the limit. Both high- and
// low-pass frequencies are limited by the HighPassFreq range.
Crossover ReadCrossover(const DeviceImage& image, std::size_t block) {
    Crossover x;
    // A signed word over 2^31 lies in [-1, 1) already; the limit keeps acos defined regardless.
    const double cosValue =
        std::clamp(Signed(LoadValueWord(image, block + CosPairOffset(0))) / kUnitScale, -1.0, 1.0);
    const double omega = std::acos(cosValue);
    x.Freq = Store(Limit(omega * kSampleRate / kTwoPi, param::HighPassFreq));

    // The slope by section count: one section is 6 or 12 dB, n > 1 sections kCrossoverSlopes[n].
    int active = 0;
    // Counting stops at the first inactive section, so only a run of active sections starting at
    // section 0 is counted.
    while (active < kCrossoverSections &&
           LoadValueWord(image, block + SectionTypePairOffset(active)) != kSectionInactive) {
        ++active;
    }
    if (active > 0) {
        x.On = 1;
        if (active == 1) {
            // With one active section, a nonzero type word in section 0 means second order and 12
            // dB; zero means first order and 6 dB.
            const bool secondOrder = LoadValueWord(image, block + SectionTypePairOffset(0)) != 0;
            x.Slope = secondOrder ? 12 : 6;
        } else {
            // For example, three active sections give kCrossoverSlopes[3], 36 dB per octave.
            x.Slope = kCrossoverSlopes[At(active)];
        }
        return x;
    }

    // A filter that is off keeps its coefficients: they tell its slope.
    int nonZero = 0;
    while (nonZero < kCrossoverSections &&
           LoadValueWord(image, block + CoefficientPairOffset(nonZero)) != 0) {
        ++nonZero;
    }
    // One nonzero coefficient could be either order. The stored value is compared with the
    // first-order coefficient and with the second-order one (angle π/4) at the same omega, and the
    // nearer one sets the slope.
    if (nonZero == 1) {
        const double k =
            Signed(LoadValueWord(image, block + CoefficientPairOffset(0))) / kUnitScale;
        const double k1 = FirstOrderCoefficient(omega);
        const double k2 = SecondOrderCoefficient(omega, kPi / 4.0);
        x.Slope = std::fabs(k2 - k) < std::fabs(k1 - k) ? 12 : 6;
    } else {
        // No nonzero coefficient at all leaves nothing to tell, and the slope falls back to 6 dB.
        x.Slope = nonZero == 0 ? 6 : kCrossoverSlopes[At(nonZero)];
    }
    return x;
}

void ReadHighPass(const DeviceImage& image, std::size_t base, int c, int, ChannelRecord& ch) {
    const Crossover x = ReadCrossover(image, base + HighPassOffset(c));
    ch.HighPassOn = x.On;
    ch.HighPassFreq = x.Freq;
    ch.HighPassSlope = x.Slope;
}

void ReadLowPass(const DeviceImage& image, std::size_t base, int c, int, ChannelRecord& ch) {
    const Crossover x = ReadCrossover(image, base + LowPassOffset(c));
    ch.LowPassOn = x.On;
    ch.LowPassFreq = x.Freq;
    ch.LowPassSlope = x.Slope;
}

bool HighPassChanged(const ChannelRecord& a, const ChannelRecord& b, int) {
    return a.HighPassOn != b.HighPassOn || a.HighPassFreq != b.HighPassFreq ||
           a.HighPassSlope != b.HighPassSlope;
}

bool LowPassChanged(const ChannelRecord& a, const ChannelRecord& b, int) {
    return a.LowPassOn != b.LowPassOn || a.LowPassFreq != b.LowPassFreq ||
           a.LowPassSlope != b.LowPassSlope;
}

// --- delay: DelayOn and DelayTime ---

void WriteDelay(DeviceImage& image, std::size_t base, int c, int, const ChannelRecord& ch,
                WordForm form) {
    // Only a Live write of a channel whose delay is off gives 0 ms; a Stored write keeps the raw
    // time.
    const double ms = !Live(form) || ch.DelayOn != 0 ? static_cast<double>(ch.DelayTime) : 0.0;
    WriteValue(image, base + DelayPairOffset(c), ms * kDelayScale);
}

void ReadDelay(const DeviceImage& image, std::size_t base, int c, int, ChannelRecord& ch) {
    // Read signed, so a word above 2^31 becomes a negative time, which the limit raises to
    // DelayTime's lower end.
    const double ms = Signed(LoadValueWord(image, base + DelayPairOffset(c))) / kDelayScale;
    ch.DelayTime = Store(Limit(ms, param::DelayTime));
}

bool DelayChanged(const ChannelRecord& a, const ChannelRecord& b, int) {
    return a.DelayOn != b.DelayOn || a.DelayTime != b.DelayTime;
}

// --- graphic EQ: EQBypass and the band gains ---

void WriteGraphicEq(DeviceImage& image, std::size_t base, int c, int, const ChannelRecord& ch,
                    WordForm form) {
    // Each band goes through WriteBandWord, the same path as a single-band edit, so whole and
    // single writes give the same words.
    for (int b = 0; b < kEqBandCount; ++b) WriteBandWord(image, base, c, b, ch, form);
}

void ReadGraphicEq(const DeviceImage& image, std::size_t base, int c, int, ChannelRecord& ch) {
    for (int b = 0; b < kEqBandCount; ++b) {
        const double db = Signed(LoadValueWord(image, base + BandOffset(c, b))) / kGainScale;
        ch.EQBand[At(b)].Gain = Store(Limit(db, param::BandGain));
    }
}

bool GraphicEqChanged(const ChannelRecord& a, const ChannelRecord& b, int) {
    // Only band gains are compared, because only gains are written. Band centres and Q never reach
    // the image. EQBypass counts because a live bypass writes 0 dB on every band.
    return a.EQBypass != b.EQBypass ||
           !std::equal(a.EQBand.begin(), a.EQBand.end(), b.EQBand.begin(),
                       [](const EqPoint& x, const EqPoint& y) { return x.Gain == y.Gain; });
}

// --- custom points: frequency, gain, Q and bypass ---

void WritePoint(DeviceImage& image, std::size_t base, int c, int j, const ChannelRecord& ch,
                WordForm form) {
    const EqPoint& p = ch.CustomEQ[At(j)];
    // Each word goes through WritePointWord, the path a single-word edit also takes.
    for (PointWord word : {PointWord::Gain, PointWord::Q, PointWord::Freq}) {
        WritePointWord(image, base, c, j, word, p, form);
    }
}

void ReadPoint(const DeviceImage& image, std::size_t base, int c, int j, ChannelRecord& ch) {
    EqPoint& p = ch.CustomEQ[At(j)];
    const std::size_t point = base + CustomPointOffset(c, j);
    // The frequency word carries kFreqWordFlag; it is masked off and the rest read unsigned before
    // scaling.
    const std::uint32_t freq = LoadValueWord(image, point + kPointFreqPair) & ~kFreqWordFlag;
    p.Freq = Store(Limit(freq / kFreqScale, param::PointFreq));
    p.Gain = Store(
        Limit(Signed(LoadValueWord(image, point + kPointGainPair)) / kGainScale, param::PointGain));
    p.Q =
        Store(Limit(Signed(LoadValueWord(image, point + kPointQPair)) / kGainScale, param::PointQ));
}

bool PointChanged(const ChannelRecord& a, const ChannelRecord& b, int j) {
    const EqPoint& x = a.CustomEQ[At(j)];
    const EqPoint& y = b.CustomEQ[At(j)];
    // Bypass counts because a live bypassed point writes a gain of 0 dB.
    return x.Freq != y.Freq || x.Gain != y.Gain || x.Q != y.Q || x.Bypass != y.Bypass;
}

// clang-format off
constexpr std::array<WordGroup, 6> kGroups{{
    {WordGroupId::OutputGain, 1, WriteOutputGain, ReadOutputGain, OutputGainChanged},
    {WordGroupId::HighPass, 1, WriteHighPass, ReadHighPass, HighPassChanged},
    {WordGroupId::LowPass, 1, WriteLowPass, ReadLowPass, LowPassChanged},
    {WordGroupId::Delay, 1, WriteDelay, ReadDelay, DelayChanged},
    {WordGroupId::GraphicEq, 1, WriteGraphicEq, ReadGraphicEq, GraphicEqChanged},
    {WordGroupId::Point, kCustomPointCount, WritePoint, ReadPoint, PointChanged},
}};
// clang-format on

}  // namespace

std::span<const WordGroup> ChannelWordGroups() { return kGroups; }

// The enum value indexes the table directly, so kGroups must stay in WordGroupId order.
const WordGroup& GroupOf(WordGroupId id) { return kGroups[static_cast<std::size_t>(id)]; }

void WriteChannelWords(DeviceImage& image, std::size_t base, int c, const ChannelRecord& ch,
                       WordForm form) {
    for (const WordGroup& group : kGroups) {
        for (int i = 0; i < group.Items; ++i) group.Write(image, base, c, i, ch, form);
    }
}

void WriteChangedWords(DeviceImage& image, std::size_t base, int c, const ChannelRecord& was,
                       const ChannelRecord& now) {
    for (const WordGroup& group : kGroups) {
        for (int i = 0; i < group.Items; ++i) {
            // Edits change what the amplifier plays, so changed words are always written in the
            // Live form.
            if (group.Changed(was, now, i)) group.Write(image, base, c, i, now, WordForm::Live);
        }
    }
}

void ReadChannelWords(const DeviceImage& image, std::size_t base, int c, ChannelRecord& ch) {
    for (const WordGroup& group : kGroups) {
        for (int i = 0; i < group.Items; ++i) group.Read(image, base, c, i, ch);
    }
    // Bits 6 and 7 of the enable word's first byte clear: the amplifier has the channel muted.
    const std::uint32_t enable =
        LoadValueWord(image, base + HighPassOffset(c) + EnablePairOffset());
    ch.Mute = (enable >> 24 & 0xC0u) == 0 ? 1 : 0;
}

void WriteBandWord(DeviceImage& image, std::size_t base, int c, int band, const ChannelRecord& ch,
                   WordForm form) {
    // A band index outside 0..kEqBandCount-1 writes nothing.
    if (band < 0 || band >= kEqBandCount) return;
    // A live bypassed EQ silences every band at once: each band word gets 0 dB, while the model
    // keeps its gains.
    const bool silent = Live(form) && ch.EQBypass != 0;
    const double db = silent ? 0.0 : static_cast<double>(ch.EQBand[At(band)].Gain);
    WriteValue(image, base + BandOffset(c, band), db * kGainScale);
}

void WritePointWord(DeviceImage& image, std::size_t base, int c, int point, PointWord word,
                    const EqPoint& p, WordForm form) {
    const std::size_t at = base + CustomPointOffset(c, point);
    switch (word) {
        case PointWord::Gain: {
            const double db = Live(form) && p.Bypass != 0 ? 0.0 : static_cast<double>(p.Gain);
            WriteValue(image, at + kPointGainPair, db * kGainScale);
            break;
        }
        case PointWord::Q:
            WriteValue(image, at + kPointQPair, static_cast<double>(p.Q) * kGainScale);
            break;
        case PointWord::Freq:
            // The frequency is stored as a finished word from CustomPointFreqWord rather than
            // through WriteValue; the read masks kFreqWordFlag off it.
            StoreValueWord(image, at + kPointFreqPair, CustomPointFreqWord(p.Freq));
            break;
    }
}

void WriteEnablePairs(DeviceImage& image, std::size_t base, int c, std::uint8_t masterMute) {
    // Master mute writes 0 into both pairs. The download then sees the top bits clear and reads
    // the channel as muted.
    const std::uint32_t enable = masterMute == 0 ? kCrossoverEnabled : 0;
    StoreValueWord(image, base + HighPassOffset(c) + EnablePairOffset(), enable);
    StoreValueWord(image, base + LowPassOffset(c) + EnablePairOffset(), enable);
}

ChannelSwitches SwitchesOf(const ChannelRecord& ch, std::uint8_t storedDelayOn) {
    ChannelSwitches sw;
    sw.Level = LevelByte(ch.LevelVal);
    sw.DelayOn = Flag(ch.DelayOn);
    // The stored delay byte is passed through as given, without Flag, unlike the other switches.
    sw.StoredDelayOn = storedDelayOn;
    sw.EQBypass = Flag(ch.EQBypass);
    for (std::size_t j = 0; j < sw.CustomBypass.size(); ++j) {
        sw.CustomBypass[j] = Flag(ch.CustomEQ[j].Bypass);
    }
    return sw;
}

void ReadSwitches(const ChannelSwitches& sw, ChannelRecord& ch) {
    ch.DelayOn = Flag(sw.DelayOn);
    const auto top = static_cast<std::uint8_t>(param::LevelVal.High);
    // The level byte is capped at LevelVal's upper limit, so a stored byte above the top step
    // reads as the top step.
    ch.LevelVal = static_cast<float>(sw.Level > top ? top : sw.Level);
    ch.EQBypass = Flag(sw.EQBypass);
    for (std::size_t j = 0; j < sw.CustomBypass.size(); ++j) {
        ch.CustomEQ[j].Bypass = Flag(sw.CustomBypass[j]);
    }
}

}  // namespace vantrel
