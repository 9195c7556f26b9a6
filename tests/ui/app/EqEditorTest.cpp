/*
 * Drives the EQ page through its skin controls and checks three things after each edit: the model
 * of every channel named in the setup's EQ selection, what the page shows, and which ranges of the
 * setup image reach the amplifier. ShowEq sets the selection, shows the page and takes a snapshot
 * of the image, so each test must call it before editing. Ranges lists the posts in the order they
 * were sent. ExpectAmplifierInStep replays those posts onto the snapshot and compares the result
 * with a full rebuild from the model. Tests cover graphic bands, custom points, curve dragging,
 * channel selection and pair linking, and offline editing.
 */
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/controls/CFaderCtrl.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CKnob.h"
#include "ui/controls/CLedCtl.h"
#include "ui/controls/CTpEdit.h"
#include "ui/controls/CTpStatic.h"
#include "ui/curves/CSpectrumCtl.h"
#include "core/model/Scales.h"
#include "ui/window/SkinLayout.h"
#include "support/EditorFixture.h"

namespace vantrel {
namespace {

// Turns an int channel or control index into a size_t, so loop counters can index the control
// arrays.
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Each test starts from the EditorTest fixture and edits channels 0 to 3 of the current setup,
// which the bits of GroupEQFlag select (0x01 is channel 0, 0x04 is channel 2).
class EqEditorTest : public test::EditorTest {
protected:
    // Shows the EQ page with `flag` as the EQ selection of the current setup and remembers the
    // image the amplifier holds from then on.
    void ShowEq(std::uint8_t flag) {
        // The selection is written to the model before the page is shown, so the page's first
        // refresh reads it.
        Model().CurrentSetup().GroupEQFlag = flag;
        window->ShowEqPage();
        Reshow();
        // The snapshot comes after showing, so whatever showing did to the image is part of the
        // starting state that later posts are replayed onto.
        before = sink.image;
    }

    // Returns a reference into the model, so assignments made before ShowEq become part of the
    // state the page shows.
    EqPoint& Point(int c, int j) { return Ch(c).CustomEQ[At(j)]; }

    // Keeps the order and any duplicates of the posts, so comparing with an expected vector also
    // checks that targets are sent in channel order and that each is sent only once.
    std::vector<ImageRange> Ranges() const {
        std::vector<ImageRange> ranges;
        for (const auto& post : sink.Params()) ranges.push_back({post.offset, post.length});
        return ranges;
    }
    // Covers the whole record of custom point j of channel c, as an offset into the full image.
    static ImageRange PointRange(int c, int j) {
        return {InSetup(CustomPointOffset(c, j)), kCustomPointSize};
    }

    // Every word the edits changed has reached the amplifier with its newest value: the bytes
    // posted, applied in order to what the amplifier held, give the setup image a full rebuild
    // makes from the model.
    void ExpectAmplifierInStep() const {
        // Posts are copied onto the snapshot in sending order, so when the same bytes are posted
        // twice the later post wins.
        DeviceImage amplifier = before;
        for (const auto& post : sink.Params()) {
            std::copy(post.bytes.begin(), post.bytes.end(),
                      amplifier.begin() + static_cast<std::ptrdiff_t>(post.offset));
        }
        DeviceImage expected = before;
        // The rebuild works on a copy of the snapshot, so bytes outside setup 0 match by
        // construction; the loop then compares only setup 0's span, which ends where setup 1
        // begins.
        RebuildSetupImage(expected, window->Model(), 0);
        for (std::size_t i = SetupImageOffset(0); i < SetupImageOffset(1); ++i) {
            // Stops at the first differing byte and reports its offset from the start of the
            // setup.
            ASSERT_EQ(amplifier[i], expected[i])
                << "setup image offset " << i - SetupImageOffset(0);
        }
    }

    static QString Text(const std::string& text) { return QString::fromStdString(text); }

