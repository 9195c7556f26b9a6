/*
 * Reads and writes the amplifier's byte image: per-setup slices, control/value word pairs stored
 * big-endian, per-channel switch records and crossover sections. It also works out what to send to
 * the amplifier as ImagePosts, which are byte ranges and level messages. RebuildSetupImage
 * rewrites every word of a setup and posts it whole. UpdateTuneChange snapshots the current setup
 * first, rewrites only the values that changed in every setup, and then diffs against the snapshot
 * to post just the changed ranges, grouped and ordered. Writers that take an offset, setup or
 * channel check it first and do nothing when it is out of range.
 */
#include "core/model/DeviceImage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "core/model/BigEndian.h"
#include "core/model/ImageWords.h"

namespace vantrel {

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

bool IsSetup(int s) { return s >= 0 && s < kSetupCount; }

// A channel the image of this model holds.
bool IsImageChannel(const ParameterModel& model, int c) {
    return c >= 0 && c < ImageChannelCount(model);
}

// The order of the tests means offset+length is never computed, so it cannot overflow. An offset
// equal to the image size fits only with length 0.
bool Fits(std::size_t offset, std::size_t length) {
    return offset <= kDeviceImageSize && length <= kDeviceImageSize - offset;
}

bool WriteSwitchByte(DeviceImage& image, int s, int c, std::size_t byte, std::uint8_t value) {
    // The channel is checked against the image's fixed record count, not the model's channel
    // count.
    if (!IsSetup(s) || c < 0 || c >= kImageChannelCount || byte >= kSwitchRecordSize) return false;
    image[SwitchRecordOffset(s, c) + byte] = value;
    return true;
}

}  // namespace

// The span covers exactly kSetupImageSize bytes at the setup's offset and writes through to the
// image.
std::optional<SetupImage> SetupImageOf(DeviceImage& image, int setup) {
    if (!IsSetup(setup)) return std::nullopt;
    return SetupImage(image.data() + SetupImageOffset(setup), kSetupImageSize);
}

std::optional<ConstSetupImage> SetupImageOf(const DeviceImage& image, int setup) {
    if (!IsSetup(setup)) return std::nullopt;
    return ConstSetupImage(image.data() + SetupImageOffset(setup), kSetupImageSize);
}

// Both words are big-endian and sit at fixed offsets inside the pair.
std::optional<ParamPair> ReadParamPair(const DeviceImage& image, std::size_t offset) {
    if (!Fits(offset, kPairSize)) return std::nullopt;
    auto word = [&](std::size_t at) { return LoadBe32(image.data() + at); };
    return ParamPair{word(offset + kControlWordOffset), word(offset + kValueWordOffset)};
}

std::optional<ChannelSwitches> ReadChannelSwitches(const DeviceImage& image, int setup,
                                                   int channel) {
    if (!IsSetup(setup) || channel < 0 || channel >= kImageChannelCount) return std::nullopt;
    const std::uint8_t* r = image.data() + SwitchRecordOffset(setup, channel);
    ChannelSwitches sw;
    sw.Level = r[kSwitchLevel];
    sw.DelayOn = r[kSwitchDelayOn];
    sw.StoredDelayOn = r[kSwitchStoredDelayOn];
    sw.EQBypass = r[kSwitchEqBypass];
    for (std::size_t j = 0; j < sw.CustomBypass.size(); ++j) {
        sw.CustomBypass[j] = r[kSwitchCustomBypass + j];
    }
    return sw;
}

bool WriteChannelSwitches(DeviceImage& image, int setup, int channel, const ChannelSwitches& sw) {
    if (!IsSetup(setup) || channel < 0 || channel >= kImageChannelCount) return false;
    std::uint8_t* r = image.data() + SwitchRecordOffset(setup, channel);
    r[kSwitchLevel] = sw.Level;
    r[kSwitchDelayOn] = sw.DelayOn;
    r[kSwitchStoredDelayOn] = sw.StoredDelayOn;
    r[kSwitchEqBypass] = sw.EQBypass;
    for (std::size_t j = 0; j < sw.CustomBypass.size(); ++j) {
        r[kSwitchCustomBypass + j] = sw.CustomBypass[j];
    }
    return true;
}

