// The pair strips and channel columns: which channels an edit reaches, what it shows and what
// it hands to the worker.
#include "support/EditorFixture.h"

#include "ui/controls/CProgressBar.h"
#include "core/model/Scales.h"
#include "support/Hex.h"

namespace vantrel {
namespace {

// Fixture for the strip and column editor. Each pair of channels takes two bits of GroupFlag, one
// per channel: both set means the pair is linked, and one set means unlinked with that channel
// selected. For example, 0x16 leaves pair 1 at 0b10, so channel 2 is selected.
class StripEditorTest : public test::EditorTest {
protected:
    // Reads the flag live from the current setup, so it reflects each click immediately.
    std::uint8_t GroupFlag() { return Model().CurrentSetup().GroupFlag; }
};

// Linking copies the selected channel's strip (high-pass, level, mute) onto its partner, but not
// its delay. Only the words the copy changed are posted.
TEST_F(StripEditorTest, LinkingCopiesTheSelectedChannelAndSendsTheCopy) {
    // Pair 1 unlinked with channel 2 selected; channel 2 carries a strip channel 1 lacks.
    Model().CurrentSetup().GroupFlag = 0x16;  // pair 1: channel 2; pairs 2, 3: first channel
    Ch(1).HighPassOn = 1;
    Ch(1).HighPassFreq = 2000.0f;
    Ch(1).LevelVal = 12.0f;
    Ch(1).Mute = 1;
    Ch(0).DelayOn = 1;
    Ch(0).DelayTime = 4.0f;
    Ch(1).DelayTime = 1.0f;
    Reshow();
    // Confirms that the display shows channel 2 as selected before the link, so the copy comes
    // from channel 2.
    ASSERT_EQ(K().GroupCtlBtn[1]->GetCheck(), 1);

    // The first group button toggles the link of pair 1.
    Click(K().GroupBtn[0]);
    EXPECT_EQ(GroupFlag() & 3, 3);
    EXPECT_EQ(Ch(0).HighPassFreq, 2000.0f);
    EXPECT_EQ(Ch(0).LevelVal, 12.0f);
    EXPECT_EQ(Ch(0).Mute, 1);
    EXPECT_EQ(Ch(0).DelayTime, 4.0f) << "the delay section is not part of the strip";
    EXPECT_EQ(K().GroupCtlBtn[0]->GetCheck(), 1);
    EXPECT_EQ(K().GroupCtlBtn[1]->GetCheck(), 1);
    // What the copy changed of channel 1: its gain (muted), its high-pass and its level.
    const std::size_t s = SetupImageOffset(0);
    EXPECT_EQ(sink.ParamOffsets(),
              (std::vector<std::size_t>{s + OutputGainOffset(0), s + HighPassOffset(0)}));
    EXPECT_EQ(sink.LevelPosts(), (std::vector<std::pair<int, int>>{{0, 12}}));
    EXPECT_EQ(Word(InSetup(OutputGainOffset(0))), 0u) << "muted";
    // Every parameter post must carry the bytes the sink's image holds at its offset, so what was
    // sent matches what the image records.
    for (const auto& p : sink.Params()) {
        EXPECT_EQ(p.bytes, std::vector<std::uint8_t>(sink.image.begin() + p.offset,
                                                     sink.image.begin() + p.offset + p.length));
    }

    // Unlinking selects the first channel and sends nothing.
    sink.posts.clear();
    // The second click on the same button unlinks the pair again.
    Click(K().GroupBtn[0]);
    EXPECT_EQ(GroupFlag() & 3, 1);
    EXPECT_EQ(K().GroupCtlBtn[0]->GetCheck(), 1);
    EXPECT_EQ(K().GroupCtlBtn[1]->GetCheck(), 0);
    EXPECT_TRUE(sink.posts.empty());
}

// Clicking the already selected channel keeps it checked and leaves the flag untouched.
TEST_F(StripEditorTest, ChannelSelectCannotDeselectAndUnlinks) {
    const ParameterModel before = Model();
    Click(K().GroupCtlBtn[0]);  // already selected
    EXPECT_EQ(K().GroupCtlBtn[0]->GetCheck(), 1);
    EXPECT_EQ(GroupFlag(), before.CurrentSetup().GroupFlag);

    Model().CurrentSetup().GroupFlag = 0x1F;  // pair 2 linked
    Reshow();
    // Channel 4 is the second channel of pair 2. Selecting it in a linked pair unlinks the pair
    // and leaves only bit 0x08 of that pair's 0x0C set.
    Click(K().GroupCtlBtn[3]);
    EXPECT_EQ(GroupFlag() & 0x0C, 0x08);
    EXPECT_EQ(K().GroupBtn[1]->GetCheck(), 0);
    EXPECT_EQ(K().GroupCtlBtn[2]->GetCheck(), 0);
    EXPECT_EQ(Model().CurrentSetup().GroupEQFlag, 0x08) << "the EQ page follows the pair edited";
    EXPECT_TRUE(sink.posts.empty());
}

// With one channel, neither the link button nor the second channel's button can split pair 1. The
// low section's switch for channel 1 is disabled.
TEST_F(StripEditorTest, OneChannelModelKeepsItsPairLinked) {
    Model().ChannelNum = 1;
    Reshow();
    Click(K().GroupBtn[0]);
    Click(K().GroupCtlBtn[1]);
    EXPECT_EQ(K().GroupBtn[0]->GetCheck(), 1);
    EXPECT_EQ(K().GroupCtlBtn[0]->GetCheck(), 1);
    EXPECT_EQ(K().GroupCtlBtn[1]->GetCheck(), 1);
    EXPECT_EQ(GroupFlag() & 3, 3);
    EXPECT_TRUE(K().LowONBtn[0]->IsDisabled());
}

// Level steps of pair 2 act on both of its channels, even unlinked, and clamp at 0 and 16.
TEST_F(StripEditorTest, LevelStepsMoveThePairAndAlwaysPostBothLevels) {
    struct Case {
        float start;
        bool plus;
        float want;
        const char* shown;
    };
    // The display shows the level as a share of 16 steps, so 9 gives 56.25 % and 7 gives 43.75 %.
    // Plus at 16 and minus at 0 leave the level where it is, yet both channels are still posted.
    const Case cases[] = {
        {8, true, 9, "56.25 %"}, {8, false, 7, "43.75 %"},
        {16, true, 16, "100.00 %"}, {0, false, 0, "0.00 %"},
    };
    for (const Case& c : cases) {
        Ch(2).LevelVal = c.start;
        Ch(3).LevelVal = c.start;
        Reshow();
        Click(c.plus ? K().LevelPlusBtn[1] : K().LevelReduceBtn[1]);
        EXPECT_EQ(Ch(2).LevelVal, c.want);
        EXPECT_EQ(Ch(3).LevelVal, c.want) << "unlinked, the level is still the pair's";
        EXPECT_EQ(K().LevelEdit[1]->Text(), c.shown);
        EXPECT_EQ(K().CHLevelBar[3]->GetLevel(), LevelBarPercent(c.want));
        // The plus button does not latch; it stays unchecked after the click.
        EXPECT_EQ(K().LevelPlusBtn[1]->GetCheck(), 0);
        const int w = static_cast<int>(c.want);
        EXPECT_EQ(sink.LevelPosts(), (std::vector<std::pair<int, int>>{{2, w}, {3, w}})) << c.start;
        // The new level is also written into the image at SwitchRecordOffset(0, 3) + kSwitchLevel.
        EXPECT_EQ(sink.image[SwitchRecordOffset(0, 3) + kSwitchLevel], w);
    }
}

// Typing 50 means 50 % of 16 steps, which is 8. Both channels of pair 1 take it, and both are
// posted.
TEST_F(StripEditorTest, TypedLevelAppliesOnlyANumberToAnUnlockedPair) {
    Type(K().LevelEdit[0], "50");
    EXPECT_EQ(Ch(0).LevelVal, 8.0f);
    EXPECT_EQ(Ch(1).LevelVal, 8.0f);
    EXPECT_EQ(K().LevelEdit[0]->Text(), "50.00 %");
    EXPECT_EQ(sink.LevelPosts(), (std::vector<std::pair<int, int>>{{0, 8}, {1, 8}}));

    // Garbage and an empty box change nothing and show the level again.
    for (const char* text : {"abc", "", "-"}) {
        sink.posts.clear();
        Type(K().LevelEdit[0], text);
        EXPECT_EQ(Ch(0).LevelVal, 8.0f) << text;
        EXPECT_EQ(K().LevelEdit[0]->Text(), "50.00 %") << text;
        EXPECT_TRUE(sink.posts.empty()) << text;
    }

    // Locked: plus, minus and typing do nothing; nothing is sent for the lock itself.
    sink.posts.clear();
    // The lock is set on both channels of the pair and is not posted.
    Click(K().LevelLockBtn[0]);
    EXPECT_EQ(Ch(0).LevelLock, 1);
    EXPECT_EQ(Ch(1).LevelLock, 1);
    EXPECT_TRUE(K().LevelPlusBtn[0]->IsDisabled());
    EXPECT_TRUE(K().LevelEdit[0]->IsReadOnly());
    Click(K().LevelPlusBtn[0]);
    Type(K().LevelEdit[0], "100");
    // The reduce command goes straight to OnControlMessage, so the handler itself must ignore it
    // while the pair is locked.
    window->OnControlMessage({WM_COMMAND, K().LevelReduceBtn[0]->Id(), 0, 0, {}});
    EXPECT_EQ(Ch(0).LevelVal, 8.0f);
    EXPECT_EQ(K().LevelEdit[0]->Text(), "50.00 %");
    EXPECT_TRUE(sink.posts.empty());
}

// Channel 2's section is off, so its trim of 6 is ignored and its unmuted gain word stays at
// unity.
TEST_F(StripEditorTest, MutesFollowEachOtherAndSendTheGatedGain) {
    Ch(1).DelayOn = 0;
    Ch(1).Trim = 6.0f;  // gated: the trim does not count while the section is off
    Reshow();
    // Muting every channel one way or another sets the master mute.
    Click(K().LevelMuteBtn[0]);  // channel 1 (pair unlinked)
    EXPECT_EQ(Ch(0).Mute, 1);
    EXPECT_EQ(Ch(1).Mute, 0);
    EXPECT_EQ(K().EQMuteBtn[0]->GetCheck(), 1);
    Click(K().EQMuteBtn[1]);
    Click(K().EQMuteBtn[2]);
    EXPECT_EQ(Model().CurrentSetup().MasterMute, 0);
    EXPECT_EQ(K().MuteBtn->GetCheck(), 0);
    // The last one also master-mutes the setup: every channel's crossover enable pairs go too.
    const std::vector<std::size_t> firstThree = sink.ParamOffsets();
    sink.posts.clear();
    Click(K().EQMuteBtn[3]);
    EXPECT_EQ(Model().CurrentSetup().MasterMute, 1);
    EXPECT_EQ(K().MuteBtn->GetCheck(), 1);
    // Each of the first three mutes posted only its own channel's gain word.
    EXPECT_EQ(firstThree, (std::vector<std::size_t>{InSetup(OutputGainOffset(0)),
                                                    InSetup(OutputGainOffset(1)),
                                                    InSetup(OutputGainOffset(2))}));
    std::vector<std::size_t> masterMuted;
    for (int c = 0; c < 4; ++c) {
        // When the setup is master-muted, channel 4's gain goes out first, followed by the
        // high-pass and low-pass words of every channel in channel order.
        if (c == 3) masterMuted.push_back(InSetup(OutputGainOffset(3)));
        masterMuted.push_back(InSetup(HighPassOffset(c)));
        masterMuted.push_back(InSetup(LowPassOffset(c)));
    }
    EXPECT_EQ(sink.ParamOffsets(), masterMuted);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Word(InSetup(OutputGainOffset(c))), 0u) << c;