    // Holds the image as ShowEq left it; it stays all zeros until ShowEq runs.
    DeviceImage before{};
};

// --- Graphic bands -------------------------------------------------------------------------------

TEST_F(EqEditorTest, BandFaderSetsEveryTargetChannelAndPostsEach) {
    // 0x03 selects channels 0 and 1, so the move writes both; channel 2 stays at its default gain
    // of 0.
    ShowEq(0x03);
    Turn(K().EQBandFader[5], -4.5f);

    EXPECT_FLOAT_EQ(Ch(0).EQBand[5].Gain, -4.5f);
    EXPECT_FLOAT_EQ(Ch(1).EQBand[5].Gain, -4.5f);
    EXPECT_FLOAT_EQ(Ch(2).EQBand[5].Gain, 0.0f);
    // Moving the fader also selects its band, so the frequency and gain boxes then show band 5.
    EXPECT_EQ(window->Refresh().SelectedBand(), 5);
    EXPECT_EQ(K().EQBandFreqEdt->Text(), Text(BandFreqPressedText(5)));
    EXPECT_EQ(K().EQBandGainEdt->Text(), "-4.5 dB");
    const std::vector<ImageRange> expected{{InSetup(BandOffset(0, 5)), kBandRecordSize},
                                           {InSetup(BandOffset(1, 5)), kBandRecordSize}};
    EXPECT_EQ(Ranges(), expected);
    ExpectAmplifierInStep();
}

// A press and release at the same point select the band without moving the fader.
TEST_F(EqEditorTest, PressingABandFaderSelectsItAndPostsNothing) {
    ShowEq(0x01);
    CFaderCtrl* fader = K().EQBandFader[10];
    QTest::mousePress(fader, Qt::LeftButton, {}, fader->rect().center());
    QTest::mouseRelease(fader, Qt::LeftButton, {}, fader->rect().center());

    EXPECT_EQ(window->Refresh().SelectedBand(), 10);
    EXPECT_EQ(K().EQBandFreqEdt->Text(), QString::number(EqBandFrequencies[10]) + " Hz");
    EXPECT_EQ(K().EQBandGainEdt->Text(), "0.0 dB");
    // Selecting a band only changes what the page shows.
    EXPECT_TRUE(sink.posts.empty());
}

// The page shows channel 2; pressing its fader gives channel 1 the same gain, which must reach the
// amplifier even though the fader never moves.
TEST_F(EqEditorTest, PressingABandFaderPostsTheGainItSpreadsToTheOtherTargets) {
    Ch(0).EQBand[3].Gain = 2.0f;
    Ch(1).EQBand[3].Gain = -6.0f;
    ShowEq(0x03);
    // The fader shows channel 1's -6 dB, not channel 0's 2 dB.
    ASSERT_FLOAT_EQ(K().EQBandFader[3]->Value(), -6.0f);

    // The pressed message is sent directly rather than with a mouse press, so the fader value
    // cannot change; only channel 0 actually differs, so only its band is posted.
    window->OnControlMessage(
        {UM_FADER_PRESSED, K().EQBandFader[3]->Id(), K().EQBandFader[3]->Id(), 0, {}});

    EXPECT_FLOAT_EQ(Ch(0).EQBand[3].Gain, -6.0f);
    const std::vector<ImageRange> expected{{InSetup(BandOffset(0, 3)), kBandRecordSize}};
    EXPECT_EQ(Ranges(), expected);
    ExpectAmplifierInStep();
}

TEST_F(EqEditorTest, ResetFlattensTheGraphicBandsOnlyAndPostsThemPerTarget) {
    // Band 7 is moved away from every default, point 2 gets values of its own and bypass is off,
    // so the test can show that reset touches only the bands.
    for (int c : {0, 1}) {
        Ch(c).EQBand[7].Gain = 5.0f;
        Ch(c).EQBand[7].Q = 8.0f;
        Ch(c).EQBand[7].Freq = 123.0f;
        Point(c, 2) = {250.0f, -3.5f, 6.0f, 0};
        Ch(c).EQBypass = 0;
    }
    ShowEq(0x03);
    Click(K().EQResetBtn);

    for (int c : {0, 1}) {
        EXPECT_FLOAT_EQ(Ch(c).EQBand[7].Gain, 0.0f);
        // Reset brings Q back to 3.0 and the frequency back to the band's nominal value from
        // EqBandFrequencies.
        EXPECT_FLOAT_EQ(Ch(c).EQBand[7].Q, 3.0f);
        EXPECT_FLOAT_EQ(Ch(c).EQBand[7].Freq, static_cast<float>(EqBandFrequencies[7]));
        EXPECT_FLOAT_EQ(Point(c, 2).Freq, 250.0f);
        EXPECT_FLOAT_EQ(Point(c, 2).Gain, -3.5f);
        EXPECT_FLOAT_EQ(Point(c, 2).Q, 6.0f);
    }
    // The reset button acts once and does not stay checked.
    EXPECT_EQ(K().EQResetBtn->GetCheck(), 0);
    EXPECT_FLOAT_EQ(K().EQBandFader[7]->Value(), 0.0f);
    // The one band that changed, of each target.
    const std::vector<ImageRange> expected{{InSetup(BandOffset(0, 7)), kBandRecordSize},
                                           {InSetup(BandOffset(1, 7)), kBandRecordSize}};
    EXPECT_EQ(Ranges(), expected);
    ExpectAmplifierInStep();
}

// The main page's bypass button and the EQ page's act on the same flag and keep each other and
// the overview labels in step.
TEST_F(EqEditorTest, EqBypassFromEitherPageZeroesAndRestoresTheBandsOfEveryTarget) {
    // A nonzero gain makes the bypass visible: the posted band word reads zero while bypassed.
    for (int c : {2, 3}) Ch(c).EQBand[0].Gain = 4.0f;
    ShowEq(0x0C);
    window->ShowMainPage();
    // Clearing here means only posts from the bypass clicks are counted; the posts are not cleared
    // again before the second click.
    sink.posts.clear();

    Click(K().BypassBtn);
    for (int c : {2, 3}) {
        EXPECT_EQ(Ch(c).EQBypass, 1);
        EXPECT_EQ(K().ChEQStc[At(c)]->Text(), "OFF");
        EXPECT_EQ(Word(InSetup(BandOffset(c, 0))), 0u);
        EXPECT_EQ(ReadChannelSwitches(sink.image, 0, c)->EQBypass, 1);
    }
    // Channel 0 is outside 0x0C, so its label stays ON.
    EXPECT_EQ(K().ChEQStc[0]->Text(), "ON");
    EXPECT_EQ(K().EQBypassBtn->GetCheck(), 1);
    // Bypass posts each target's whole graphic EQ block, not single bands.
    const std::vector<ImageRange> expected{{InSetup(ChannelEqOffset(2)), kGraphicEqSize},
                                           {InSetup(ChannelEqOffset(3)), kGraphicEqSize}};
    EXPECT_EQ(Ranges(), expected);
    ExpectAmplifierInStep();

    window->ShowEqPage();
    Click(K().EQBypassBtn);
    for (int c : {2, 3}) {
        EXPECT_EQ(Ch(c).EQBypass, 0);
        EXPECT_EQ(K().ChEQStc[At(c)]->Text(), "ON");
    }
    EXPECT_EQ(K().BypassBtn->GetCheck(), 0);
    // Two posts from the first click plus two from the restore, since the list was not cleared
    // between them.
    EXPECT_EQ(sink.Params().size(), 4u);
    ExpectAmplifierInStep();
}

// --- Custom points -------------------------------------------------------------------------------

TEST_F(EqEditorTest, PointFaderAndKnobsSetEveryTargetAndPostTheirWords) {
    // One case per control: the value it is turned to, the EqPoint field it drives as a member
    // pointer, the value the model must take, the box that mirrors it and its text, and the posted
    // span within the point.
    struct Case {
        const char* name;
        CValueCtrl* control;
        float turnTo;
        float EqPoint::*field;
        float expected;
        CTpEdit* box;
        const char* text;
        std::size_t postOffset;  // within the point
        std::size_t postLength;
    };
    const SkinControls& k = K();
    const Case cases[] = {
        {"gain fader", k.CustmEQFader[1], -7.5f, &EqPoint::Gain, -7.5f, k.CustmEQGainEdt[1],
         "-7.5 dB", 0, kCustomPointSize},
        {"Q knob", k.CEQQKnob[1], 4.2f, &EqPoint::Q, 4.2f, k.CustmEQQEdt[1], "4.2", 0,
         kCustomPointSize},
        {"frequency knob", k.CEQFcyKnob[1], 3.0f, &EqPoint::Freq, 1000.0f, k.CustmEQFreqEdt[1],
         "1000 Hz", 0, kCustomPointSize},
    };
    // InitSetups and the fixed start values for point 1 keep each case from seeing the edits of
    // the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitSetups(Model());
        for (int ch : {0, 1}) Point(ch, 1) = {200.0f, 1.0f, 2.0f, 0};
        ShowEq(0x03);

        // The frequency knob works in knob positions, not hertz: position 3.0 lands on 1000 Hz.
        Turn(c.control, c.turnTo);

        EXPECT_FLOAT_EQ(Point(0, 1).*c.field, c.expected);
        EXPECT_FLOAT_EQ(Point(1, 1).*c.field, c.expected);
        // Channel 2 is outside 0x03 and keeps the default of the same field.
        EXPECT_FLOAT_EQ(Point(2, 1).*c.field, EqPoint{}.*c.field);
        EXPECT_EQ(c.box->Text(), c.text);
        const std::vector<ImageRange> expected{
            {InSetup(CustomPointOffset(0, 1) + c.postOffset), c.postLength},
            {InSetup(CustomPointOffset(1, 1) + c.postOffset), c.postLength}};
        EXPECT_EQ(Ranges(), expected);
        ExpectAmplifierInStep();
    }
}

TEST_F(EqEditorTest, TypedPointValuesAreQuantizedAndMoveTheirControlsSilently) {
    struct Case {
        CTpEdit* box;
        const char* typed;
        float EqPoint::*field;
        float expected;
        const char* shown;
        CValueCtrl* control;
        float controlValue;
    };
    const SkinControls& k = K();
    // Typed text is rounded and clamped: -0.26 becomes -0.3 dB, -40 is clamped to -24 dB, a Q of
    // 30 to 24, "2000 Hz" (unit accepted) is quantized and shown as 1995 Hz, and 5 is raised to 16
    // Hz. Each control must end at the matching position.
    const Case cases[] = {
        {k.CustmEQGainEdt[2], "-0.26", &EqPoint::Gain, -0.3f, "-0.3 dB", k.CustmEQFader[2], -0.3f},
        {k.CustmEQGainEdt[2], "-40", &EqPoint::Gain, -24.0f, "-24.0 dB", k.CustmEQFader[2], -24.0f},
        {k.CustmEQQEdt[2], "30", &EqPoint::Q, 24.0f, "24.0", k.CEQQKnob[2], 24.0f},
        {k.CustmEQFreqEdt[2], "2000 Hz", &EqPoint::Freq, QuantizeEqFreq(2000.0), "1995 Hz",
         k.CEQFcyKnob[2], FreqKnobPosition(QuantizeEqFreq(2000.0))},
        {k.CustmEQFreqEdt[2], "5", &EqPoint::Freq, 16.0f, "16 Hz", k.CEQFcyKnob[2],
         FreqKnobPosition(16.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        InitSetups(Model());
        // 0x0C makes channels 2 and 3 the targets, so the edit lands on point 2 of both.
        ShowEq(0x0C);

        Type(c.box, c.typed);

        EXPECT_FLOAT_EQ(Point(2, 2).*c.field, c.expected);
        EXPECT_FLOAT_EQ(Point(3, 2).*c.field, c.expected);
        EXPECT_EQ(c.box->Text(), c.shown);
        EXPECT_FLOAT_EQ(c.control->Value(), c.controlValue);
        // One post per target: a control that reported its new value would have added more.
        EXPECT_EQ(sink.Params().size(), 2u);
        ExpectAmplifierInStep();
    }
}

TEST_F(EqEditorTest, EmptyOrGarbageTextChangesNothingAndShowsTheModelAgain) {
    Point(0, 3) = {440.0f, 2.5f, 1.5f, 0};
    ShowEq(0x01);
    // The copy is taken after ShowEq, so it is the value the page displayed.
    const EqPoint kept = Point(0, 3);
    struct Box {
        CTpEdit* edit;
        const char* shown;
    };
    const Box boxes[] = {{K().CustmEQFreqEdt[3], "440 Hz"},
                         {K().CustmEQGainEdt[3], "2.5 dB"},
                         {K().CustmEQQEdt[3], "1.5"}};
    for (const Box& box : boxes) {
        // An empty box, spaces only, letters, a lone sign, nan and inf must each leave the model
        // alone and put the model's value back in the box.
        for (const char* typed : {"", "   ", "abc", "-", "nan", "inf"}) {
            SCOPED_TRACE(std::string(box.shown) + " <- '" + typed + "'");
            Type(box.edit, typed);
            EXPECT_EQ(box.edit->Text(), box.shown);
            EXPECT_FLOAT_EQ(Point(0, 3).Freq, kept.Freq);
            EXPECT_FLOAT_EQ(Point(0, 3).Gain, kept.Gain);
            EXPECT_FLOAT_EQ(Point(0, 3).Q, kept.Q);
        }
    }
    // None of the 18 attempts (three boxes, six inputs each) posted anything.
    EXPECT_TRUE(sink.posts.empty());
}

TEST_F(EqEditorTest, ModeTwoLimitsTheFrequencyKnobButNotTheTypedFrequency) {
    // In mode 2 the knob stops at 302 Hz: position 3.0, which gives 1000 Hz otherwise, is clamped
    // there.
    Model().Mode = 2;
    ShowEq(0x01);

    Turn(K().CEQFcyKnob[0], 3.0f);
    EXPECT_FLOAT_EQ(Point(0, 0).Freq, 302.0f);
    EXPECT_EQ(K().CustmEQFreqEdt[0]->Text(), "302 Hz");
    // The knob stops at the limit rather than pointing past it.
    EXPECT_FLOAT_EQ(K().CEQFcyKnob[0]->Value(), FreqKnobPosition(302.0));

    // Typing goes past the knob's limit; the model and the box take 1000 Hz.
    Type(K().CustmEQFreqEdt[0], "1000");
    EXPECT_FLOAT_EQ(Point(0, 0).Freq, 1000.0f);
    EXPECT_EQ(K().CustmEQFreqEdt[0]->Text(), "1000 Hz");
    ExpectAmplifierInStep();
}

// Edits to a bypassed point stay in the model; releasing the bypass sends all of its words, not
// only the gain.
TEST_F(EqEditorTest, PointBypassLightsTheLedAndReleasingItSendsTheWholePoint) {
    for (int c : {0, 1}) Point(c, 1).Gain = 3.0f;  // bypassing it changes what plays
    ShowEq(0x03);
    // Bypassing point 1 sets its flag on both targets, zeroes the gain pair in the image and posts
    // each point's whole record.
    Click(K().CEQPassBtn[1]);
    for (int c : {0, 1}) {
        EXPECT_EQ(Point(c, 1).Bypass, 1);
        EXPECT_EQ(ReadChannelSwitches(sink.image, 0, c)->CustomBypass[1], 1);
        EXPECT_EQ(Word(InSetup(CustomPointOffset(c, 1) + kPointGainPair)), 0u);
    }
    EXPECT_TRUE(K().CEQLedStc[1]->IsLedOn());
    EXPECT_EQ(Ranges(), (std::vector<ImageRange>{PointRange(0, 1), PointRange(1, 1)}));

    // While the point is bypassed, turning the Q knob, typing a frequency and moving the fader
    // change the model but post nothing.
    sink.posts.clear();
    Turn(K().CEQQKnob[1], 9.0f);
    Type(K().CustmEQFreqEdt[1], "2000");
    Turn(K().CustmEQFader[1], -5.0f);
    EXPECT_FLOAT_EQ(Point(0, 1).Q, 9.0f);
    EXPECT_TRUE(sink.posts.empty());

    // Releasing the bypass posts the whole record of each point, so the Q, frequency and gain
    // edited meanwhile reach the amplifier, as ExpectAmplifierInStep confirms.
    Click(K().CEQPassBtn[1]);
    EXPECT_FALSE(K().CEQLedStc[1]->IsLedOn());
    EXPECT_EQ(Ranges(), (std::vector<ImageRange>{PointRange(0, 1), PointRange(1, 1)}));
    for (int c : {0, 1}) EXPECT_EQ(ReadChannelSwitches(sink.image, 0, c)->CustomBypass[1], 0);
    ExpectAmplifierInStep();
}

// --- Curve drag ----------------------------------------------------------------------------------

TEST_F(EqEditorTest, DraggedCurvePointIsShownAndPostedForEveryTarget) {
    const float freqs[] = {100.0f, 500.0f, 2000.0f, 8000.0f};
    for (int c : {0, 1}) {
        // Each point gets its own frequency, so point 2 is the only one at 2000 Hz, where the drag
        // starts.
        for (int j = 0; j < kCustomPointCount; ++j) Point(c, j) = {freqs[j], 0.0f, 2.0f, 0};
    }
    ShowEq(0x03);
    CSpectrumCtl* curve = K().EQSpectrumCurve;
    // The drag starts at point 2's screen position (2000 Hz, 0 dB) and drops at the pixel for 4000
    // Hz, -6 dB.
    const QPoint from(curve->ColumnOf(2000.0f), curve->RowOf(0.0f));
    const QPoint to(curve->ColumnOf(4000.0f), curve->RowOf(-6.0f));
    QTest::mousePress(curve, Qt::LeftButton, {}, from);
    QTest::mouseMove(curve, to);
    QTest::mouseRelease(curve, Qt::LeftButton, {}, to);

    // The expected values are read back from the drop pixel, because the pixel round trip need not
    // land exactly on 4000 Hz and -6 dB.
    const float freq = curve->FrequencyAt(to.x());
    const float gain = curve->GainAt(to.y());
    for (int c : {0, 1}) {
        EXPECT_FLOAT_EQ(Point(c, 2).Freq, freq);
        EXPECT_FLOAT_EQ(Point(c, 2).Gain, gain);
    }
    EXPECT_FLOAT_EQ(K().CEQFcyKnob[2]->Value(), FreqKnobPosition(freq));
    EXPECT_FLOAT_EQ(K().CustmEQFader[2]->Value(), gain);
    EXPECT_EQ(K().CustmEQFreqEdt[2]->Text(), Text(FreqText(freq)));
    EXPECT_EQ(K().CustmEQGainEdt[2]->Text(), Text(GainText(gain)));
    // The drag leaves Q alone, so its box still shows 2.0.
    EXPECT_EQ(K().CustmEQQEdt[2]->Text(), "2.0");
    EXPECT_EQ(Ranges(), (std::vector<ImageRange>{PointRange(0, 2), PointRange(1, 2)}));
    ExpectAmplifierInStep();
    EXPECT_TRUE(window->HasUnsavedChanges());
}

// --- Selection and link --------------------------------------------------------------------------

TEST_F(EqEditorTest, ChannelButtonSelectsOneChannelAndCannotBeReleased) {
    Ch(2).EQBand[0].Gain = -3.0f;
    ShowEq(0x03);

    // A channel button replaces the selection with that channel's bit alone (0x04), unchecks both
    // pair buttons, and the band faders then show channel 2.
    Click(K().EqGroupBtn[2]);
    EXPECT_EQ(Model().CurrentSetup().GroupEQFlag, 0x04);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(K().EqGroupBtn[At(c)]->GetCheck(), c == 2 ? 1 : 0);
    for (int p = 0; p < 2; ++p) EXPECT_EQ(K().Eq2GroupBtn[At(p)]->GetCheck(), 0);
    EXPECT_FLOAT_EQ(K().EQBandFader[0]->Value(), -3.0f);

    // Clicking the only selected channel again keeps it selected and posts nothing.
    Click(K().EqGroupBtn[2]);
    EXPECT_EQ(Model().CurrentSetup().GroupEQFlag, 0x04);
    EXPECT_EQ(K().EqGroupBtn[2]->GetCheck(), 1);
    EXPECT_TRUE(sink.posts.empty());
}

// Linking takes the EQ of the channel shown (channel 2p when neither was) for both and sends what
// changed of the channel that received it: its point, while its bands are bypassed with it and
// its output gain stays as the delay switch gates it.
TEST_F(EqEditorTest, PairLinkCopiesTheShownChannelsEqAndSendsIt) {
    struct Case {
        std::uint8_t flag;
        int source;
        int received;
    };
    // Each case gives the selection shown, the channel whose EQ is copied, and the channel that
    // receives it: 0x08 shows channel 3, 0x04 shows channel 2, and 0x01 shows neither of the pair.
    const Case cases[] = {{0x08, 3, 2}, {0x04, 2, 3}, {0x01, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flag));
        InitSetups(Model());
        for (int ch : {2, 3}) {
            Ch(ch).Trim = 10.0f;  // off with the delay section: the output gain stays unity
            Ch(ch).DelayOn = 0;
        }
        Ch(c.source).EQBand[4].Gain = 3.0f;
        Ch(c.source).CustomEQ[0] = {300.0f, -2.0f, 5.0f, 0};
        Ch(c.source).EQBypass = 1;
        ShowEq(c.flag);

        // The second pair button links channels 2 and 3, whatever was selected before.
        Click(K().Eq2GroupBtn[1]);

        EXPECT_EQ(Model().CurrentSetup().GroupEQFlag, 0x0C);
        for (int ch : {2, 3}) {
            EXPECT_FLOAT_EQ(Ch(ch).EQBand[4].Gain, 3.0f);
            EXPECT_FLOAT_EQ(Ch(ch).CustomEQ[0].Freq, 300.0f);
            EXPECT_EQ(Ch(ch).EQBypass, 1);
            EXPECT_EQ(K().EqGroupBtn[At(ch)]->GetCheck(), 1);
        }
        EXPECT_EQ(K().EqGroupBtn[0]->GetCheck(), 0);
        EXPECT_EQ(K().Eq2GroupBtn[1]->GetCheck(), 1);
        // Only the receiving channel's point 0 record is posted.
        EXPECT_EQ(Ranges(), std::vector<ImageRange>{PointRange(c.received, 0)});
        ExpectAmplifierInStep();
    }
}

TEST_F(EqEditorTest, PairUnlinkSelectsTheFirstChannelAndSendsNothing) {
    // 0x0C is both channels of the second pair, so its pair button starts checked.
    ShowEq(0x0C);
    ASSERT_EQ(K().Eq2GroupBtn[1]->GetCheck(), 1);
    Click(K().Eq2GroupBtn[1]);
    // Unlinking keeps only the lower channel of the pair.
    EXPECT_EQ(Model().CurrentSetup().GroupEQFlag, 0x04);
    EXPECT_EQ(K().EqGroupBtn[2]->GetCheck(), 1);
    EXPECT_EQ(K().EqGroupBtn[3]->GetCheck(), 0);
    EXPECT_TRUE(sink.posts.empty());
}

TEST_F(EqEditorTest, OneChannelModelKeepsItsPairSelected) {
    Model().ChannelNum = 1;
    ShowEq(0x01);
    // With a one-channel model, showing 0x01 widens the selection to the pair 0x03.
    ASSERT_EQ(Model().CurrentSetup().GroupEQFlag, 0x03);
    // Neither channel button nor the pair button can narrow or release that selection.
    for (CGdipButton* button : {K().EqGroupBtn[0], K().EqGroupBtn[1], K().Eq2GroupBtn[0]}) {
        Click(button);
        EXPECT_EQ(button->GetCheck(), 1);
        EXPECT_EQ(Model().CurrentSetup().GroupEQFlag, 0x03);
    }
    EXPECT_TRUE(sink.posts.empty());
}

// A setup whose EQ selection is empty shows channel 1; its controls edit that channel rather than
// moving without the model.
TEST_F(EqEditorTest, EmptySelectionEditsTheShownChannel) {
    ShowEq(0x00);
    Turn(K().EQBandFader[2], 1.5f);
    EXPECT_FLOAT_EQ(Ch(0).EQBand[2].Gain, 1.5f);
    // The edit is posted to channel 0's band record, as if channel 0 were selected.
    EXPECT_EQ(Ranges(), (std::vector<ImageRange>{{InSetup(BandOffset(0, 2)), kBandRecordSize}}));
    ExpectAmplifierInStep();
}

// --- Offline -------------------------------------------------------------------------------------

TEST_F(EqEditorTest, OfflineEditsChangeModelAndDisplayButPostNothing) {
    ShowEq(0x03);
    // Going offline after ShowEq keeps the snapshot as the online image, so the last check proves
    // the image never changed.
    sink.online = false;

    Turn(K().EQBandFader[1], 2.0f);
    Turn(K().CustmEQFader[0], -4.0f);
    Type(K().CustmEQQEdt[0], "7");
    Click(K().CEQPassBtn[3]);
    Click(K().EQBypassBtn);

    for (int c : {0, 1}) {
        EXPECT_FLOAT_EQ(Ch(c).EQBand[1].Gain, 2.0f);
        EXPECT_FLOAT_EQ(Point(c, 0).Gain, -4.0f);
        EXPECT_FLOAT_EQ(Point(c, 0).Q, 7.0f);
        EXPECT_EQ(Point(c, 3).Bypass, 1);
        EXPECT_EQ(Ch(c).EQBypass, 1);
        EXPECT_EQ(K().ChEQStc[At(c)]->Text(), "OFF");
    }
    EXPECT_EQ(K().CustmEQGainEdt[0]->Text(), "-4.0 dB");
    EXPECT_FLOAT_EQ(K().CEQQKnob[0]->Value(), 7.0f);
    EXPECT_TRUE(K().CEQLedStc[3]->IsLedOn());
    EXPECT_TRUE(sink.posts.empty());
    // The image matches the snapshot byte for byte even though the model changed.
    EXPECT_TRUE(sink.image == before);
}

}  // namespace
}  // namespace vantrel