std::uint32_t EncodeValueWord(double scaled) {
    // The cast from double to an integer is undefined outside the integer's range, and a model
    // read from a file can hold anything: NaN and out-of-range values are settled first.
    constexpr double kTwo63 = 9223372036854775808.0;
    std::int64_t whole = 0;
    if (std::isnan(scaled)) {
        whole = 0;
    } else if (scaled >= kTwo63) {
        whole = std::numeric_limits<std::int64_t>::max();
    } else if (scaled < -kTwo63) {
        whole = std::numeric_limits<std::int64_t>::min();
    } else {
        // Casting truncates toward zero: 2.9 becomes 2, and -2.9 becomes -2.
        whole = static_cast<std::int64_t>(scaled);  // truncates toward zero
    }
    // Only the low 32 bits of the two's complement are kept: -1 becomes 0xFFFFFFFF, and 4294967301
    // becomes 5.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole) & 0xFFFFFFFFu);
}

bool StoreValueWord(DeviceImage& image, std::size_t pairOffset, std::uint32_t word) {
    if (!Fits(pairOffset, kPairSize)) return false;
    StoreBe32(image.data() + pairOffset + kValueWordOffset, word);
    return true;
}

bool WriteValue(DeviceImage& image, std::size_t pairOffset, double scaled) {
    return StoreValueWord(image, pairOffset, EncodeValueWord(scaled));
}

// A pair outside the image reads as 0, which looks the same as a stored 0.
std::uint32_t LoadValueWord(const DeviceImage& image, std::size_t pairOffset) {
    const std::optional<ParamPair> pair = ReadParamPair(image, pairOffset);
    return pair ? pair->Value : 0;
}

// The level is truncated and clamped to 0..16: 3.7 gives 3, 20 gives 16, and -1 or NaN gives 0.
std::uint8_t LevelByte(float levelVal) {
    const double v = static_cast<double>(levelVal);
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 16.0) return 16;
    return static_cast<std::uint8_t>(v);
}

// Trim is an attenuation in dB: 6 gives about 0.501, and 0 gives 1.
double TrimFactor(float trim) { return std::pow(10.0, -static_cast<double>(trim) / 20.0); }

// Mute wins over everything. When gated with the delay off, trim is ignored and the factor is 1.
double OutputGainFactor(const ChannelRecord& ch, bool gated) {
    if (ch.Mute != 0) return 0.0;
    if (gated && ch.DelayOn == 0) return 1.0;
    return TrimFactor(ch.Trim);
}

std::uint32_t CustomPointFreqWord(float hz) {
    return EncodeValueWord(static_cast<double>(hz) * kFreqScale) | kFreqWordFlag;
}

// The angle in radians per sample; a frequency of a quarter of kSampleRate gives half of pi.
double CrossoverOmega(double freqHz) { return kTwoPi * freqHz / kSampleRate; }

double FirstOrderCoefficient(double omega) {
    const double s = std::sin(omega);
    const double c = std::cos(omega);
    // At omega equal to half of pi, sin is 1 and cos is 0, so the result is 0 / -2 = 0.
    return (s + c - 1.0) / (c - s - 1.0);
}

double SecondOrderCoefficient(double omega, double theta) {
    const double b = 2.0 * std::sin(theta) * std::sin(omega);
    const double k = (2.0 - b) / (2.0 + b);
    // Above half of pi, that is above a quarter of the sample rate, the sign flips. For example,
    // theta and omega of a quarter and a half of pi give b ≈ 1.414 and k ≈ 0.172.
    return omega > kHalfPi ? -k : k;
}

