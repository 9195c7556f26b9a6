#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/model/DeviceImage.h"
#include "support/DeviceImageFixture.h"

namespace vantrel {
namespace {

using namespace imagetest;

// Every update, with the last band and point, so a table can run them all.
struct NamedUpdate {
    const char* name;
    std::function<ImagePosts(DeviceImage&, const ParameterModel&, int, int)> run;
};

std::vector<NamedUpdate> AllUpdates() {
    return {
        {"rebuild", [](DeviceImage& i, const ParameterModel& m, int s,
                       int) { return RebuildSetupImage(i, m, s); }},
        {"level",
         [](DeviceImage& i, const ParameterModel& m, int s, int c) {
             ImagePosts posts;
             if (const auto level = UpdateLevel(i, m, s, c)) posts.AddLevel(*level);
             return posts;
         }},
        {"delay", UpdateDelay},
        {"delay switch", UpdateDelaySwitch},
        {"trim", UpdateTrim},
        {"channel mute", UpdateChannelMute},
        {"master mute", [](DeviceImage& i, const ParameterModel& m, int s,
                           int) { return UpdateMasterMute(i, m, s); }},
        {"high-pass", [](DeviceImage& i, const ParameterModel& m, int s,
                         int c) { return UpdateCrossover(i, m, s, c, CrossoverKind::HighPass); }},
        {"low-pass", [](DeviceImage& i, const ParameterModel& m, int s,
                        int c) { return UpdateCrossover(i, m, s, c, CrossoverKind::LowPass); }},
        {"band gain", [](DeviceImage& i, const ParameterModel& m, int s,
                         int c) { return UpdateBandGain(i, m, s, c, kEqBandCount - 1); }},
        {"EQ bypass", UpdateEqBypass},
        {"all band gains", UpdateAllBandGains},
        {"point bypass", [](DeviceImage& i, const ParameterModel& m, int s,
                            int c) { return UpdateCustomPointBypass(i, m, s, c, 3); }},
        {"point gain", [](DeviceImage& i, const ParameterModel& m, int s,
                          int c) { return UpdateCustomPointGain(i, m, s, c, 3); }},
        {"point Q", [](DeviceImage& i, const ParameterModel& m, int s,
                       int c) { return UpdateCustomPointQ(i, m, s, c, 3); }},
        {"point frequency", [](DeviceImage& i, const ParameterModel& m, int s,
                               int c) { return UpdateCustomPointFreq(i, m, s, c, 3); }},
        {"channel EQ", UpdateChannelEq},
        {"linked-pair copy", UpdateLinkedPairCopy},
    };
}

TEST(DeviceImageUpdates, PostTheirRangesInOrder) {
    constexpr int c = 1;
    const std::string gain = R(8, OutputGainOffset(c));
    const std::string hp = R(104, HighPassOffset(c));
    const std::string lp = R(104, LowPassOffset(c));
    const std::string delays = R(32, 0);
    const std::string point = R(24, CustomPointOffset(c, 3));
    const struct {
        const char* update;
        std::function<void(ChannelRecord&)> tune;
        std::string posts;
    } cases[] = {
        {"level", [](ChannelRecord& ch) { ch.LevelVal = 12.0f; }, "L1=12"},
        {"delay", [](ChannelRecord& ch) { ch.DelayOn = 1; }, delays},
        {"delay", [](ChannelRecord&) {}, ""},
        {"delay switch", [](ChannelRecord&) {}, delays + " " + gain},
        {"trim", [](ChannelRecord& ch) { ch.DelayOn = 1; }, gain},
        {"trim", [](ChannelRecord&) {}, ""},
        {"channel mute", [](ChannelRecord&) {}, gain},
        {"master mute", [](ChannelRecord&) {},
         R(8, OutputGainOffset(0)) + " " + gain + " " + R(8, OutputGainOffset(2)) + " " +
             R(8, OutputGainOffset(3))},
        {"high-pass", [](ChannelRecord&) {}, hp},
        {"low-pass", [](ChannelRecord&) {}, lp},
        {"band gain", [](ChannelRecord&) {}, R(16, BandOffset(c, 26))},
        {"band gain", [](ChannelRecord& ch) { ch.EQBypass = 1; }, ""},
        {"EQ bypass", [](ChannelRecord&) {}, R(432, ChannelEqOffset(c))},
        {"all band gains", [](ChannelRecord&) {}, R(432, ChannelEqOffset(c))},
        {"point bypass", [](ChannelRecord& ch) { ch.CustomEQ[3].Bypass = 1; }, point},
        {"point gain", [](ChannelRecord&) {}, point},
        {"point gain", [](ChannelRecord& ch) { ch.CustomEQ[3].Bypass = 1; }, ""},
        {"point Q", [](ChannelRecord&) {}, point},
        {"point Q", [](ChannelRecord& ch) { ch.CustomEQ[3].Bypass = 1; }, ""},
        {"point frequency", [](ChannelRecord&) {}, R(8, CustomPointOffset(c, 3) + 16)},
        {"point frequency", [](ChannelRecord& ch) { ch.CustomEQ[3].Bypass = 1; }, ""},
        {"channel EQ", [](ChannelRecord&) {}, gain + " " + R(528, ChannelEqOffset(c))},
        {"linked-pair copy", [](ChannelRecord& ch) { ch.LevelVal = 7.0f; },
         gain + " " + hp + " " + lp + " L1=7"},
        {"linked-pair copy",
         [](ChannelRecord& ch) {
             ch.LevelVal = 7.0f;
             ch.DelayOn = 1;
         },
         gain + " " + hp + " " + lp + " L1=7 " + delays + " " + gain},
    };
    const std::vector<NamedUpdate> updates = AllUpdates();
    for (const auto& k : cases) {
        const auto update = std::find_if(updates.begin(), updates.end(), [&](const NamedUpdate& u) {
            return std::string(u.name) == k.update;
        });
        ASSERT_NE(update, updates.end()) << k.update;
        ParameterModel model = FourChannels();
        k.tune(Ch(model, c));
        DeviceImage image = PatternImage();
        EXPECT_EQ(Describe(update->run(image, model, kSetup, c)), k.posts) << k.update;
    }
}

TEST(DeviceImageUpdates, WriteTheOutputGainTheFullRebuildWrites) {
    // A trim applies only while its delay section is on, on every path: with the section off
    // every update leaves unity gain, with it on the trimmed gain.
    const std::string trimmed = Hex(Bytes("40 26 E7 3C"));  // 10^(-6/20) x 2^31
    const char* updates[] = {"channel mute", "delay switch", "master mute",
                             "channel EQ",   "linked-pair copy", "rebuild"};
    for (const int delayOn : {0, 1}) {
        ParameterModel model = FourChannels();
        Ch(model, 2).Trim = 6.0f;
        Ch(model, 2).DelayOn = static_cast<std::uint8_t>(delayOn);
        const std::size_t pair = InSetup(OutputGainOffset(2));
        for (const NamedUpdate& u : AllUpdates()) {
            for (const char* name : updates) {
                if (std::string(u.name) != name) continue;
                DeviceImage image = PatternImage();
                u.run(image, model, kSetup, 2);
                EXPECT_EQ(ValueHex(image, pair), delayOn ? trimmed : "80 00 00 00")
                    << name << " delay on " << delayOn;
            }
        }
    }
}

TEST(DeviceImageUpdates, WriteTheirSwitchBytes) {
    ParameterModel model = FourChannels();
    ChannelRecord& ch = Ch(model, 3);
    ch.DelayOn = 1;
    ch.DelayTime = 2.0f;
    ch.EQBypass = 1;
    ch.CustomEQ[2].Bypass = 1;
    ch.LevelVal = 17.0f;  // beyond the level range: the amplifier gets 16
    DeviceImage image = PatternImage();
    const std::size_t record = SwitchRecordOffset(kSetup, 3);

    EXPECT_EQ(UpdateLevel(image, model, kSetup, 3), (LevelMessage{3, 16}));
    UpdateDelaySwitch(image, model, kSetup, 3);
    UpdateEqBypass(image, model, kSetup, 3);
    UpdateCustomPointBypass(image, model, kSetup, 3, 2);
    // Byte 2 belongs to the store conversion; the other custom bypass bytes were not switched.
    EXPECT_EQ(Hex(image.data() + record, 8), "10 01 AA 01 AA AA 01 AA");
    EXPECT_EQ(ValueHex(image, InSetup(DelayPairOffset(3))), "00 02 00 00");
    EXPECT_EQ(ValueHex(image, InSetup(BandOffset(3, 5))), "00 00 00 00");
    EXPECT_EQ(ValueHex(image, InSetup(CustomPointOffset(3, 2))), "00 00 00 00");

    // Switching off writes delay 0 and unity gain.
    ch.DelayOn = 0;
    ch.EQBypass = 0;
    ch.Trim = 12.0f;
    ch.EQBand[5].Gain = 6.0f;
    UpdateDelaySwitch(image, model, kSetup, 3);
    UpdateEqBypass(image, model, kSetup, 3);
    EXPECT_EQ(Hex(image.data() + record, 4), "10 00 AA 00");
    EXPECT_EQ(ValueHex(image, InSetup(DelayPairOffset(3))), "00 00 00 00");
    EXPECT_EQ(ValueHex(image, InSetup(OutputGainOffset(3))), "80 00 00 00");
    EXPECT_EQ(ValueHex(image, InSetup(BandOffset(3, 5))), "18 00 00 00");
}

TEST(DeviceImageUpdates, BypassedCustomPointKeepsItsGainWordUntilTheRebuild) {
    ParameterModel model = FourChannels();
    EqPoint& p = Ch(model, 0).CustomEQ[1];
    p.Gain = 5.0f;
    DeviceImage image = PatternImage();
    UpdateCustomPointGain(image, model, kSetup, 0, 1);
    const std::size_t gain = InSetup(CustomPointOffset(0, 1) + kPointGainPair);
    EXPECT_EQ(ValueHex(image, gain), "14 00 00 00");

    // Bypassed by a setting that did not go through the bypass switch (a paste, say).
    p.Bypass = 1;
    p.Gain = -6.0f;
    p.Q = 9.0f;
    p.Freq = 50.0f;
    const DeviceImage before = image;
    EXPECT_TRUE(UpdateCustomPointGain(image, model, kSetup, 0, 1).Empty());
    EXPECT_TRUE(UpdateCustomPointQ(image, model, kSetup, 0, 1).Empty());
    EXPECT_TRUE(UpdateCustomPointFreq(image, model, kSetup, 0, 1).Empty());
    EXPECT_TRUE(image == before);

    RebuildSetupImage(image, model, kSetup);
    EXPECT_EQ(ValueHex(image, gain), "00 00 00 00");
    p.Bypass = 0;
    UpdateCustomPointBypass(image, model, kSetup, 0, 1);
    EXPECT_EQ(ValueHex(image, gain), "E8 00 00 00");
}

TEST(DeviceImageUpdates, LeaveEveryControlWordAlone) {
    ParameterModel model = GoldenTune();
    for (int c = 0; c < 4; ++c) Ch(model, c).DelayOn = 1;  // no update skipped
    DeviceImage image = PatternImage();
    const std::vector<std::uint32_t> controls = ControlWords(image);
    const std::size_t setupStart = InSetup(0);
    for (const NamedUpdate& u : AllUpdates()) {
        for (int c = 0; c < 4; ++c) {
            for (const ImagePost& post : u.run(image, model, kSetup, c)) {
                if (post.What != ImagePost::Kind::Params) continue;
                EXPECT_GE(post.Range.Offset, setupStart) << u.name;
                EXPECT_LE(post.Range.Offset + post.Range.Length, setupStart + kSetupImageSize)
                    << u.name;
            }
            ASSERT_EQ(ControlWords(image), controls) << u.name << ", channel " << c;
        }
    }
    for (int b = 0; b < kEqBandCount; ++b) UpdateBandGain(image, model, kSetup, 0, b);
    for (int j = 0; j < kCustomPointCount; ++j) {
        UpdateCustomPointBypass(image, model, kSetup, 2, j);
        UpdateCustomPointGain(image, model, kSetup, 2, j);
        UpdateCustomPointQ(image, model, kSetup, 2, j);
        UpdateCustomPointFreq(image, model, kSetup, 2, j);
    }
    EXPECT_EQ(ControlWords(image), controls);
}

TEST(DeviceImageUpdates, NeverWriteOutsideTheImage) {
    ParameterModel four = GoldenTune();
    for (int c = 0; c < kChannelCount; ++c) {
        Ch(four, c).DelayOn = 1;
        Ch(four, c, 3).DelayOn = 1;
    }
    ParameterModel six = four;
    six.ChannelNum = 6;
    ParameterModel two = four;
    two.ChannelNum = 2;
    const struct {
        const char* name;
        const ParameterModel* model;
        int setup;
        int channel;
    } cases[] = {
        {"channel 5 of six", &six, 3, 4}, {"channel 6 of six", &six, 3, 5},
        {"channel 3 of two", &two, 3, 2}, {"channel -1", &four, 0, -1},
        {"channel 1000", &four, 3, 1000}, {"setup 7", &four, 7, 0},
        {"setup 4", &four, 4, 3},         {"setup -1", &four, -1, 0},
    };
    for (const auto& k : cases) {
        for (const NamedUpdate& u : AllUpdates()) {
            // Rebuild and master mute have no channel argument; their setup check is what counts.
            const bool setupOnly =
                std::string(u.name) == "rebuild" || std::string(u.name) == "master mute";
            if (setupOnly && k.setup >= 0 && k.setup < kSetupCount) continue;
            DeviceImage image = PatternImage();
            EXPECT_TRUE(u.run(image, *k.model, k.setup, k.channel).Empty())
                << k.name << ", " << u.name;
            EXPECT_TRUE(image == PatternImage()) << k.name << ", " << u.name;
        }
    }
    // Band and point indices.
    DeviceImage image = PatternImage();
    for (const int band : {-1, 27, 1 << 30}) {
        EXPECT_TRUE(UpdateBandGain(image, four, 0, 0, band).Empty());
    }
    for (const int bad : {-1, 4, 1 << 30}) {
        EXPECT_TRUE(UpdateCustomPointBypass(image, four, 0, 0, bad).Empty());
        EXPECT_TRUE(UpdateCustomPointGain(image, four, 0, 0, bad).Empty());
        EXPECT_TRUE(UpdateCustomPointQ(image, four, 0, 0, bad).Empty());
        EXPECT_TRUE(UpdateCustomPointFreq(image, four, 0, 0, bad).Empty());
    }
    EXPECT_TRUE(image == PatternImage());
    EXPECT_FALSE(SetupImageOf(image, 4).has_value());
    EXPECT_FALSE(ReadChannelSwitches(image, 0, 4).has_value());
    EXPECT_FALSE(WriteChannelSwitches(image, -1, 0, ChannelSwitches{}));
    EXPECT_FALSE(ReadParamPair(image, kDeviceImageSize - 7).has_value());
}

// A change of the whole tune posts each range that changed once, as a single edit of it would, and
// the levels that changed; nothing else, and nothing of the other setups. Words of values that
// did not change are left as they are.
TEST(DeviceImageUpdates, ATuneChangeRewritesAndPostsOnlyWhatDiffers) {
    ParameterModel before = FourChannels();
    before.CurrentSetupIndex = kSetup;
    DeviceImage image = PatternImage();
    for (int s = 0; s < kSetupCount; ++s) RebuildSetupImage(image, before, s);
    // A word as the amplifier computed it, which the model's grid would not give back.
    const std::size_t amplifierWord = InSetup(HighPassOffset(2) + CosPairOffset(0));
    StoreValueWord(image, amplifierWord, 0x12345678u);
    EXPECT_EQ(Describe(UpdateTuneChange(image, before, before)), "");

    ParameterModel after = before;
    Ch(after, 1).EQBand[3].Gain = 2.0f;
    Ch(after, 1).CustomEQ[3].Freq = 500.0f;
    Ch(after, 2).LowPassFreq = 5000.0f;
    Ch(after, 3).LevelVal = 4.0f;
    Ch(after, 3).DelayOn = 1;
    Ch(after, 3).DelayTime = 1.0f;
    Ch(after, 0, 0).Trim = 9.0f;  // another setup: rewritten, not posted
    Ch(after, 0, 0).DelayOn = 1;
    EXPECT_EQ(Describe(UpdateTuneChange(image, before, after)),
              R(32, 0) + " " + R(16, BandOffset(1, 3)) + " " + R(24, CustomPointOffset(1, 3)) +
                  " " + R(104, LowPassOffset(2)) + " L3=4");
    EXPECT_EQ(ValueHex(image, SetupImageOffset(0) + OutputGainOffset(0)), "2D 6A 86 6F");  // -9 dB
    EXPECT_EQ(image[SwitchRecordOffset(kSetup, 3) + kSwitchDelayOn], 1);
    EXPECT_EQ(ValueHex(image, amplifierWord), "12 34 56 78") << "an unchanged filter keeps it";

    // Back again: the same ranges.
    EXPECT_EQ(Describe(UpdateTuneChange(image, after, before)),
              R(32, 0) + " " + R(16, BandOffset(1, 3)) + " " + R(24, CustomPointOffset(1, 3)) +
                  " " + R(104, LowPassOffset(2)) + " L3=1");
}

TEST(DeviceImageUpdates, EditRangesCoverTheSetupImage) {
    const struct {
        std::size_t at;
        ImageRange range;
    } cases[] = {
        {0, {0, 32}},
        {31, {0, 32}},
        {32, {32, 16}},
        {BandOffset(3, 26) + 15, {BandOffset(3, 26), 16}},
        {CustomPointOffset(0, 0), {CustomPointOffset(0, 0), 24}},
        {CustomPointOffset(3, 3) + 23, {CustomPointOffset(3, 3), 24}},
        {HighPassOffset(3), {HighPassOffset(3), 104}},
        {LowPassOffset(0) + 103, {LowPassOffset(0), 104}},
        {OutputGainOffset(3) + 7, {OutputGainOffset(3), 8}},
    };
    for (const auto& k : cases) EXPECT_EQ(EditRangeInSetup(k.at), k.range) << k.at;
}

}  // namespace
}  // namespace vantrel
