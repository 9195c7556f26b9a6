/*
 * Tests how the device image is encoded: value words, whole setup rebuilds, crossover filter
 * blocks and a golden file of one rebuilt setup. Most cases start from PatternImage, whose control
 * words read C0DE0000 plus the pair index and whose value words read EEEEEEEE. Any word left
 * unwritten therefore still shows the pattern. Each image pair is a control word followed by a
 * value word, and the checks read the value word with ValueHex or LoadValueWord. Offsets come from
 * fixture helpers and are relative to one setup image until InSetup places them in the whole
 * device image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/model/DeviceImage.h"
#include "support/DeviceImageFixture.h"

namespace vantrel {
namespace {

using namespace imagetest;

// Each case traces truncation and then the low 32 bits. For example, -1.9 truncates to -1, which
// gives FFFFFFFF. 2^32 + 5 keeps 5. -2^32 - 0.5 truncates to -2^32, whose low 32 bits are 0.
TEST(ValueEncoder, TruncatesTowardZeroAndKeepsTheLow32Bits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double scaled;
        std::uint32_t word;
    } cases[] = {
        {0.0, 0x00000000u},
        {1.9, 0x00000001u},
        {-1.9, 0xFFFFFFFFu},
        {2147483648.0, 0x80000000u},  // unity gain
        {-2147483648.0, 0x80000000u},
        {4294967296.0 + 5.0, 0x00000005u},
        {-4294967296.0 - 0.5, 0x00000000u},
        // No input is undefined: NaN gives 0, values beyond 64 bits saturate.
        {nan, 0x00000000u},
        {inf, 0xFFFFFFFFu},
        {-inf, 0x00000000u},
        {1e300, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeValueWord(c.scaled), c.word) << c.scaled;
    }

    // WriteValue sets only the value word of the pair. The control word before it keeps its C0DE
    // pattern.
    DeviceImage image = PatternImage();
    ASSERT_TRUE(WriteValue(image, InSetup(0), -3.5 * kGainScale));
    EXPECT_EQ(Hex(image.data() + InSetup(0), 8), "C0 DE 00 00 F2 00 00 00");
    // A pair that would reach past the image is refused whole.
    const DeviceImage before = image;
    // The value word of a pair starting 4 bytes before the end would lie wholly past the image.
    EXPECT_FALSE(StoreValueWord(image, kDeviceImageSize - 4, 0x12345678u));
    // The offset is near the top of size_t, so offset plus pair size wraps around. The bounds
    // check must reject it instead of accepting the wrapped sum.
    EXPECT_FALSE(WriteValue(image, std::numeric_limits<std::size_t>::max() - 2, 1.0));
    // Neither refused write may have touched a byte, not even part of a pair.
    EXPECT_EQ(image, before);
}

// One field at a time through the full rebuild, channel 1 of setup 2.
TEST(RebuildSetupImage, EncodesEachValueWord) {
    // Channel index 1, the second channel of setup kSetup.
    constexpr int c = 1;
    const struct {
        const char* name;
        std::function<void(ChannelRecord&)> tune;
        std::size_t pair;  // within the setup image
        const char* value;
    } cases[] = {
        {"custom point 1000 Hz", [](ChannelRecord&) {}, CustomPointOffset(c, 2) + kPointFreqPair,
         "80 3E 80 00"},
        {"custom point 20893 Hz", [](ChannelRecord& ch) { ch.CustomEQ[2].Freq = 20893.0f; },
         CustomPointOffset(c, 2) + kPointFreqPair, "85 19 D0 00"},
        {"custom point Q 2.5", [](ChannelRecord& ch) { ch.CustomEQ[3].Q = 2.5f; },
         CustomPointOffset(c, 3) + kPointQPair, "0A 00 00 00"},
        {"custom point gain -3.5", [](ChannelRecord& ch) { ch.CustomEQ[0].Gain = -3.5f; },
         CustomPointOffset(c, 0) + kPointGainPair, "F2 00 00 00"},
        {"bypassed custom point gain",
         [](ChannelRecord& ch) {
             // The bypass wins: the gain word is zero even though the point holds 4 dB.
             ch.CustomEQ[0].Gain = 4.0f;
             ch.CustomEQ[0].Bypass = 1;
         },
         CustomPointOffset(c, 0) + kPointGainPair, "00 00 00 00"},
        {"band gain -3.5", [](ChannelRecord& ch) { ch.EQBand[26].Gain = -3.5f; }, BandOffset(c, 26),
         "F2 00 00 00"},
        {"band gain under EQ bypass",
         [](ChannelRecord& ch) {
             // EQ bypass zeroes the band's gain word in place of the -3.5 dB word that the earlier
             // case expects.
             ch.EQBand[26].Gain = -3.5f;
             ch.EQBypass = 1;
         },
         BandOffset(c, 26), "00 00 00 00"},
        {"trim 0, delay on", [](ChannelRecord& ch) { ch.DelayOn = 1; }, OutputGainOffset(c),
         "80 00 00 00"},
        {"trim 3.5, delay on",
         [](ChannelRecord& ch) {
             ch.DelayOn = 1;
             ch.Trim = 3.5f;
         },
         OutputGainOffset(c), "55 8C 4B 22"},
        {"trim 30, delay on",
         [](ChannelRecord& ch) {
             ch.DelayOn = 1;
             ch.Trim = 30.0f;
         },
         OutputGainOffset(c), "04 0C 37 13"},
        {"trim with the delay section off: unity",
         [](ChannelRecord& ch) {
             // DelayOn stays 0 here, so neither the trim nor the delay time reaches the image.
             ch.Trim = 3.5f;
             ch.DelayTime = 4.0f;
         },
         OutputGainOffset(c), "80 00 00 00"},
        {"muted",
         [](ChannelRecord& ch) {
             // Mute overrides the trim path and writes a zero gain word.
             ch.DelayOn = 1;
             ch.Mute = 1;
         },
         OutputGainOffset(c), "00 00 00 00"},
        {"delay 1.5 ms",
         [](ChannelRecord& ch) {
             ch.DelayOn = 1;
             ch.DelayTime = 1.5f;
         },
         DelayPairOffset(c), "00 01 80 00"},
        {"delay with the delay section off: 0", [](ChannelRecord& ch) { ch.DelayTime = 1.5f; },
         DelayPairOffset(c), "00 00 00 00"},
    };
    // Each case starts from a fresh four-channel model and a fresh pattern image. Then only the
    // value word of the case's pair is compared after the full rebuild.
    for (const auto& k : cases) {
        ParameterModel model = FourChannels();
        k.tune(Ch(model, c));
        DeviceImage image = PatternImage();
        RebuildSetupImage(image, model, kSetup);
        EXPECT_EQ(ValueHex(image, InSetup(k.pair)), k.value) << k.name;
    }
}

// The expected outcome for one crossover section: its type word, and whether its coefficient word
// is non-zero.
struct Section {
    std::uint32_t type;
    bool coefficient;  // non-zero
};

// For every slope and three frequencies, the slope alone decides how many sections are active. 6
// dB uses one first-order section, and 12 to 48 dB use one to four second-order sections.
TEST(CrossoverBlock, SectionsFollowTheSlope) {
    const Section first{kSectionFirstOrder, true};
    const Section second{kSectionSecondOrder, true};
    const Section none{kSectionInactive, false};
    const struct {
        std::uint8_t slope;
        std::array<Section, 4> sections;
    } cases[] = {
        {6, {first, none, none, none}},         {12, {second, none, none, none}},
        {24, {second, second, none, none}},     {36, {second, second, second, none}},
        {48, {second, second, second, second}},
    };
    for (const auto& k : cases) {
        for (const double freq : {50.0, 1000.0, 15000.0}) {
            DeviceImage image = PatternImage();
            ASSERT_TRUE(
                WriteCrossoverSections(image, InSetup(HighPassOffset(0)), freq, k.slope, true));
            const std::size_t block = InSetup(HighPassOffset(0));
            // Section 0's cos word is taken as the reference. The loop below requires every
            // section to carry the same word.
            const std::uint32_t cosWord = LoadValueWord(image, block + CosPairOffset(0));
            for (int u = 0; u < 4; ++u) {
                const Section& want = k.sections[At(u)];
                EXPECT_EQ(LoadValueWord(image, block + SectionTypePairOffset(u)), want.type)
                    << int{k.slope} << " dB, " << freq << " Hz, section " << u;
                EXPECT_EQ(LoadValueWord(image, block + CoefficientPairOffset(u)) != 0,
                          want.coefficient)
                    << int{k.slope} << " dB, " << freq << " Hz, section " << u;
                EXPECT_EQ(LoadValueWord(image, block + CosPairOffset(u)), cosWord);
            }
            // WriteCrossoverSections does not write the enable pair, so it keeps the pattern.
            EXPECT_EQ(ValueHex(image, block + EnablePairOffset()), "EE EE EE EE");
        }
    }
}

// The block sits at channel 3's low-pass filter. The cos word is read from section 3, which the
// test above shows to equal section 0's.
TEST(CrossoverBlock, WordsAgainstAnIndependentComputation) {
    // Words computed apart from this code, in double with the amplifier's constants.
    const struct {
        double freq;
        std::uint8_t slope;
        const char* cos;
        std::array<const char*, 4> coefficients;
    } cases[] = {
        {50, 6, "7F FF 4C 54", {"80 D5 C4 6C", "00 00 00 00", "00 00 00 00", "00 00 00 00"}},
        {16, 6, "7F FF ED 9A", {"80 44 8E B0", "00 00 00 00", "00 00 00 00", "00 00 00 00"}},
        {80, 24, "7F FE 34 0C", {"7D 8C 09 4E", "7E FA 6B B3", "00 00 00 00", "00 00 00 00"}},
        // Above 12000 Hz the second-order coefficients change sign, the first-order one not.
        {15000, 6, "CF 04 3A B3", {"19 75 F5 E0", "00 00 00 00", "00 00 00 00", "00 00 00 00"}},
        {15000, 12, "CF 04 3A B3", {"E5 28 0C 13", "00 00 00 00", "00 00 00 00", "00 00 00 00"}},
        {15000, 48, "CF 04 3A B3", {"F9 B2 3F A5", "EF 37 DA 6A", "D6 D4 BE F6", "A7 18 4F 02"}},
    };
    for (const auto& k : cases) {
        DeviceImage image = PatternImage();
        const std::size_t block = InSetup(LowPassOffset(3));
        // The return value is not checked. Only the words written are compared.
        WriteCrossoverSections(image, block, k.freq, k.slope, true);
        EXPECT_EQ(ValueHex(image, block + CosPairOffset(3)), k.cos) << k.freq;
        for (int u = 0; u < 4; ++u) {
            EXPECT_EQ(ValueHex(image, block + CoefficientPairOffset(u)), k.coefficients[At(u)])
                << k.freq << " Hz, " << int{k.slope} << " dB, section " << u;
        }
    }
}

// B is recovered from each coefficient by inverting the relation below: B = 2(1 - k) / (1 + k).
// Dividing by sin(omega) leaves 2 sin(theta).
TEST(CrossoverBlock, TwentyFourDbIsTwoButterworthSections) {
    for (const double freq : {100.0, 3000.0}) {
        // A zeroed image is enough here, since only the coefficient words are read.
        DeviceImage image{};
        const std::size_t block = InSetup(HighPassOffset(2));
        WriteCrossoverSections(image, block, freq, 24, true);
        const double sinOmega = std::sin(CrossoverOmega(freq));
        // These are 2 sin(3π/8) and 2 sin(π/8), the damping of the two pole pairs of a
        // fourth-order Butterworth filter.
        const double expected[] = {1.848, 0.765};
        for (int u = 0; u < 2; ++u) {
            // k = (2 - B) / (2 + B) with B = 2 sin(theta) sin(omega).
            const double k = SignedValue(image, block + CoefficientPairOffset(u)) / kUnitScale;
            const double b = 2.0 * (1.0 - k) / (1.0 + k);
            EXPECT_NEAR(b / sinOmega, expected[u], 0.0005) << freq << " Hz, section " << u;
        }
    }
}

// Two identical images get the same filter, written once on and once off. Each "on" section type
// is then forced to inactive. Whole-image equality then proves that the cos and coefficient words
// are written the same either way.
TEST(CrossoverBlock, FilterThatIsOffKeepsCosAndCoefficients) {
    for (const std::uint8_t slope : std::array<std::uint8_t, 5>{6, 12, 24, 36, 48}) {
        DeviceImage on = PatternImage();
        DeviceImage off = PatternImage();
        const std::size_t block = InSetup(LowPassOffset(1));
        WriteCrossoverSections(on, block, 2000.0, slope, true);
        WriteCrossoverSections(off, block, 2000.0, slope, false);
        for (int u = 0; u < 4; ++u) {
            EXPECT_EQ(LoadValueWord(off, block + SectionTypePairOffset(u)), kSectionInactive);
            StoreValueWord(on, block + SectionTypePairOffset(u), kSectionInactive);
        }
        EXPECT_EQ(on, off) << int{slope} << " dB: only the types may differ";
    }
}

// The enable pair follows the setup's master mute alone: a change of the filters leaves it, a
// change of the master mute writes it, as the full rebuild does.
TEST(CrossoverBlock, EnablePairFollowsTheMasterMuteOnly) {
    // The rebuild writes the same enable pair for the high-pass and low-pass filters of each of
    // the four channels.
    ParameterModel model = FourChannels();
    model.CurrentSetupIndex = kSetup;
    DeviceImage image = PatternImage();
    RebuildSetupImage(image, model, kSetup);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(ValueHex(image, InSetup(HighPassOffset(c))), "40 00 00 00");
        EXPECT_EQ(ValueHex(image, InSetup(LowPassOffset(c))), "40 00 00 00");
    }
    ParameterModel filters = model;
    for (int c = 0; c < 4; ++c) {
        Ch(filters, c).HighPassOn = 1;
        Ch(filters, c).LowPassSlope = 48;
    }
    // A marker is planted in channel 3's enable pair. A filter-only tune change must leave it,
    // which the next check proves.
    StoreValueWord(image, InSetup(HighPassOffset(3)), 0x12345678u);
    UpdateTuneChange(image, model, filters);
    EXPECT_EQ(ValueHex(image, InSetup(HighPassOffset(3))), "12 34 56 78");

    ParameterModel muted = filters;
    muted.Setups[kSetup].MasterMute = 1;
    // Only the master mute differs from `filters`, and this change must rewrite every enable pair
    // to zero.
    UpdateTuneChange(image, filters, muted);
    // A separate rebuild of the muted tune must agree with the tune change on the low-pass enable
    // pairs.
    DeviceImage rebuilt = PatternImage();
    RebuildSetupImage(rebuilt, muted, kSetup);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(ValueHex(image, InSetup(HighPassOffset(c))), "00 00 00 00");
        EXPECT_EQ(ValueHex(image, InSetup(LowPassOffset(c))), "00 00 00 00");
        EXPECT_EQ(ValueHex(rebuilt, InSetup(LowPassOffset(c))), "00 00 00 00");
    }
}

// The path is anchored at VANTREL_SOURCE_DIR, so the test finds the file from any working
// directory.
std::filesystem::path GoldenPath() {
    return std::filesystem::path(VANTREL_SOURCE_DIR) / "tests/core/model/golden/setup_image.hex";
}

// One pair per line, "offset: control  value", offsets within the setup image.
std::string GoldenText(const DeviceImage& image) {
    // The header lines begin with '#', and ReadGolden skips them.
    std::string text =
        "# RebuildSetupImage of GoldenTune (tests/model/DeviceImageTest.cpp), setup 3, over\n"
        "# control words C0DE0000 + pair and value words EEEEEEEE: EE means never written.\n"
        "# Regenerate with VANTREL_UPDATE_GOLDEN=1 and check the difference by hand.\n";
    // "%04zu: " prints the decimal offset padded to four digits. It fits in 16 bytes for any
    // offset within a setup image.
    char offset[16];
    for (std::size_t p = 0; p < kPairsPerSetup; ++p) {
        const std::uint8_t* pair = image.data() + InSetup(p * kPairSize);
        std::snprintf(offset, sizeof offset, "%04zu: ", p * kPairSize);
        text += offset + Hex(pair, 4) + "  " + Hex(pair + 4, 4) + "\n";
    }
    return text;
}

// An unreadable or missing file yields no bytes, and the size assertion in the golden test then
// fails. A line without ':' is parsed whole, since npos + 1 wraps to 0.
std::vector<std::uint8_t> ReadGolden() {
    std::ifstream in(GoldenPath());
    std::vector<std::uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::uint8_t> pair = Bytes(line.substr(line.find(':') + 1));
        bytes.insert(bytes.end(), pair.begin(), pair.end());
    }
    return bytes;
}

TEST(RebuildSetupImage, MatchesTheGoldenImage) {
    DeviceImage image = PatternImage();
    // A full rebuild must post exactly one range: the whole setup image from offset 0.
    const ImagePosts posts = RebuildSetupImage(image, GoldenTune(), kSetup);
    EXPECT_EQ(Describe(posts), R(kSetupImageSize, 0));

    // Spot checks computed apart from this code.
    EXPECT_EQ(ValueHex(image, InSetup(HighPassOffset(0) + CoefficientPairOffset(0))),
              "7D 8C 09 4E");
    EXPECT_EQ(ValueHex(image, InSetup(HighPassOffset(0) + CoefficientPairOffset(1))),
              "7E FA 6B B3");
    EXPECT_EQ(ValueHex(image, InSetup(LowPassOffset(1) + CoefficientPairOffset(3))), "A7 18 4F 02");
    EXPECT_EQ(ValueHex(image, InSetup(HighPassOffset(3) + CoefficientPairOffset(0))),
              "80 44 8E B0");
    EXPECT_EQ(ValueHex(image, InSetup(OutputGainOffset(0))), "55 8C 4B 22");
    EXPECT_EQ(ValueHex(image, InSetup(OutputGainOffset(2))), "04 0C 37 13");
    EXPECT_EQ(ValueHex(image, InSetup(DelayPairOffset(0))), "00 01 80 00");
    EXPECT_EQ(ValueHex(image, InSetup(CustomPointOffset(3, 3) + kPointFreqPair)), "85 19 D0 00");

    const std::string text = GoldenText(image);
    // Setting the variable rewrites the file before it is read back. The comparison then passes by
    // construction, so the difference must be checked by hand.
    if (std::getenv("VANTREL_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(GoldenPath(), std::ios::binary) << text;
    }
    const std::vector<std::uint8_t> golden = ReadGolden();
    ASSERT_EQ(golden.size(), kSetupImageSize) << GoldenPath();
    // The check goes pair by pair, so a failure names the setup offset of the pair that differs.
    for (std::size_t p = 0; p < kPairsPerSetup; ++p) {
        const std::size_t at = p * kPairSize;
        EXPECT_EQ(Hex(image.data() + InSetup(at), kPairSize), Hex(golden.data() + at, kPairSize))
            << "pair at setup offset " << at;
    }
    // Outside its setup image the rebuild writes only the level bytes of that setup.
    DeviceImage expected = PatternImage();
    std::copy(golden.begin(), golden.end(), expected.begin() + InSetup(0));
    for (int c = 0; c < 4; ++c) {
        // The first byte of each channel's switch record in this setup becomes 4c + 1: 1, 5, 9 and
        // 13 for channels 0 to 3.
        expected[SwitchRecordOffset(kSetup, c)] = static_cast<std::uint8_t>(4 * c + 1);
    }
    // Whole-image equality: every byte outside the setup image and those level bytes must still
    // hold the pattern.
    EXPECT_TRUE(image == expected);
}

TEST(RebuildSetupImage, WritesOnlyTheChannelsTheImageHolds) {
    // Six channels: channels 5 and 6 have no room; writing them would land in channel 1's EQ.
    ParameterModel six = GoldenTune();
    // ChannelNum claims six channels, but the image holds four. The rebuild must ignore channels 4
    // and 5 entirely.
    six.ChannelNum = 6;
    for (int c = 4; c < 6; ++c) {
        Ch(six, c).DelayOn = 1;
        Ch(six, c).DelayTime = 9.0f;
        Ch(six, c).LevelVal = 15.0f;
        Ch(six, c).HighPassOn = 1;
    }
    DeviceImage fromSix = PatternImage();
    RebuildSetupImage(fromSix, six, kSetup);
    DeviceImage fromFour = PatternImage();
    RebuildSetupImage(fromFour, GoldenTune(), kSetup);
    // The values given to the extra channels may not change a single byte.
    EXPECT_TRUE(fromSix == fromFour);

    // Two channels: channels 3 and 4 of the image keep what they had.
    ParameterModel two = GoldenTune();
    two.ChannelNum = 2;
    DeviceImage image = PatternImage();
    RebuildSetupImage(image, two, kSetup);
    // Channels 2 and 3 are beyond ChannelNum, so their gain, filter, band words and switch record
    // byte keep the pattern.
    for (int c = 2; c < 4; ++c) {
        EXPECT_EQ(ValueHex(image, InSetup(OutputGainOffset(c))), "EE EE EE EE");
        EXPECT_EQ(ValueHex(image, InSetup(HighPassOffset(c))), "EE EE EE EE");
        EXPECT_EQ(ValueHex(image, InSetup(BandOffset(c, 0))), "EE EE EE EE");
        EXPECT_EQ(image[SwitchRecordOffset(kSetup, c)], 0xAA);
    }
    // Channel 1 is still within ChannelNum, so the rebuild replaced its pattern word.
    EXPECT_EQ(ValueHex(image, InSetup(OutputGainOffset(1))), "00 00 00 00");
}

}  // namespace
}  // namespace vantrel