// The order is split into second-order sections first, with one first-order section when it is
// odd. Order 3 gives a second-order section at u 0 with theta of pi/6, then a first-order one at u
// 1; later sections are inactive with k 0. Every section gets a coefficient pair, the shared cos
// word and a type pair.
bool WriteCrossoverSections(DeviceImage& image, std::size_t blockOffset, double freqHz,
                            std::uint8_t slope, bool on) {
    if (!Fits(blockOffset, kCrossoverBlockSize)) return false;
    const double omega = CrossoverOmega(freqHz);
    const int order = SlopeOrder(slope);
    const std::uint32_t cosWord = EncodeValueWord(std::cos(omega) * kUnitScale);
    int left = order;
    for (int u = 0; u < kCrossoverSections; ++u) {
        double k = 0.0;
        std::uint32_t type = kSectionInactive;
        if (left == 1) {
            k = FirstOrderCoefficient(omega);
            type = kSectionFirstOrder;
            left = 0;
        } else if (left >= 2) {
            // For order 4: u 0 gives theta 3pi/8 and u 1 gives pi/8.
            const double theta = (2.0 * (order / 2) - 2.0 * u - 1.0) * kPi / (2.0 * order);
            k = SecondOrderCoefficient(omega, theta);
            type = kSectionSecondOrder;
            left -= 2;
        }
        // An inactive section still carries its type and the cos word; the amplifier only skips it.
        if (!on) type = kSectionInactive;
        WriteValue(image, blockOffset + CoefficientPairOffset(u), k * kUnitScale);
        StoreValueWord(image, blockOffset + CosPairOffset(u), cosWord);
        StoreValueWord(image, blockOffset + SectionTypePairOffset(u), type);
    }
    return true;
}

// A range outside the image is dropped. Posts keep the order they were added in.
void ImagePosts::AddRange(std::size_t offset, std::size_t length) {
    if (!Fits(offset, length)) return;
    ImagePost p;
    p.What = ImagePost::Kind::Params;
    p.Range = {offset, length};
    m_posts.push_back(p);
}

void ImagePosts::AddLevel(const LevelMessage& message) {
    ImagePost p;
    p.What = ImagePost::Kind::Level;
    p.Level = message;
    m_posts.push_back(p);
}

void ImagePosts::Append(const ImagePosts& other) {
    m_posts.insert(m_posts.end(), other.m_posts.begin(), other.m_posts.end());
}

// Channels beyond ImageChannelCount are left untouched. Level bytes are written after all the
// words, and the whole setup goes out as one range. An invalid setup changes nothing and posts
// nothing.
ImagePosts RebuildSetupImage(DeviceImage& image, const ParameterModel& model, int setup) {
    ImagePosts posts;
    if (!IsSetup(setup)) return posts;
    const SetupRecord& rec = model.Setups[At(setup)];
    const std::size_t base = SetupImageOffset(setup);
    const int count = ImageChannelCount(model);
    for (int c = 0; c < count; ++c) {
        WriteChannelWords(image, base, c, rec.Channels[At(c)], WordForm::Live);
        WriteEnablePairs(image, base, c, rec.MasterMute);
    }
    for (int c = 0; c < count; ++c) {
        WriteSwitchByte(image, setup, c, kSwitchLevel, LevelByte(rec.Channels[At(c)].LevelVal));
    }
    posts.AddRange(base, kSetupImageSize);
    return posts;
}

// Every setup is rebuilt, but only the current one's range is posted, followed by a level message
// for each listed channel the image holds. Listing a channel twice sends it twice. An invalid
// current setup rebuilds nothing.
ImagePosts RebuildTuneImage(DeviceImage& image, const ParameterModel& model,
                            std::span<const int> levelChannels) {
    ImagePosts posts;
    const int current = model.CurrentSetupIndex;
    if (!IsSetup(current)) return posts;
    for (int s = 0; s < kSetupCount; ++s) {
        ImagePosts rebuilt = RebuildSetupImage(image, model, s);
        if (s == current) posts.Append(rebuilt);
    }
    for (const int c : levelChannels) {
        if (!IsImageChannel(model, c)) continue;
        posts.AddLevel({c, LevelByte(model.Setups[At(current)].Channels[At(c)].LevelVal)});
    }
    return posts;
}

