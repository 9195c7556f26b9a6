#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/model/DeviceImage.h"
#include "support/DeviceImageFixture.h"

namespace vantrel {
namespace {

using namespace imagetest;

// The tune of `model` with setup kSetup current, its image rebuilt over the pattern.
struct Scene {
    ParameterModel model;
    DeviceImage image = PatternImage();

    explicit Scene(ParameterModel m) : model(std::move(m)) {
        model.CurrentSetupIndex = kSetup;
        for (int s = 0; s < kSetupCount; ++s) RebuildSetupImage(image, model, s);
    }
    // What the amplifier is sent when `change` is made to channel c of the current setup.
    std::string Change(int c, const std::function<void(ChannelRecord&)>& change,
                       std::vector<int> always = {}) {
        ParameterModel after = model;
        change(Ch(after, c));
        const std::string posts = Describe(UpdateTuneChange(image, model, after, always));
        model = after;
        return posts;
    }
};

// An edit of one value sends the range of the words it changed, and only while they are heard.
TEST(DeviceImageUpdates, AnEditSendsTheRangeOfTheWordsItChanged) {
    constexpr int c = 1;
    const std::string gain = R(8, OutputGainOffset(c));
    const std::string hp = R(104, HighPassOffset(c));
    const std::string delays = R(32, 0);
    const std::string point = R(24, CustomPointOffset(c, 3));
    using Rec = ChannelRecord;
    const struct {
        const char* what;
        std::function<void(Rec&)> before;  // the tune the edit starts from
        std::function<void(Rec&)> edit;
        std::string posts;
    } cases[] = {
        {"level", [](Rec&) {}, [](Rec& ch) { ch.LevelVal = 12.0f; }, "L1=12"},
        {"delay while the section is on", [](Rec& ch) { ch.DelayOn = 1; },
         [](Rec& ch) { ch.DelayTime = 2.0f; }, delays},
        {"delay while it is off", [](Rec&) {}, [](Rec& ch) { ch.DelayTime = 2.0f; }, ""},
        {"the section on, with delay and trim",
         [](Rec& ch) {
             ch.DelayTime = 2.0f;
             ch.Trim = 6.0f;
         },
         [](Rec& ch) { ch.DelayOn = 1; }, delays + " " + gain},
        {"the section on, with neither: nothing heard changes", [](Rec&) {},
         [](Rec& ch) { ch.DelayOn = 1; }, ""},
        {"trim while the section is on", [](Rec& ch) { ch.DelayOn = 1; },
         [](Rec& ch) { ch.Trim = 3.0f; }, gain},
        {"trim while it is off", [](Rec&) {}, [](Rec& ch) { ch.Trim = 3.0f; }, ""},
        {"mute", [](Rec&) {}, [](Rec& ch) { ch.Mute = 1; }, gain},
        {"high-pass frequency", [](Rec& ch) { ch.HighPassOn = 1; },
         [](Rec& ch) { ch.HighPassFreq = 500.0f; }, hp},
        {"high-pass frequency while it is off", [](Rec&) {},
         [](Rec& ch) { ch.HighPassFreq = 500.0f; }, ""},
        {"high-pass slope while it is off", [](Rec&) {}, [](Rec& ch) { ch.HighPassSlope = 48; }, ""},
        {"high-pass off", [](Rec& ch) { ch.HighPassOn = 1; }, [](Rec& ch) { ch.HighPassOn = 0; },
         hp},
        {"low-pass on", [](Rec&) {}, [](Rec& ch) { ch.LowPassOn = 1; }, R(104, LowPassOffset(c))},
        {"band gain", [](Rec&) {}, [](Rec& ch) { ch.EQBand[26].Gain = 2.0f; },
         R(16, BandOffset(c, 26))},
        {"band gain while the EQ is bypassed", [](Rec& ch) { ch.EQBypass = 1; },
         [](Rec& ch) { ch.EQBand[26].Gain = 2.0f; }, ""},
        {"EQ bypass: the graphic EQ whole", [](Rec& ch) { ch.EQBand[3].Gain = 1.0f; },
         [](Rec& ch) { ch.EQBypass = 1; }, R(432, ChannelEqOffset(c))},
        {"two bands: the graphic EQ whole", [](Rec&) {},
         [](Rec& ch) { ch.EQBand[0].Gain = ch.EQBand[26].Gain = 1.0f; },
         R(432, ChannelEqOffset(c))},
        {"point gain", [](Rec&) {}, [](Rec& ch) { ch.CustomEQ[3].Gain = -3.0f; }, point},
        {"point frequency", [](Rec&) {}, [](Rec& ch) { ch.CustomEQ[3].Freq = 200.0f; }, point},
        {"point Q while it is bypassed", [](Rec& ch) { ch.CustomEQ[3].Bypass = 1; },
         [](Rec& ch) { ch.CustomEQ[3].Q = 9.0f; }, ""},
        {"point bypass", [](Rec& ch) { ch.CustomEQ[3].Gain = -3.0f; },
         [](Rec& ch) { ch.CustomEQ[3].Bypass = 1; }, point},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ParameterModel model = FourChannels();
        k.before(Ch(model, c));
        Scene scene(model);
        EXPECT_EQ(scene.Change(c, k.edit), k.posts);
        // The words written are the rebuild's.
        DeviceImage rebuilt = scene.image;
        RebuildSetupImage(rebuilt, scene.model, kSetup);
        EXPECT_TRUE(rebuilt == scene.image);
    }
}

// A level named goes out even when it did not change: a level set again reaches an amplifier
// that may play another. Only the image's channels have one.
TEST(DeviceImageUpdates, LevelsNamedGoOutUnchanged) {
    ParameterModel model = FourChannels();
    Scene scene(model);
    EXPECT_EQ(scene.Change(0, [](ChannelRecord&) {}, {1, 0, 5}), "L0=1 L1=1");
    EXPECT_EQ(scene.Change(2, [](ChannelRecord& ch) { ch.LevelVal = 17.0f; }), "L2=16")
        << "beyond the level range the amplifier gets 16";
}

// The master mute silences every channel through its crossover enable pairs and its gain, as the
// rebuild writes them, whatever its filters; channel by channel.
TEST(DeviceImageUpdates, TheMasterMuteSendsTheEnablePairsAndGains) {
    Scene scene(FourChannels());
    ParameterModel after = scene.model;
    after.Setups[kSetup].MasterMute = 1;
    for (int c = 0; c < 4; ++c) Ch(after, c).Mute = 1;
    const std::string posts = Describe(UpdateTuneChange(scene.image, scene.model, after));
    std::string expected;
    for (int c = 0; c < 4; ++c) {
        expected += R(8, OutputGainOffset(c)) + " " + R(104, HighPassOffset(c)) + " " +
                    R(104, LowPassOffset(c)) + (c < 3 ? " " : "");
    }
    EXPECT_EQ(posts, expected);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(ValueHex(scene.image, InSetup(HighPassOffset(c))), "00 00 00 00");
        EXPECT_EQ(ValueHex(scene.image, InSetup(OutputGainOffset(c))), "00 00 00 00");
    }
}

// A trim applies only while its delay section is on, on every path: with the section off the
// rebuild and the tune change leave unity gain, with it on the trimmed gain.
TEST(DeviceImageUpdates, TheOutputGainIsGatedOnEveryPath) {
    const std::string trimmed = Hex(Bytes("40 26 E7 3C"));  // 10^(-6/20) x 2^31
    for (const int delayOn : {0, 1}) {
        SCOPED_TRACE(delayOn);
        ParameterModel model = FourChannels();
        Ch(model, 2).Trim = 6.0f;
        Ch(model, 2).DelayOn = static_cast<std::uint8_t>(delayOn);
        const std::size_t pair = InSetup(OutputGainOffset(2));
        Scene scene(model);
        EXPECT_EQ(ValueHex(scene.image, pair), delayOn ? trimmed : "80 00 00 00") << "rebuild";
        scene.Change(2, [](ChannelRecord& ch) { ch.Mute = 1; });
        scene.Change(2, [](ChannelRecord& ch) { ch.Mute = 0; });
        EXPECT_EQ(ValueHex(scene.image, pair), delayOn ? trimmed : "80 00 00 00") << "change";
    }
}

TEST(DeviceImageUpdates, TheSwitchRecordsFollowTheTune) {
    Scene scene(FourChannels());
    const std::size_t record = SwitchRecordOffset(kSetup, 3);
    scene.image[record + kSwitchStoredDelayOn] = 0xAA;
    scene.Change(3, [](ChannelRecord& ch) {
        ch.DelayOn = 1;
        ch.DelayTime = 2.0f;
        ch.EQBypass = 1;
        ch.CustomEQ[2].Bypass = 1;
        ch.LevelVal = 17.0f;  // beyond the level range: the amplifier gets 16
    });
    // Byte 2 belongs to the store conversion.
    EXPECT_EQ(Hex(scene.image.data() + record, 8), "10 01 AA 01 00 00 01 00");
    EXPECT_EQ(ValueHex(scene.image, InSetup(DelayPairOffset(3))), "00 02 00 00");

    // Switching off writes delay 0 and unity gain.
    scene.Change(3, [](ChannelRecord& ch) {
        ch.DelayOn = 0;
        ch.EQBypass = 0;
        ch.Trim = 12.0f;
        ch.EQBand[5].Gain = 6.0f;
    });
    EXPECT_EQ(Hex(scene.image.data() + record, 4), "10 00 AA 00");
    EXPECT_EQ(ValueHex(scene.image, InSetup(DelayPairOffset(3))), "00 00 00 00");
    EXPECT_EQ(ValueHex(scene.image, InSetup(OutputGainOffset(3))), "80 00 00 00");
    EXPECT_EQ(ValueHex(scene.image, InSetup(BandOffset(3, 5))), "18 00 00 00");
}

// A point bypassed (by a paste, say) plays no gain at once; its Q and frequency words keep what
// the point holds, for when it is switched on again.
TEST(DeviceImageUpdates, ABypassedPointHasNoGainButKeepsItsShape) {
    ParameterModel model = FourChannels();
    Ch(model, 0).CustomEQ[1].Gain = 5.0f;
    Scene scene(model);
    const std::size_t at = InSetup(CustomPointOffset(0, 1));
    EXPECT_EQ(ValueHex(scene.image, at + kPointGainPair), "14 00 00 00");

    EXPECT_EQ(scene.Change(0,
                           [](ChannelRecord& ch) {
                               EqPoint& p = ch.CustomEQ[1];
                               p.Bypass = 1;
                               p.Gain = -6.0f;
                               p.Q = 9.0f;
                           }),
              R(24, CustomPointOffset(0, 1)));
    EXPECT_EQ(ValueHex(scene.image, at + kPointGainPair), "00 00 00 00");
    EXPECT_EQ(ValueHex(scene.image, at + kPointQPair), "24 00 00 00");
    scene.Change(0, [](ChannelRecord& ch) { ch.CustomEQ[1].Bypass = 0; });
    EXPECT_EQ(ValueHex(scene.image, at + kPointGainPair), "E8 00 00 00");
}

TEST(DeviceImageUpdates, LeaveEveryControlWordAlone) {
    Scene scene(FourChannels());
    const std::vector<std::uint32_t> controls = ControlWords(scene.image);
    ParameterModel golden = GoldenTune();
    golden.CurrentSetupIndex = kSetup;
    for (const ImagePost& post : UpdateTuneChange(scene.image, scene.model, golden)) {
        if (post.What != ImagePost::Kind::Params) continue;
        EXPECT_GE(post.Range.Offset, InSetup(0));
        EXPECT_LE(post.Range.Offset + post.Range.Length, InSetup(kSetupImageSize));
    }
    EXPECT_EQ(ControlWords(scene.image), controls);
    UpdateTuneChange(scene.image, golden, scene.model);
    RebuildTuneImage(scene.image, golden, std::vector<int>{0, 1, 2, 3});
    EXPECT_EQ(ControlWords(scene.image), controls);
}

TEST(DeviceImageUpdates, NeverWriteOutsideTheImage) {
    ParameterModel six = GoldenTune();
    six.ChannelNum = 6;
    six.CurrentSetupIndex = kSetup;
    for (int c : {4, 5}) Ch(six, c).DelayOn = 1;
    ParameterModel changed = six;
    for (int c : {4, 5}) {
        Ch(changed, c).DelayTime = 3.0f;
        Ch(changed, c).LevelVal = 9.0f;
        Ch(changed, c).CustomEQ[0].Gain = 4.0f;
    }
    DeviceImage image = PatternImage();
    for (int s = 0; s < kSetupCount; ++s) RebuildSetupImage(image, six, s);
    UpdateTuneChange(image, six, six);  // the switch records follow the tune
    const DeviceImage before = image;
    EXPECT_TRUE(UpdateTuneChange(image, six, changed).Empty()) << "channels 5 and 6";
    EXPECT_TRUE(image == before);

    for (const int setup : {-1, 4, 7}) {
        ParameterModel bad = changed;
        bad.CurrentSetupIndex = setup;
        EXPECT_TRUE(UpdateTuneChange(image, six, bad).Empty()) << setup;
        EXPECT_TRUE(RebuildTuneImage(image, bad, std::vector<int>{0}).Empty()) << setup;
    }
    EXPECT_TRUE(image == before);
    EXPECT_FALSE(SetupImageOf(image, 4).has_value());
    EXPECT_FALSE(ReadChannelSwitches(image, 0, 4).has_value());
    EXPECT_FALSE(WriteChannelSwitches(image, -1, 0, ChannelSwitches{}));
    EXPECT_FALSE(ReadParamPair(image, kDeviceImageSize - 7).has_value());
}

// A tune that replaced the window's goes whole: every setup rebuilt, the current one posted, then
// the levels named that the image holds.
TEST(DeviceImageUpdates, AWholeTuneIsRebuiltAndItsSetupPosted) {
    ParameterModel model = GoldenTune();
    model.CurrentSetupIndex = kSetup;
    Ch(model, 1, 0).LevelVal = 7.0f;
    DeviceImage image = PatternImage();
    EXPECT_EQ(Describe(RebuildTuneImage(image, model, std::vector<int>{1, 3, 5})),
              R(kSetupImageSize, 0) + " L1=5 L3=13");
    DeviceImage expected = PatternImage();
    for (int s = 0; s < kSetupCount; ++s) RebuildSetupImage(expected, model, s);
    EXPECT_TRUE(image == expected);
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
    Ch(after, 2).LowPassOn = 1;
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