    // Unmuting one clears it.
    Click(K().EQMuteBtn[1]);
    EXPECT_EQ(Model().CurrentSetup().MasterMute, 0);
    EXPECT_EQ(K().MuteBtn->GetCheck(), 0);
    // 0x80000000 is the unity word. The trim does not count because channel 2's section is off.
    EXPECT_EQ(Word(InSetup(OutputGainOffset(1))), 0x80000000u) << "unity: the section is off";

    // The master mute mutes and unmutes every channel, with the gain and enable pairs the rebuild
    // would write.
    Click(K().MuteBtn);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Ch(c).Mute, 1) << c;
    EXPECT_EQ(K().LevelMuteBtn[1]->GetCheck(), 1);
    sink.posts.clear();
    Click(K().MuteBtn);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Ch(c).Mute, 0) << c;
    EXPECT_EQ(K().EQMuteBtn[2]->GetCheck(), 0);
    std::vector<std::size_t> unmuted;
    for (int c = 0; c < 4; ++c) {
        for (std::size_t at : {OutputGainOffset(c), HighPassOffset(c), LowPassOffset(c)}) {
            unmuted.push_back(InSetup(at));
        }
    }
    EXPECT_EQ(sink.ParamOffsets(), unmuted);
    EXPECT_EQ(Word(InSetup(OutputGainOffset(1))), 0x80000000u);
}

