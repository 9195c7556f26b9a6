/*
 * Checks the parameter model's fixed lists, its channel counting, and its setup, copy and
 * per-channel reset functions. The Same* helpers compare every field exactly, so "unchanged"
 * covers the whole record. Scribble and ScribbledModel move every field away from both its start
 * value and its reset value, with numbers that differ per channel, so any write shows, whether
 * missed or stray. ExpectStripReset and ExpectEqReset check the two halves of a reset separately,
 * because the channel resets touch one half and leave the other. Every mutating function also gets
 * out-of-range indices, which must leave the model identical.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/ParameterModel.h"

namespace vantrel {
namespace {

// ---- helpers: every field, so "unchanged" means unchanged ----

bool SamePoint(const EqPoint& a, const EqPoint& b) {
    // Exact float equality is meant: copies and resets move stored values and compute nothing, so
    // a moved value must match bit for bit.
    return a.Freq == b.Freq && a.Gain == b.Gain && a.Q == b.Q && a.Bypass == b.Bypass;
}

bool SameChannel(const ChannelRecord& a, const ChannelRecord& b) {
    // A field missing from this list is invisible to every "unchanged" check in the file.
    bool same = a.Mute == b.Mute && a.LevelLock == b.LevelLock && a.LevelVal == b.LevelVal &&
                a.HighPassOn == b.HighPassOn && a.HighPassLock == b.HighPassLock &&
                a.HighPassFreq == b.HighPassFreq && a.HighPassSlope == b.HighPassSlope &&
                a.LowPassOn == b.LowPassOn && a.LowPassLock == b.LowPassLock &&
                a.LowPassFreq == b.LowPassFreq && a.LowPassSlope == b.LowPassSlope &&
                a.DelayOn == b.DelayOn && a.DelayTime == b.DelayTime && a.Trim == b.Trim &&
                a.EQBypass == b.EQBypass;
    for (int i = 0; i < kCustomPointCount; ++i)
        same = same && SamePoint(a.CustomEQ[i], b.CustomEQ[i]);
    for (int i = 0; i < kEqBandCount; ++i) same = same && SamePoint(a.EQBand[i], b.EQBand[i]);
    return same;
}

bool SameSetup(const SetupRecord& a, const SetupRecord& b) {
    // Reserved is compared too, so a reset that zeroes it, as ResetSetup does, shows up.
    bool same = a.MasterMute == b.MasterMute && a.Reserved == b.Reserved &&
                a.GroupFlag == b.GroupFlag && a.GroupEQFlag == b.GroupEQFlag;
    for (int c = 0; c < kChannelCount; ++c)
        same = same && SameChannel(a.Channels[c], b.Channels[c]);
    return same;
}

bool SameModel(const ParameterModel& a, const ParameterModel& b) {
    // Besides the setups, the model-level fields are compared, so a function meant to touch one
    // setup cannot change the mode, the channel count or the marks unseen.
    bool same = a.CurrentSetupIndex == b.CurrentSetupIndex && a.ANS == b.ANS &&
                a.ChannelNum == b.ChannelNum && a.Mode == b.Mode && a.MarkIndex == b.MarkIndex;
    for (int s = 0; s < kSetupCount; ++s) same = same && SameSetup(a.Setups[s], b.Setups[s]);
    return same;
}

// Every field away from its start and reset values, distinct per channel (`seed`).
void Scribble(ChannelRecord& ch, int seed) {
    // ScribbledModel passes seed = 10 * setup + channel. For example, setup 2 channel 3 gets 23:
    // LevelVal 33, HighPassFreq 123, LowPassFreq 5023. No two channels hold the same values.
    const float f = static_cast<float>(seed);
    ch.Mute = 1;
    ch.LevelLock = 1;
    ch.LevelVal = 10 + f;
    ch.HighPassOn = 1;
    ch.HighPassLock = 1;
    ch.HighPassFreq = 100 + f;
    // Slopes 24 and 36 differ from both reset slopes, 6 and 48.
    ch.HighPassSlope = 24;
    ch.LowPassOn = 1;
    ch.LowPassLock = 1;
    ch.LowPassFreq = 5000 + f;
    ch.LowPassSlope = 36;
    ch.DelayOn = 1;
    ch.DelayTime = 2 + f;
    ch.Trim = 6 + f;
    for (int i = 0; i < kCustomPointCount; ++i) {
        // Points differ from each other by Freq (2000 + seed + i). Bypass 1 differs from the 0
        // that InitSetups writes, so tests can tell whether a reset keeps or clears it.
        ch.CustomEQ[i] = EqPoint{2000 + f + static_cast<float>(i), -3 - f, 5 + f, 1};
    }
    for (int i = 0; i < kEqBandCount; ++i) {
        // Band Freq 7 + seed + i stays below the lowest table frequency, 40, so any band Freq
        // written by a reset or a copy shows.
        ch.EQBand[i] = EqPoint{7 + f + static_cast<float>(i), -2 - f, 9 + f, 1};
    }
    ch.EQBypass = 1;
}

ParameterModel ScribbledModel() {
    // Mode, ChannelNum and CurrentSetupIndex keep their default values; each test sets the ones it
    // depends on.
    ParameterModel m;
    for (int s = 0; s < kSetupCount; ++s) {
        SetupRecord& setup = m.Setups[s];
        // These four differ from the reset values: 0, 0, 0x15 and 1, and in Mode 2 the group flags
        // 3 and 3.
        setup.MasterMute = 1;
        setup.Reserved = 7;
        setup.GroupFlag = 0x2A;
        setup.GroupEQFlag = 0x3E;
        for (int c = 0; c < kChannelCount; ++c) Scribble(setup.Channels[c], 10 * s + c);
    }
    // 0 differs from the 255 that InitSetups writes, so that write is seen.
    m.ANS = 0;
    return m;
}

// The strip part of a reset: everything but the EQ.
void ExpectStripReset(const ChannelRecord& ch, bool mode2, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(ch.Mute, 0);
    EXPECT_EQ(ch.LevelLock, 0);
    EXPECT_EQ(ch.LevelVal, 1.0f);
    EXPECT_EQ(ch.HighPassOn, 0);
    EXPECT_EQ(ch.HighPassLock, 0);
    EXPECT_EQ(ch.HighPassFreq, 50.0f);
    EXPECT_EQ(ch.HighPassSlope, 6);
    // Mode 2 resets the low pass to on at 302 Hz with slope 48; any other mode leaves it off at
    // 10000 Hz with slope 6.
    EXPECT_EQ(ch.LowPassOn, mode2 ? 1 : 0);
    EXPECT_EQ(ch.LowPassLock, 0);
    EXPECT_EQ(ch.LowPassFreq, mode2 ? 302.0f : 10000.0f);
    EXPECT_EQ(ch.LowPassSlope, mode2 ? 48 : 6);
    EXPECT_EQ(ch.DelayOn, 0);
    EXPECT_EQ(ch.DelayTime, 0.0f);
    EXPECT_EQ(ch.Trim, 0.0f);
}

// The EQ part of a reset; Bypass flags of points and bands are compared with `before`.
void ExpectEqReset(const ChannelRecord& ch, const ChannelRecord& before, bool mode2,
                   const std::string& what) {
    SCOPED_TRACE(what);
    // Resets keep each point's and each band's Bypass, so Bypass is checked against `before`; a
    // caller that wants 0 passes a copy with Bypass cleared.
    EXPECT_EQ(ch.EQBypass, 0);
    for (int i = 0; i < kCustomPointCount; ++i) {
        // Custom points go to 100 Hz in Mode 2 and to 1000 Hz otherwise, all with gain 0 and Q 3.
        EXPECT_EQ(ch.CustomEQ[i].Freq, mode2 ? 100.0f : 1000.0f) << "custom " << i;
        EXPECT_EQ(ch.CustomEQ[i].Gain, 0.0f) << "custom " << i;
        EXPECT_EQ(ch.CustomEQ[i].Q, 3.0f) << "custom " << i;
        EXPECT_EQ(ch.CustomEQ[i].Bypass, before.CustomEQ[i].Bypass) << "custom " << i;
    }
    for (int b = 0; b < kEqBandCount; ++b) {
        // Bands return to their own frequency from the table, not to a common value.
        EXPECT_EQ(ch.EQBand[b].Freq, static_cast<float>(EqBandFrequencies[b])) << "band " << b;
        EXPECT_EQ(ch.EQBand[b].Gain, 0.0f) << "band " << b;
        EXPECT_EQ(ch.EQBand[b].Q, 3.0f) << "band " << b;
        EXPECT_EQ(ch.EQBand[b].Bypass, before.EQBand[b].Bypass) << "band " << b;
    }
}

// Only the EQ half, used to show that a strip reset leaves it alone.
bool SameEq(const ChannelRecord& a, const ChannelRecord& b) {
    bool same = a.EQBypass == b.EQBypass;
    for (int i = 0; i < kCustomPointCount; ++i)
        same = same && SamePoint(a.CustomEQ[i], b.CustomEQ[i]);
    for (int i = 0; i < kEqBandCount; ++i) same = same && SamePoint(a.EQBand[i], b.EQBand[i]);
    return same;
}

// ---- lists and counts ----

TEST(ParameterModelTest, Lists) {
    // Spot checks across the list; index 20 is the highest one checked.
    EXPECT_STREQ(ChannelMarkList[0], "Not used");
    EXPECT_STREQ(ChannelMarkList[1], "FL Full");
    EXPECT_STREQ(ChannelMarkList[8], "FR Woofer");
    EXPECT_STREQ(ChannelMarkList[14], "RR Tweeter");
    EXPECT_STREQ(ChannelMarkList[20], "C Woofer");
    EXPECT_EQ(EqBandFrequencies[0], 40);
    EXPECT_EQ(EqBandFrequencies[14], 1000);
    EXPECT_EQ(EqBandFrequencies[26], 16000);
    // The band table must rise strictly across all kEqBandCount entries.
    for (int b = 1; b < kEqBandCount; ++b)
        EXPECT_LT(EqBandFrequencies[b - 1], EqBandFrequencies[b]);
}

TEST(ParameterModelTest, EffectiveAndImageChannelCount) {
    struct CountCase {
        // Each row holds a stored ChannelNum and the counts the two functions must give for it.
        int channelNum, effective, image;
    };
    // 1 counts as 2; other values out of {1, 2, 4, 6} round up to whole pairs and
    // stop at six, so no loop can leave the six channels.
    const CountCase cases[] = {{0, 2, 2}, {1, 2, 2}, {2, 2, 2}, {3, 4, 4},  {4, 4, 4},
                               {5, 6, 4}, {6, 6, 4}, {7, 6, 4}, {255, 6, 4}};
    for (const CountCase& c : cases) {
        ParameterModel m;
        // ChannelNum is one byte, so 255 is the largest value a model can hold.
        m.ChannelNum = static_cast<std::uint8_t>(c.channelNum);
        EXPECT_EQ(EffectiveChannelCount(m), c.effective) << c.channelNum;
        // ImageChannelCount stops at 4 in every row, even where the effective count is 6.
        EXPECT_EQ(ImageChannelCount(m), c.image) << c.channelNum;
    }
}

TEST(ParameterModelTest, PartnerChannel) {
    // Channels pair as 0-1, 2-3 and 4-5, each the other's partner.
    const int partners[kChannelCount] = {1, 0, 3, 2, 5, 4};
    for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(PartnerChannel(c), partners[c]) << c;
}

// ---- InitSetups and ResetSetup ----

TEST(ParameterModelTest, InitSetupsWritesAllSetupsAndChannels) {
    ParameterModel m = ScribbledModel();
    m.Mode = 2;  // start values do not depend on Mode
    m.ChannelNum = 2;
    // The model is scribbled first, so each value checked below proves a write and not a leftover
    // default.
    InitSetups(m);
    EXPECT_EQ(m.ANS, 255);
    for (int s = 0; s < kSetupCount; ++s) {
        const SetupRecord& setup = m.Setups[s];
        EXPECT_EQ(setup.MasterMute, 0);
        EXPECT_EQ(setup.Reserved, 0);
        // 0x15 sets bits 0, 2 and 4, one bit per pair, so no pair is linked; the channel reset
        // tests show a pair counts as linked only with both bits set. GroupEQFlag 1 sets the first
        // channel's bit only.
        EXPECT_EQ(setup.GroupFlag, 0x15);
        EXPECT_EQ(setup.GroupEQFlag, 1);
        for (int c = 0; c < kChannelCount; ++c) {
            const std::string what = "setup " + std::to_string(s) + " channel " + std::to_string(c);
            const ChannelRecord& ch = setup.Channels[c];
            ExpectStripReset(ch, false, what);
            // InitSetups clears every custom point's Bypass, so the expected copy has them at 0;
            // band Bypass is compared with itself and so accepts any value.
            ChannelRecord bypassCleared = ch;
            for (EqPoint& p : bypassCleared.CustomEQ) p.Bypass = 0;
            ExpectEqReset(ch, bypassCleared, false, what);  // custom point Bypass 0
        }
    }
}

TEST(ParameterModelTest, ResetSetupOnTwoChannelModelLeavesOtherChannelsAndBypass) {
    ParameterModel m = ScribbledModel();
    m.ChannelNum = 2;
    // A full copy taken before the call, for the checks of what changed and what did not.
    const ParameterModel before = m;
    ResetSetup(m, 1);

    EXPECT_EQ(m.ANS, before.ANS) << "the noise killer is not part of a setup";
    const SetupRecord& setup = m.Setups[1];
    EXPECT_EQ(setup.MasterMute, 0);
    EXPECT_EQ(setup.Reserved, 0);
    EXPECT_EQ(setup.GroupFlag, 0x15);
    EXPECT_EQ(setup.GroupEQFlag, 1);
    // ChannelNum 2 resets channels 0 and 1 only.
    for (int c = 0; c < 2; ++c) {
        ExpectStripReset(setup.Channels[c], false, "channel " + std::to_string(c));
        ExpectEqReset(setup.Channels[c], before.Setups[1].Channels[c], false,
                      "channel " + std::to_string(c));
        // Unlike InitSetups, ResetSetup keeps the scribbled Bypass 1.
        EXPECT_EQ(setup.Channels[c].CustomEQ[0].Bypass, 1);
    }
    for (int c = 2; c < kChannelCount; ++c) {
        EXPECT_TRUE(SameChannel(setup.Channels[c], before.Setups[1].Channels[c])) << c;
    }
    // Every setup other than index 1 stays exactly as it was.
    for (int s : {0, 2, 3}) EXPECT_TRUE(SameSetup(m.Setups[s], before.Setups[s])) << s;
}

TEST(ParameterModelTest, ResetSetupMode2) {
    ParameterModel m = ScribbledModel();
    m.Mode = 2;
    m.ChannelNum = 4;
    const ParameterModel before = m;
    ResetSetup(m, 3);

    const SetupRecord& setup = m.Setups[3];
    // Mode 2 resets both group flags to 3 (bits 0 and 1) instead of 0x15 and 1.
    EXPECT_EQ(setup.GroupFlag, 3);
    EXPECT_EQ(setup.GroupEQFlag, 3);
    for (int c = 0; c < 4; ++c) {
        ExpectStripReset(setup.Channels[c], true, "channel " + std::to_string(c));
        ExpectEqReset(setup.Channels[c], before.Setups[3].Channels[c], true,
                      "channel " + std::to_string(c));
    }
    for (int c = 4; c < kChannelCount; ++c) {
        EXPECT_TRUE(SameChannel(setup.Channels[c], before.Setups[3].Channels[c])) << c;
    }
}

TEST(ParameterModelTest, ResetSetupChannelCounts) {
    // The reset covers the same channels as EffectiveChannelCount: 1 counts as 2, and 200, out of
    // range, resets all six.
    const struct { int channelNum, resetChannels; } cases[] = {{1, 2}, {4, 4}, {6, 6}, {200, 6}};
    for (const auto& c : cases) {
        ParameterModel m = ScribbledModel();
        m.ChannelNum = static_cast<std::uint8_t>(c.channelNum);
        const ParameterModel before = m;
        ResetSetup(m, 0);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const bool unchanged =
                SameChannel(m.Setups[0].Channels[ch], before.Setups[0].Channels[ch]);
            // A channel changes exactly when its index is below the reset count; for example,
            // ChannelNum 4 leaves channels 4 and 5 as they were.
            EXPECT_EQ(unchanged, ch >= c.resetChannels)
                << "ChannelNum " << c.channelNum << " channel " << ch;
        }
    }
}

TEST(ParameterModelTest, ResetSetupIgnoresBadIndex) {
    // Index -1 and every index from kSetupCount (4) up are refused without writing.
    for (int s : {-1, 4, 1000}) {
        ParameterModel m = ScribbledModel();
        const ParameterModel before = m;
        ResetSetup(m, s);
        EXPECT_TRUE(SameModel(m, before)) << s;
    }
}

// ---- copy ----

TEST(ParameterModelTest, CopyChannelStripWithDelaySetsTargetAndPartnerLevel) {
    // Pasting channel 1 onto channel 3 (indices 0 -> 2) in setup 2.
    ParameterModel m = ScribbledModel();
    const ParameterModel before = m;
    // The arguments are the setup, the source channel, the target channel, and whether delay and
    // trim travel too. The strip fields and EQBypass go to the target. Its partner, channel 3,
    // gets only the level value and lock, and CustomEQ and EQBand stay as they were.
    CopyChannelStrip(m, 1, 0, 2, true);

    const ChannelRecord& src = before.Setups[1].Channels[0];
    const ChannelRecord& old2 = before.Setups[1].Channels[2];
    const ChannelRecord& old3 = before.Setups[1].Channels[3];
    ChannelRecord want2 = old2;
    want2.DelayOn = src.DelayOn;
    want2.DelayTime = src.DelayTime;
    want2.Trim = src.Trim;
    want2.LevelLock = src.LevelLock;
    want2.LevelVal = src.LevelVal;
    want2.HighPassFreq = src.HighPassFreq;
    want2.HighPassLock = src.HighPassLock;
    want2.HighPassOn = src.HighPassOn;
    want2.HighPassSlope = src.HighPassSlope;
    want2.LowPassFreq = src.LowPassFreq;
    want2.LowPassLock = src.LowPassLock;
    want2.LowPassOn = src.LowPassOn;
    want2.LowPassSlope = src.LowPassSlope;
    want2.Mute = src.Mute;
    want2.EQBypass = src.EQBypass;
    ChannelRecord want3 = old3;
    want3.LevelVal = src.LevelVal;
    want3.LevelLock = src.LevelLock;

    // Seeds 10 and 13 give LevelVal 20 and 23, so the partner's new level cannot pass by
    // coincidence.
    EXPECT_NE(old3.LevelVal, src.LevelVal) << "the partner write must show";
    EXPECT_TRUE(SameChannel(m.Setups[1].Channels[2], want2));
    EXPECT_TRUE(SameChannel(m.Setups[1].Channels[3], want3));
    // Putting the two channels back and comparing the whole model proves that no other field
    // moved.
    m.Setups[1].Channels[2] = old2;
    m.Setups[1].Channels[3] = old3;
    EXPECT_TRUE(SameModel(m, before)) << "nothing else changes";
}

TEST(ParameterModelTest, CopyChannelStripLevelLockReachesPartner) {
    // An InitSetups model, so the partner starts with LevelLock 0 and LevelVal 1, and both writes
    // are visible.
    ParameterModel m;
    InitSetups(m);
    m.Setups[0].Channels[0].LevelLock = 1;
    m.Setups[0].Channels[0].LevelVal = 12;
    CopyChannelStrip(m, 0, 0, 2, true);
    EXPECT_EQ(m.Setups[0].Channels[3].LevelLock, 1);
    EXPECT_EQ(m.Setups[0].Channels[3].LevelVal, 12.0f);
}

TEST(ParameterModelTest, CopyChannelStripWithoutDelay) {
    ParameterModel m = ScribbledModel();
    const ChannelRecord old = m.Setups[0].Channels[5];
    // Without delay, the target's DelayTime and Trim stay; channel 4, partner of target 5, still
    // gets the source's level.
    CopyChannelStrip(m, 0, 1, 5, false);
    const ChannelRecord& got = m.Setups[0].Channels[5];
    EXPECT_EQ(got.DelayTime, old.DelayTime);
    EXPECT_EQ(got.Trim, old.Trim);
    EXPECT_EQ(got.HighPassFreq, m.Setups[0].Channels[1].HighPassFreq);
    EXPECT_EQ(m.Setups[0].Channels[4].LevelVal, m.Setups[0].Channels[1].LevelVal);
}

TEST(ParameterModelTest, CopyChannelStripOntoOwnPartner) {
    // The pair link copies the first channel onto the second: the source is the target's partner.
    ParameterModel m = ScribbledModel();
    const ChannelRecord src = m.Setups[0].Channels[0];
    // Target 1's partner is source 0 itself, so the partner write puts the source's own level back
    // on it and the source ends unchanged.
    CopyChannelStrip(m, 0, 0, 1, false);
    EXPECT_TRUE(SameChannel(m.Setups[0].Channels[0], src));
    EXPECT_EQ(m.Setups[0].Channels[1].HighPassFreq, src.HighPassFreq);
    EXPECT_EQ(m.Setups[0].Channels[1].LevelVal, src.LevelVal);
}

TEST(ParameterModelTest, CopyChannelEqCopiesPointsAndBandGainsOnly) {
    ParameterModel m = ScribbledModel();
    // Clearing these on the source lets the copy's effect on the target's scribbled 1s show.
    m.Setups[2].Channels[4].CustomEQ[2].Bypass = 0;
    m.Setups[2].Channels[4].EQBypass = 0;
    const ParameterModel before = m;
    CopyChannelEq(m, 2, 4, 1);

    const ChannelRecord& src = before.Setups[2].Channels[4];
    ChannelRecord want = before.Setups[2].Channels[1];
    // Custom points are copied whole, Bypass included; bands take only their Gain, and EQBypass
    // comes from the source.
    want.CustomEQ = src.CustomEQ;
    for (int b = 0; b < kEqBandCount; ++b) want.EQBand[b].Gain = src.EQBand[b].Gain;
    want.EQBypass = 0;
    EXPECT_TRUE(SameChannel(m.Setups[2].Channels[1], want));
    EXPECT_EQ(m.Setups[2].Channels[1].CustomEQ[2].Bypass, 0);
    // Seeds 24 and 21 give different band frequencies, so an unwanted Freq copy would show.
    EXPECT_NE(m.Setups[2].Channels[1].EQBand[0].Freq, src.EQBand[0].Freq) << "band Freq stays";
    m.Setups[2].Channels[1] = before.Setups[2].Channels[1];
    EXPECT_TRUE(SameModel(m, before)) << "nothing else changes";
}

TEST(ParameterModelTest, CopyIgnoresBadIndices) {
    const struct {
        int s, c, t;
    } cases[] = {{-1, 0, 1}, {4, 0, 1}, {0, -1, 1}, {0, 6, 1}, {0, 0, -1}, {0, 0, 6}};
    for (const auto& c : cases) {
        ParameterModel m = ScribbledModel();
        const ParameterModel before = m;
        CopyChannelStrip(m, c.s, c.c, c.t, true);
        CopyChannelEq(m, c.s, c.c, c.t);
        EXPECT_TRUE(SameModel(m, before)) << c.s << ' ' << c.c << ' ' << c.t;
    }
}

// ---- channel reset ----

TEST(ParameterModelTest, ResetChannelStripUnlinkedSetsPartnerLevelOnly) {
    ParameterModel m = ScribbledModel();
    // The channel resets act on the setup at CurrentSetupIndex.
    m.CurrentSetupIndex = 1;
    m.Setups[1].GroupFlag = 0x15;  // pair 2 unlinked
    const ParameterModel before = m;
    ResetChannelStrip(m, 2);

    // The strip goes to its reset values and the EQ stays.
    ExpectStripReset(m.Setups[1].Channels[2], false, "channel 3");
    EXPECT_TRUE(SameEq(m.Setups[1].Channels[2], before.Setups[1].Channels[2])) << "EQ stays";
    // With the pair unlinked, the partner only gets the reset level 1.0; its LevelLock stays at
    // the scribbled 1.
    ChannelRecord want3 = before.Setups[1].Channels[3];
    want3.LevelVal = 1.0f;
    EXPECT_TRUE(SameChannel(m.Setups[1].Channels[3], want3));
    EXPECT_TRUE(SameSetup(m.Setups[0], before.Setups[0])) << "other setups stay";
}

TEST(ParameterModelTest, ResetChannelStripMode2LinkedResetsPair) {
    ParameterModel m = ScribbledModel();
    m.Mode = 2;
    m.CurrentSetupIndex = 0;
    m.Setups[0].GroupFlag = 0x1D;  // pair 2 linked (bits 2 and 3)
    const ParameterModel before = m;
    // With the pair linked, resetting channel 2 resets channel 3's strip too.
    ResetChannelStrip(m, 2);

    for (int c : {2, 3}) {
        const ChannelRecord& ch = m.Setups[0].Channels[c];
        ExpectStripReset(ch, true, "channel " + std::to_string(c + 1));
        EXPECT_EQ(ch.LowPassFreq, 302.0f);
        EXPECT_EQ(ch.LowPassSlope, 48);
        EXPECT_EQ(ch.LowPassOn, 1);
        EXPECT_TRUE(SameEq(ch, before.Setups[0].Channels[c])) << "EQ stays";
    }
    for (int c : {0, 1, 4, 5}) {
        EXPECT_TRUE(SameChannel(m.Setups[0].Channels[c], before.Setups[0].Channels[c])) << c;
    }
}

TEST(ParameterModelTest, ResetChannelStripHalfLinkedPairIsNotLinked) {
    ParameterModel m = ScribbledModel();
    // 0x29 sets bits 0, 3 and 5, so pair 2 has only one of its bits, which does not count as
    // linked.
    m.Setups[0].GroupFlag = 0x29;  // pair 2: only bit 3 set
    const ChannelRecord old2 = m.Setups[0].Channels[2];
    ResetChannelStrip(m, 3);
    EXPECT_EQ(m.Setups[0].Channels[2].HighPassFreq, old2.HighPassFreq);
    // Channel 2 still gets the partner level write, but not the strip reset.
    EXPECT_EQ(m.Setups[0].Channels[2].LevelVal, 1.0f);
}

TEST(ParameterModelTest, ResetChannelEqUnmutesAndKeepsBypass) {
    ParameterModel m = ScribbledModel();
    m.CurrentSetupIndex = 2;
    // With bit 2 alone set, channel 2 is reset without its partner.
    m.Setups[2].GroupEQFlag = 0x04;  // channel 3 only
    const ParameterModel before = m;
    ResetChannelEq(m, 2);

    const ChannelRecord& ch = m.Setups[2].Channels[2];
    // The EQ reset also clears Mute, scribbled to 1.
    EXPECT_EQ(ch.Mute, 0);
    ExpectEqReset(ch, before.Setups[2].Channels[2], false, "channel 3");
    // Bypass stays at its scribbled 1.
    EXPECT_EQ(ch.CustomEQ[3].Bypass, 1);
    EXPECT_EQ(ch.HighPassFreq, before.Setups[2].Channels[2].HighPassFreq) << "strip stays";
    EXPECT_EQ(ch.LevelVal, before.Setups[2].Channels[2].LevelVal) << "strip stays";
    EXPECT_TRUE(SameChannel(m.Setups[2].Channels[3], before.Setups[2].Channels[3]));
}

TEST(ParameterModelTest, ResetChannelEqLinkedPairMode2) {
    ParameterModel m = ScribbledModel();
    m.Mode = 2;
    m.Setups[0].GroupEQFlag = 0x0C;  // channels 3 and 4
    const ParameterModel before = m;
    // Resetting channel 3 resets its linked partner 2 as well, using the Mode 2 custom frequency
    // of 100 Hz.
    ResetChannelEq(m, 3);
    for (int c : {2, 3}) {
        EXPECT_EQ(m.Setups[0].Channels[c].Mute, 0) << c;
        ExpectEqReset(m.Setups[0].Channels[c], before.Setups[0].Channels[c], true,
                      "channel " + std::to_string(c + 1));
    }
    EXPECT_TRUE(SameChannel(m.Setups[0].Channels[1], before.Setups[0].Channels[1]));
}

TEST(ParameterModelTest, ChannelResetsIgnoreBadIndices) {
    // Each bad channel index is tried with a valid, a negative and a too-large setup index, and
    // none of them may change the model.
    for (int setupIndex : {0, -1, 4}) {
        for (int c : {-1, 6, 100}) {
            ParameterModel m = ScribbledModel();
            m.CurrentSetupIndex = setupIndex;
            const ParameterModel before = m;
            ResetChannelStrip(m, c);
            ResetChannelEq(m, c);
            EXPECT_TRUE(SameModel(m, before)) << setupIndex << ' ' << c;
        }
    }
    // A valid channel with CurrentSetupIndex 7, past the four setups, is refused too.
    ParameterModel m = ScribbledModel();
    m.CurrentSetupIndex = 7;
    const ParameterModel before = m;
    ResetChannelStrip(m, 0);
    ResetChannelEq(m, 0);
    EXPECT_TRUE(SameModel(m, before));
}

}  // namespace
}  // namespace vantrel
