// The delay block: the section switch gates delay and trim, the knobs and boxes land on their
// grids, and a one-channel model moves its first two channels together.
#include "support/EditorFixture.h"

#include "ui/controls/CLedCtl.h"

namespace vantrel {
namespace {

// Fixture over the shared editor test base. The two helpers read a channel's delay word and output
// gain word back from the setup image, so tests can check what was written as well as what is
// shown.
class DelayEditorTest : public test::EditorTest {
protected:
    std::uint32_t DelayWord(int c) { return Word(InSetup(DelayPairOffset(c))); }
    std::uint32_t GainWord(int c) { return Word(InSetup(OutputGainOffset(c))); }
};

// Each case types into one box of channel 1 and checks all three boxes. The expected texts fit 34
// cm per millisecond on a 0.02 ms grid: 700 cm is capped at 680.0 cm, which is 20.00 ms; 10.01 ms
// lands on 10.02 ms, 340.7 cm; 100 cm gives 2.94 ms, while the distance box keeps 100.0 cm. Trim
// is shown negated and held between 0 and -30 dB, so 3 becomes 0.0 and -45 becomes -30.0.
// Unreadable or empty text changes nothing.
TEST_F(DelayEditorTest, TypedValuesLandOnTheirGridsAndLimits) {
    Ch(1).DelayOn = 1;
    Reshow();
    struct Case {
        int box;  // 0 time, 1 distance, 2 trim
        const char* typed;
        const char* time;
        const char* distance;
        const char* trim;
    };
    const Case cases[] = {
        {1, "700", "20.00 ms", "680.0 cm", "0.0 dB"},
        {0, "25", "20.00 ms", "680.0 cm", "0.0 dB"},
        {0, "10.01", "10.02 ms", "340.7 cm", "0.0 dB"},
        {1, "100", "2.94 ms", "100.0 cm", "0.0 dB"},
        {2, "3", "2.94 ms", "100.0 cm", "0.0 dB"},
        {2, "-6.04", "2.94 ms", "100.0 cm", "-6.0 dB"},
        {2, "-45", "2.94 ms", "100.0 cm", "-30.0 dB"},
        {0, "nonsense", "2.94 ms", "100.0 cm", "-30.0 dB"},
        {2, "", "2.94 ms", "100.0 cm", "-30.0 dB"},
    };
    for (const Case& c : cases) {
        CTpEdit* boxes[] = {K().DlyTimeEdt[1], K().DlyDisEdt[1], K().TrimEdt[1]};
        Type(boxes[c.box], c.typed);
        EXPECT_EQ(K().DlyTimeEdt[1]->Text(), c.time) << c.typed;
        EXPECT_EQ(K().DlyDisEdt[1]->Text(), c.distance) << c.typed;
        EXPECT_EQ(K().TrimEdt[1]->Text(), c.trim) << c.typed;
        // The overview, the knobs and the amplifier agree with the boxes.
        EXPECT_EQ(K().ChDLYStc[1]->Text() + " ms", c.time) << c.typed;
        EXPECT_FLOAT_EQ(K().TimeDlyKnob[1]->Value(), Ch(1).DelayTime) << c.typed;
        EXPECT_FLOAT_EQ(K().TimeAtnKnob[1]->Value(), Ch(1).Trim) << c.typed;
        // The delay word is the stored time in milliseconds times 65536, truncated: 2.94 ms gives
        // 192675.
        EXPECT_EQ(DelayWord(1), static_cast<std::uint32_t>(Ch(1).DelayTime * 65536.0)) << c.typed;
    }
    // Trim is held as a positive attenuation, so the final -30 dB case leaves 30 in the model, and
    // the gain word is built from TrimFactor(30).
    EXPECT_EQ(GainWord(1), EncodeValueWord(TrimFactor(30.0f) * kUnitScale)) << "-30 dB";
}

// Channel 2 starts with its section off. Turning the knob and typing a trim change only the model,
// the overview shows dashes and nothing is posted. A typed -12 is kept as 12.
TEST_F(DelayEditorTest, NothingIsSentWhileTheSectionIsOffAndSwitchingSendsBoth) {
    Ch(2).Trim = 6.0f;
    Reshow();
    Turn(K().TimeDlyKnob[2], 2.5f);
    const float delay = Ch(2).DelayTime;
    EXPECT_EQ(delay, 2.5f);
    Type(K().TrimEdt[2], "-12");
    EXPECT_EQ(Ch(2).Trim, 12.0f);
    EXPECT_EQ(K().ChDLYStc[2]->Text(), "-");
    EXPECT_EQ(K().ChTRIMStc[2]->Text(), "-");
    EXPECT_TRUE(sink.posts.empty());

    // Switching on posts the whole delay area and then channel 2's gain, in that order. It also
    // sets the delay-on byte of channel 2's switch record in setup 0.
    Click(K().TimeONBtn[2]);
    EXPECT_EQ(Ch(2).DelayOn, 1);
    EXPECT_TRUE(K().TimeLedStc[2]->IsLedOn());
    EXPECT_EQ(K().ChTRIMStc[2]->Text(), "-12.0");
    EXPECT_EQ(sink.ParamOffsets(), (std::vector<std::size_t>{InSetup(kDelayAreaOffset),
                                                        InSetup(OutputGainOffset(2))}));
    EXPECT_EQ(DelayWord(2), static_cast<std::uint32_t>(delay * 65536.0));
    EXPECT_EQ(GainWord(2), EncodeValueWord(TrimFactor(12.0f) * kUnitScale)) << "-12 dB";
    EXPECT_EQ(sink.image[SwitchRecordOffset(0, 2) + kSwitchDelayOn], 1);

    // Off again: no delay, unity gain; a muted channel stays silent either way.
    Ch(2).Mute = 1;
    // With the channel muted, switching off zeroes both words.
    Click(K().TimeONBtn[2]);
    EXPECT_EQ(DelayWord(2), 0u);
    EXPECT_EQ(GainWord(2), 0u);
    Ch(2).Mute = 0;
    // Mute cleared, then on and off again: the off gain word for a playing channel is 0x80000000,
    // where a muted one gets 0.
    Click(K().TimeONBtn[2]);
    Click(K().TimeONBtn[2]);
    EXPECT_EQ(GainWord(2), 0x80000000u);
    EXPECT_EQ(K().ChDLYStc[2]->Text(), "-");
}

// A drag to 3.515 ms snaps to 3.52 ms, which shows 119.7 cm, and channel 1's time stays 0. The
// trim knob at 2.96 lands on 3.0. Only the delay area and channel 0's gain are posted, and channel
// 1's delay word stays 0 even though the post starts at the delay area.
TEST_F(DelayEditorTest, KnobsSendOnlyTheirChannelOnTheGrid) {
    Ch(0).DelayOn = 1;
    Ch(1).DelayOn = 1;
    Reshow();
    Turn(K().TimeDlyKnob[0], 3.515f);  // a drag lands between steps
    EXPECT_FLOAT_EQ(Ch(0).DelayTime, 3.52f);
    EXPECT_EQ(Ch(1).DelayTime, 0.0f);
    EXPECT_EQ(K().DlyDisEdt[0]->Text(), "119.7 cm");
    Turn(K().TimeAtnKnob[0], 2.96f);
    EXPECT_FLOAT_EQ(Ch(0).Trim, 3.0f);
    EXPECT_EQ(K().TrimEdt[0]->Text(), "-3.0 dB");
    EXPECT_EQ(sink.ParamOffsets(), (std::vector<std::size_t>{InSetup(kDelayAreaOffset),
                                                        InSetup(OutputGainOffset(0))}));
    EXPECT_EQ(DelayWord(1), 0u);
}

// With one channel, the first two columns act as one pair. Switching column 1 on switches column 0
// too and posts both gains, each carrying its 6 dB trim.
TEST_F(DelayEditorTest, OneChannelModelMirrorsTheFirstTwoChannels) {
    Model().ChannelNum = 1;
    for (int c : {0, 1}) Ch(c).Trim = 6.0f;  // heard once the section is on
    Reshow();
    Click(K().TimeONBtn[1]);
    EXPECT_EQ(Ch(0).DelayOn, 1);
    EXPECT_EQ(K().TimeONBtn[0]->GetCheck(), 1);
    EXPECT_EQ(sink.ParamOffsets(), (std::vector<std::size_t>{InSetup(OutputGainOffset(0)),
                                                        InSetup(OutputGainOffset(1))}));

    sink.posts.clear();
    // An edit in column 0 and a knob turn in column 1 each reach both columns: 68 cm is 2.00 ms,
    // whose word is 2 × 65536 = 0x20000.
    Type(K().DlyDisEdt[0], "68");
    Turn(K().TimeAtnKnob[1], 10.0f);
    for (int c : {0, 1}) {
        EXPECT_FLOAT_EQ(Ch(c).DelayTime, 2.0f) << c;
        EXPECT_FLOAT_EQ(Ch(c).Trim, 10.0f) << c;
        EXPECT_EQ(K().DlyTimeEdt[static_cast<std::size_t>(c)]->Text(), "2.00 ms") << c;
        EXPECT_FLOAT_EQ(K().TimeAtnKnob[static_cast<std::size_t>(c)]->Value(), 10.0f) << c;
        EXPECT_EQ(DelayWord(c), 0x20000u) << c;
    }
    // The delay pairs once, the two gains.
    EXPECT_EQ(sink.Params().size(), 3u);
    EXPECT_EQ(Ch(2).DelayTime, 0.0f) << "the other columns are their own";
}

}  // namespace
}  // namespace vantrel