// Marks change the model and the changed flag at once. The worker's assignment block only takes
// them when Store is clicked.
TEST_F(StripEditorTest, ChannelMarksGoWithTheStoreAndAlwaysMarkAChange) {
    EXPECT_FALSE(window->MarksChanged());
    sink.online = false;
    K().ChCBox[2]->SetMark(7);
    // A list selection arrives as UM_LIST_SELECTED, with the list's id in both id fields.
    window->OnControlMessage({UM_LIST_SELECTED, K().ChCBox[2]->Id(), K().ChCBox[2]->Id(), 0, {}});
    EXPECT_EQ(Model().MarkIndex[2], 7);
    EXPECT_EQ(sink.assign[2], 0) << "the worker's block waits for the store";
    EXPECT_TRUE(window->MarksChanged());

    sink.online = true;
    Model().ChannelNum = 1;
    Reshow();
    K().ChCBox[1]->SetMark(5);
    window->OnControlMessage({UM_LIST_SELECTED, K().ChCBox[1]->Id(), K().ChCBox[1]->Id(), 0, {}});
    // A one-channel model copies a mark chosen in the second list into the first list, and into
    // MarkIndex[0].
    EXPECT_EQ(K().ChCBox[0]->Mark(), 5) << "a one-channel model mirrors its two lists";
    EXPECT_EQ(Model().MarkIndex[0], 5);
    EXPECT_EQ(sink.assign[0], 0);
    Click(K().StoreBtn);
    EXPECT_EQ(sink.assign[0], 5);
    EXPECT_EQ(sink.assign[1], 5);
}

// Offline, edits change the model and the display, but nothing is posted and the image stays byte
// for byte the same. The level goes from 1 to 2 steps, which shows as 12.50 %.
TEST_F(StripEditorTest, OfflineEditsChangeTheModelAndDisplayOnly) {
    sink.online = false;
    const DeviceImage image = sink.image;
    Click(K().LevelPlusBtn[0]);
    Click(K().LevelMuteBtn[0]);
    Click(K().GroupBtn[0]);
    EXPECT_EQ(Ch(0).LevelVal, 2.0f);
    // Channel 1 was muted before the link, so the copy made by linking carries the mute to channel
    // 2.
    EXPECT_EQ(Ch(1).Mute, 1) << "linked after the mute: the copy carries it";
    EXPECT_EQ(K().LevelEdit[0]->Text(), "12.50 %");
    EXPECT_TRUE(sink.posts.empty());
    EXPECT_EQ(sink.image, image);
}

}  // namespace
}  // namespace vantrel