// Maps a byte offset in a setup to the unit that is posted whole. That unit is the delay area, a
// band record, a custom point, a crossover block or an output gain pair. The within lambda rounds
// down to a multiple of the unit size from the area start: start 100, size 8 and at 117 give {116,
// 8}.
ImageRange EditRangeInSetup(std::size_t at) {
    const auto within = [at](std::size_t start, std::size_t size) {
        return ImageRange{start + (at - start) / size * size, size};
    };
    const std::size_t eqEnd = ChannelEqOffset(kImageChannelCount);
    if (at < kChannelEqOffset) return {kDelayAreaOffset, kDelayAreaSize};
    if (at < eqEnd) {
        const std::size_t channel = ChannelEqOffset(static_cast<int>((at - kChannelEqOffset) /
                                                                     kChannelEqSize));
        if (at - channel < kGraphicEqSize) return within(channel, kBandRecordSize);
        return within(channel + kGraphicEqSize, kCustomPointSize);
    }
    if (at < kOutputGainOffset) return within(eqEnd, kCrossoverBlockSize);
    return within(kOutputGainOffset, kPairSize);
}

namespace {

// Rewrites the words of setup `s` whose values changed from `was` to `now`, and its switch
// records. Words of values that did not change stay as they are: they may hold what the
// amplifier itself computed, which the model's grids cannot always give back exactly.
void RewriteChangedWords(DeviceImage& image, const SetupRecord& was, const SetupRecord& now,
                         int s, int count) {
    const std::size_t base = SetupImageOffset(s);
    for (int c = 0; c < count; ++c) {
        const ChannelRecord& b = now.Channels[At(c)];
        WriteChangedWords(image, base, c, was.Channels[At(c)], b);
        if (was.MasterMute != now.MasterMute) WriteEnablePairs(image, base, c, now.MasterMute);
        // The switches the single edits keep, so the image compares equal to a stored one of
        // the same tune; byte 2 is the store's.
        const ChannelSwitches kept = ReadChannelSwitches(image, s, c).value_or(ChannelSwitches{});
        WriteChannelSwitches(image, s, c, SwitchesOf(b, kept.StoredDelayOn));
    }
}

// A crossover that is off and a custom point that is bypassed, before the change and after it,
// play nothing: their words are rewritten, but the range `r` of the setup image carrying them is
// not sent (it goes with the next store, or once the filter or point is switched on). A
// crossover's enable pair, which mutes, always counts.
bool Unheard(const ImageRange& r, const SetupRecord& was, const SetupRecord& now, int count,
             std::span<const std::uint8_t, kSetupImageSize> old, ConstSetupImage image) {
    // The first crossover offset that matches decides the answer. A change to its enable word's
    // value bytes always posts the block, even when the crossover stays off.
    for (int c = 0; c < count; ++c) {
        const ChannelRecord& a = was.Channels[At(c)];
        const ChannelRecord& b = now.Channels[At(c)];
        const bool highPass = r.Offset == HighPassOffset(c);
        if (highPass || r.Offset == LowPassOffset(c)) {
            const std::size_t enable = r.Offset + EnablePairOffset() + kValueWordOffset;
            const bool muting = !std::equal(old.begin() + enable, old.begin() + enable + 4,
                                            image.begin() + enable);
            const bool off = highPass ? a.HighPassOn == 0 && b.HighPassOn == 0
                                      : a.LowPassOn == 0 && b.LowPassOn == 0;
            return off && !muting;
        }
        for (int j = 0; j < kCustomPointCount; ++j) {
            if (r.Offset != CustomPointOffset(c, j)) continue;
            return a.CustomEQ[At(j)].Bypass != 0 && b.CustomEQ[At(j)].Bypass != 0;
        }
    }
    return false;
}

// The order changed ranges go out in: the delay pairs first, then channel by channel its output
// gain, high-pass, low-pass and EQ, each in the order of the image.
std::tuple<int, int, std::size_t> PostOrder(const ImageRange& r) {
    const auto blockOf = [&](std::size_t first) {
        return static_cast<int>((first - r.Offset) / kCrossoverBlockSize);
    };
    // The tuples compare element by element. The delay area gets -1 first, so it sorts ahead of
    // all channel ranges. The second element ranks output gain 1, high-pass 2, low-pass 3 and EQ
    // 4.
    if (r.Offset < kChannelEqOffset) return {-1, 0, r.Offset};
    if (r.Offset < HighPassOffset(kImageChannelCount - 1)) {
        return {static_cast<int>((r.Offset - kChannelEqOffset) / kChannelEqSize), 4, r.Offset};
    }
    if (r.Offset < LowPassOffset(kImageChannelCount - 1)) return {blockOf(kHighPassOffset), 2, 0};
    if (r.Offset < kOutputGainOffset) return {blockOf(kLowPassOffset), 3, 0};
    return {static_cast<int>((r.Offset - kOutputGainOffset) / kPairSize), 1, 0};
}

// The ranges to post for the changed bytes of a setup image, in post order. A channel's graphic
// EQ goes whole when more than one band changed or its bypass did.
std::vector<ImageRange> ChangedRanges(std::span<const std::uint8_t, kSetupImageSize> old,
                                      ConstSetupImage now, const SetupRecord& was,
                                      const SetupRecord& is, int count) {
    std::vector<ImageRange> ranges;
    // On a change the scan jumps to the end of the enclosing range, so each range is judged and
    // added at most once. An unheard range is skipped over in the same way.
    for (std::size_t at = 0; at < kSetupImageSize; ++at) {
        if (old[at] == now[at]) continue;
        const ImageRange range = EditRangeInSetup(at);
        if (!Unheard(range, was, is, count, old, now)) ranges.push_back(range);
        at = range.Offset + range.Length - 1;  // the range is posted whole
    }
    for (int c = 0; c < count; ++c) {
        const std::size_t first = ChannelEqOffset(c);
        const auto inBands = [first](const ImageRange& r) {
            return r.Offset >= first && r.Offset < first + kGraphicEqSize;
        };
        const auto bands = std::count_if(ranges.begin(), ranges.end(), inBands);
        const bool bypass = was.Channels[At(c)].EQBypass != is.Channels[At(c)].EQBypass;
        // For example, bands 3 and 7 changed on one channel: both band ranges are replaced by a
        // single range covering that channel's graphic EQ.
        if (bands > 1 || (bands == 1 && bypass)) {
            std::erase_if(ranges, inBands);
            ranges.push_back({first, kGraphicEqSize});
        }
    }
    // A stable sort keeps the scan order for ranges with equal keys.
    std::stable_sort(ranges.begin(), ranges.end(), [](const ImageRange& a, const ImageRange& b) {
        return PostOrder(a) < PostOrder(b);
    });
    return ranges;
}

}  // namespace

ImagePosts UpdateTuneChange(DeviceImage& image, const ParameterModel& before,
                            const ParameterModel& after, std::span<const int> alwaysLevels) {
    ImagePosts posts;
    const int current = after.CurrentSetupIndex;
    if (!IsSetup(current)) return posts;
    const std::size_t base = SetupImageOffset(current);
    // The current setup's bytes must be copied before any rewrite, because they are the baseline
    // the changed ranges are found against.
    std::array<std::uint8_t, kSetupImageSize> old{};
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(base), kSetupImageSize, old.begin());

    const int count = ImageChannelCount(after);
    for (int s = 0; s < kSetupCount; ++s) {
        RewriteChangedWords(image, before.Setups[At(s)], after.Setups[At(s)], s, count);
    }

    // This cannot be empty: current passed IsSetup above.
    const ConstSetupImage now = *SetupImageOf(std::as_const(image), current);
    for (const ImageRange& range : ChangedRanges(old, now, before.Setups[At(current)],
                                                 after.Setups[At(current)], count)) {
        posts.AddRange(base + range.Offset, range.Length);
    }
    for (int c = 0; c < count; ++c) {
        // Levels are compared as bytes, so a change from 3.2 to 3.8, both byte 3, posts nothing
        // unless the channel is in alwaysLevels.
        const std::uint8_t level = LevelByte(after.Setups[At(current)].Channels[At(c)].LevelVal);
        const bool changed = LevelByte(before.Setups[At(current)].Channels[At(c)].LevelVal) != level;
        const bool always =
            std::find(alwaysLevels.begin(), alwaysLevels.end(), c) != alwaysLevels.end();
        if (changed || always) posts.AddLevel({c, level});
    }
    return posts;
}

}  // namespace vantrel
