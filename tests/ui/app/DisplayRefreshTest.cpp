/*
 * Checks how DisplayRefresh copies a ParameterModel onto the controls built from the generated
 * default skin, and that it only reads the model. The fixture loads the skin from the build data
 * folder and creates every control on a bare QWidget. It then builds refresh after tune, model and
 * controls, since members are built in declaration order. Tests edit model fields, call Refresh
 * (NormaliseCurrentSetup, then RefreshSetupDisplay) or the narrower ShowEqSelection and
 * LayoutChannelStrips, and read back texts, colours, check and disabled states and curve pixels.
 * Channel selection lives in the setup's GroupFlag and GroupEQFlag bit masks, one bit per channel,
 * with adjacent channels paired in a strip.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/model/TuneOwner.h"
#include "support/TuneOwnerAccess.h"
#include "ui/app/DisplayRefresh.h"
#include "ui/controls/CFaderCtrl.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CKnob.h"
#include "ui/controls/CLedCtl.h"
#include "ui/controls/CProgressBar.h"
#include "ui/controls/CTpComboBox.h"
#include "ui/controls/CTpEdit.h"
#include "ui/controls/CTpStatic.h"
#include "ui/controls/PictureCache.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/CSpectrumDisplya.h"
#include "ui/window/SkinLayout.h"
#include "ui/skin/SkinReader.h"

namespace vantrel {
namespace {

// Label colours the tests expect: kGrey for an unselected channel; kRed, kBlue and kCyan for
// selected channels 0, 2 and 3.
const QColor kGrey(180, 180, 180);
const QColor kRed(255, 96, 96);
const QColor kBlue(102, 153, 255);
const QColor kCyan(0, 204, 255);

// Every control of the generated default skin on a plain parent, with a model at its start values
// kept by a tune owner, as in the window.
class DisplayRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The picture folder is set before the skin is read and the controls are created, and the
        // controls are handed setup 0. A failed ASSERT ends SetUp, and gtest then does not run the
        // test body.
        const std::filesystem::path data = VANTREL_BUILD_DATA_DIR;
        // The build makes the skin: without it the build is broken, not the test inapplicable.
        ASSERT_TRUE(std::filesystem::exists(data / "PNGRes" / "Res.Pic"))
            << "no generated skin in " << data;
        SetPictureFolder(QString::fromStdString(data.string()));
        skin = std::make_unique<SkinReader>(SkinReader::LoadFromDataFolder(data));
        InitSetups(model);
        controls = CreateSkinControls(&window, *skin, &model.Setups[0]);
    }

    void TearDown() override { SetPictureFolder({}); }

    // The current setup, made fit to show by the tune owner and shown, as the window does after
    // the tune is replaced.
    SetupRecord& Refresh() {
        // Normalising can rewrite the current setup's flags; in the one-channel test, GroupFlag
        // 0x15 becomes 3. The display shows that result. A failed refresh is only recorded, so the
        // caller still gets the setup for further checks.
        NormaliseCurrentSetup(model);
        EXPECT_TRUE(refresh.RefreshSetupDisplay(model.CurrentSetupIndex));
        return model.CurrentSetup();
    }

    std::unique_ptr<SkinReader> skin;
    QWidget window;
    TuneOwner tune;
    // Bound to the model inside tune, which is declared just above and so exists when this
    // reference is taken.
    ParameterModel& model = test::TuneOwnerAccess::Model(tune);
    SkinControls controls;
    DisplayRefresh refresh{controls, model};
};

// The pixel on the 0 dB row at 5 kHz, where the flat curves of a fresh setup lie. Unselected
// curves are drawn thick in a third of their colour; a selected one lies thin on top of them.
QColor ZeroDbPixel(CSpectrumCtl* curve) {
    // grab renders the curve widget to an image; ColumnOf and RowOf map 5 kHz and 0 dB to pixel
    // coordinates in it.
    return curve->grab().toImage().pixelColor(curve->ColumnOf(5000.0f), curve->RowOf(0.0f));
}

QColor DimmedColor(int c) {
    const QColor color = DisplayRefresh::ChannelColor(c);
    // Integer thirds of each component: cyan (0, 204, 255) becomes (0, 68, 85).
    return QColor(color.red() / 3, color.green() / 3, color.blue() / 3);
}

// ShownEqChannel is the index of the highest set bit among bits 0 to 5, or 0 when none is set.
// 0x0C has bits 2 and 3 and gives 3; 0xC4 has bits 7, 6 and 2 and gives 2; 0x80 alone gives 0.
TEST(DisplayRefreshShownEqChannelTest, HighestChannelBitWins) {
    struct Case {
        std::uint8_t flag;
        int channel;
    };
    // Bits 6 and 7 stand for no channel and must not select one past the six.
    for (const Case& c : {Case{0x00, 0}, Case{0x01, 0}, Case{0x03, 1}, Case{0x0C, 3}, Case{0x3F, 5},
                          Case{0x80, 0}, Case{0xC4, 2}}) {
        // int{} makes a failure message print the flag as a number rather than as a character.
        EXPECT_EQ(DisplayRefresh::ShownEqChannel(c.flag), c.channel) << int{c.flag};
    }
}

// The display only reads: showing a tune, its EQ selection or its layout changes nothing of it,
// the master mute and the marks included.
TEST_F(DisplayRefreshTest, ShowingChangesNoModelFieldAndColoursTheLabels) {
    SetupRecord& setup = model.Setups[0];
    // GroupEQFlag 0x05 selects channels 0 and 2, which must come out red and blue, with the rest
    // grey.
    setup.GroupFlag = 0x1D;
    setup.GroupEQFlag = 0x05;
    setup.MasterMute = 1;
    model.MarkIndex = {1, 2, 3, 4, 5, 6};
    // A full copy of the model taken before any display call, compared field by field afterwards.
    const ParameterModel before = model;

    refresh.ShowEqSelection(0);
    EXPECT_TRUE(refresh.RefreshSetupDisplay(0));
    refresh.LayoutChannelStrips();
    EXPECT_EQ(controls.MuteBtn->GetCheck(), 1);

    for (int s = 0; s < kSetupCount; ++s) {
        const SetupRecord& a = model.Setups[static_cast<std::size_t>(s)];
        const SetupRecord& b = before.Setups[static_cast<std::size_t>(s)];
        EXPECT_EQ(a.GroupFlag, b.GroupFlag) << s;
        EXPECT_EQ(a.GroupEQFlag, b.GroupEQFlag) << s;
        EXPECT_EQ(a.MasterMute, b.MasterMute) << s;
    }
    EXPECT_EQ(model.MarkIndex, before.MarkIndex);
    EXPECT_EQ(model.CurrentSetupIndex, before.CurrentSetupIndex);
    EXPECT_EQ(model.ChannelNum, before.ChannelNum);

    const std::vector<QColor> expected{kRed, kGrey, kBlue, kGrey, kGrey, kGrey};
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(controls.SpChStc[c]->TextColor(), expected[c]) << c;
        EXPECT_EQ(controls.EQSpChStc[c]->TextColor(), expected[c]) << c;
    }
}

// FollowPairSelection sets GroupEQFlag from those of the pair's channels that are set in
// GroupFlag; each case starts from 0x01. Pair p covers channels 2p and 2p+1. With 0x1D (bits 0, 2,
// 3, 4), pair 1 takes bits 2 and 3, giving 0x0C and showing channel 3. With 0x15 (bits 0, 2, 4),
// only bit 2 is set, giving 0x04 and channel 2. Every case checks that GroupFlag is left
// unchanged.
TEST_F(DisplayRefreshTest, AnEditInAPairShowsTheEqSelectionOfThatPair) {
    struct Case {
        std::uint8_t channelNum;
        std::uint8_t groupFlag;
        int pair;
        std::uint8_t groupEqFlag;
        int shown;
    };
    for (const Case& c : {Case{4, 0x1D, 1, 0x0C, 3}, Case{4, 0x15, 1, 0x04, 2},
                          Case{4, 0x1D, 0, 0x01, 0}, Case{6, 0x3F, 2, 0x30, 5}}) {
        model.ChannelNum = c.channelNum;
        model.Setups[0].GroupFlag = c.groupFlag;
        model.Setups[0].GroupEQFlag = 0x01;
        FollowPairSelection(model, c.pair);
        refresh.ShowEqSelection(0);
        EXPECT_EQ(model.Setups[0].GroupEQFlag, c.groupEqFlag) << c.pair;
        EXPECT_EQ(refresh.ShownEqChannel(), c.shown) << c.pair;
        EXPECT_EQ(model.Setups[0].GroupFlag, c.groupFlag) << c.pair;
    }

    // Pair 2 of the first case: channels 3 and 4 coloured, and the EQ page shows channel 4.
    model.ChannelNum = 4;
    SetupRecord& setup = model.Setups[0];
    setup.GroupFlag = 0x1D;
    // Channel 3 gets non-default EQ values, so the EQ page can be seen to show it.
    setup.Channels[3].EQBypass = 1;
    setup.Channels[3].CustomEQ[0].Gain = -3.0f;
    FollowPairSelection(model, 1);
    refresh.ShowEqSelection(0);
    // The labels follow GroupEQFlag (0x0C), not GroupFlag: channel 0 is grey even though its
    // GroupFlag bit is set.
    EXPECT_EQ(controls.SpChStc[0]->TextColor(), kGrey);
    EXPECT_EQ(controls.SpChStc[2]->TextColor(), kBlue);
    EXPECT_EQ(controls.EQSpChStc[3]->TextColor(), kCyan);
    EXPECT_TRUE(controls.Eq2GroupBtn[1]->GetCheck());
    EXPECT_FALSE(controls.EqGroupBtn[0]->GetCheck());

    // After normalising, 0x0C survives, and the EQ page shows channel 3's bypass and its -3.0 dB
    // first custom band in both the edit and the fader.
    Refresh();
    EXPECT_EQ(model.Setups[0].GroupEQFlag, 0x0C);
    EXPECT_EQ(controls.EQBypassBtn->GetCheck(), 1);
    EXPECT_EQ(controls.CustmEQGainEdt[0]->Text().toStdString(), "-3.0 dB");
    EXPECT_FLOAT_EQ(controls.CustmEQFader[0]->Value(), -3.0f);
}

TEST_F(DisplayRefreshTest, EmptyEqGroupShowsChannelOneAndDimsEveryCurve) {
    SetupRecord& setup = model.CurrentSetup();
    // Different Q values on channels 0 and 1 show which channel the EQ page picked.
    setup.Channels[0].CustomEQ[1].Q = 7.5f;
    setup.Channels[1].CustomEQ[1].Q = 2.0f;

    Refresh();  // GroupEQFlag 1: channel 1 lies over the dimmed ones
    // With channel 0 selected, its thin curve covers the dimmed ones at the 0 dB pixel, so the
    // colour differs from dimmed cyan.
    EXPECT_NE(ZeroDbPixel(controls.SpectrumCurve), DimmedColor(3));

    // An empty selection: no label is coloured, and the page falls back to channel 0, whose Q of
    // 7.5 shows in band 1's edit.
    setup.GroupEQFlag = 0;
    Refresh();
    EXPECT_EQ(refresh.ShownEqChannel(), 0);
    EXPECT_EQ(controls.CustmEQQEdt[1]->Text().toStdString(), "7.5");
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(controls.SpChStc[c]->TextColor(), kGrey) << c;
    }
    // All four drawn dimmed, the last channel on top.
    EXPECT_EQ(ZeroDbPixel(controls.SpectrumCurve), DimmedColor(3));
}

TEST_F(DisplayRefreshTest, ColumnsAndStripsFollowTheChannelCount) {
    model.MarkIndex = {1, 5, 9, 13, 17, 20};
    // Channel 3 has values that must not show once it is beyond the count.
    ChannelRecord& third = model.CurrentSetup().Channels[2];
    // High pass on, delay on and LevelVal 16 (a full level bar) must all stay out of sight while
    // only two channels exist.
    third.HighPassOn = 1;
    third.DelayOn = 1;
    third.LevelVal = 16.0f;

    model.ChannelNum = 2;
    Refresh();
    // With two channels, columns 2 to 5 blank out: dash texts, empty disabled mark lists, disabled
    // unchecked buttons and knobs, LED off and level bar 0.
    for (std::size_t c = 2; c < kChannelCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(controls.ChFLMkStc[c]->Text().toStdString(), "-");
        EXPECT_EQ(controls.ChEQStc[c]->Text().toStdString(), "-");
        EXPECT_EQ(controls.ChCBox[c]->count(), 0);
        EXPECT_FALSE(controls.ChCBox[c]->isEnabled());
        for (CGdipButton* button :
             {controls.GroupCtlBtn[c], controls.EqGroupBtn[c], controls.TimeONBtn[c]}) {
            EXPECT_TRUE(button->IsDisabled());
            EXPECT_EQ(button->GetCheck(), 0);
        }
        EXPECT_TRUE(controls.EQMuteBtn[c]->IsDisabled());
        EXPECT_TRUE(controls.TimeDlyKnob[c]->IsDisabled());
        EXPECT_TRUE(controls.TimeAtnKnob[c]->IsDisabled());
        EXPECT_FALSE(controls.TimeLedStc[c]->IsLedOn());
        EXPECT_EQ(controls.CHLevelBar[c]->GetLevel(), 0);
    }
    // Strips from 1 up cover channels 2 onward, so every control in them is disabled and
    // unchecked; strip 0 and column 1 stay live.
    for (std::size_t p = 1; p < SkinControls::kStrips; ++p) {
        SCOPED_TRACE(p);
        for (CGdipButton* button :
             {controls.GroupBtn[p], controls.LevelMuteBtn[p], controls.HighONBtn[p],
              controls.LowONBtn[p], controls.High6dBBtn[p], controls.Low6dBBtn[p],
              controls.LevelPlusBtn[p], controls.Eq2GroupBtn[p]}) {
            EXPECT_TRUE(button->IsDisabled());
            EXPECT_EQ(button->GetCheck(), 0);
        }
        EXPECT_FALSE(controls.LevelEdit[p]->isEnabled());
        EXPECT_FALSE(controls.HighPassEdit[p]->isEnabled());
        EXPECT_FALSE(controls.LowPassEdit[p]->isEnabled());
    }
    EXPECT_TRUE(controls.ChCBox[1]->isEnabled());
    EXPECT_FALSE(controls.LowONBtn[0]->IsDisabled());

    // Back to four channels: columns 3 and 4 and strip 2 come back with their values.
    model.ChannelNum = 4;
    // The values reappear unchanged, so the blanking touched only the controls. Column 4 stays
    // disabled at four channels.
    Refresh();
    EXPECT_TRUE(controls.ChCBox[2]->isEnabled());
    EXPECT_EQ(controls.ChCBox[2]->Mark(), 9);
    EXPECT_EQ(controls.ChCBox[2]->count(), 1);
    EXPECT_EQ(controls.ChFLMkStc[2]->Text().toStdString(), "HPF");
    EXPECT_TRUE(controls.TimeLedStc[2]->IsLedOn());
    EXPECT_EQ(controls.CHLevelBar[2]->GetLevel(), 100);
    EXPECT_FALSE(controls.TimeDlyKnob[3]->IsDisabled());
    EXPECT_FALSE(controls.LevelPlusBtn[1]->IsDisabled());
    EXPECT_TRUE(controls.LevelEdit[1]->isEnabled());
    EXPECT_FALSE(controls.ChCBox[4]->isEnabled());
}

TEST_F(DisplayRefreshTest, OneChannelModelLinksThePairAndLocksItsLowPass) {
    model.ChannelNum = 1;
    // Channel 1's bypass and level are set so the linked strip and the EQ page can be seen to show
    // channel 1.
    model.CurrentSetup().Channels[1].EQBypass = 1;
    model.CurrentSetup().Channels[1].LevelVal = 16.0f;
    SetupRecord& setup = Refresh();  // start values: GroupFlag 0x15, GroupEQFlag 1
    // Normalising a one-channel model forces both flags of the current setup to 0x03, the two
    // channels of pair 0.
    EXPECT_EQ(setup.GroupFlag, 3);
    EXPECT_EQ(setup.GroupEQFlag, 3);
    // The pair's low-pass switch is disabled, while the high-pass switch stays usable.
    EXPECT_TRUE(controls.LowONBtn[0]->IsDisabled());
    EXPECT_FALSE(controls.HighONBtn[0]->IsDisabled());
    for (CGdipButton* button :
         {controls.GroupCtlBtn[0], controls.GroupCtlBtn[1], controls.GroupBtn[0],
          controls.EqGroupBtn[0], controls.EqGroupBtn[1], controls.Eq2GroupBtn[0]}) {
        EXPECT_FALSE(button->IsDisabled());
        EXPECT_EQ(button->GetCheck(), 1);
    }
    // Shown already linked: channel 2 coloured, in the strip and on the EQ page.
    EXPECT_EQ(controls.SpChStc[1]->TextColor(), QColor(0, 255, 0));
    EXPECT_EQ(refresh.ShownEqChannel(), 1);
    EXPECT_EQ(controls.EQBypassBtn->GetCheck(), 1);
    // Channel 1's LevelVal 16 shows as 100.00 %. Strip 1 lies beyond the pair, so its group button
    // is disabled.
    EXPECT_EQ(controls.LevelEdit[0]->Text().toStdString(), "100.00 %");
    EXPECT_TRUE(controls.GroupBtn[1]->IsDisabled());

    // Only the current setup is forced.
    EXPECT_EQ(model.Setups[1].GroupFlag, 0x15);

    // At four channels the low-pass switch is usable again.
    model.ChannelNum = 4;
    Refresh();
    EXPECT_FALSE(controls.LowONBtn[0]->IsDisabled());
}

// The master mute shows as the model holds it: clearing it here would tell the window the
// amplifier plays while it is still muted.
TEST_F(DisplayRefreshTest, LayoutShowsTheMasterMuteAsItIs) {
    SetupRecord& setup = model.CurrentSetup();
    setup.MasterMute = 1;
    setup.Channels[0].Mute = 1;
    refresh.LayoutChannelStrips();
    EXPECT_EQ(setup.MasterMute, 1);
    EXPECT_EQ(controls.MuteBtn->GetCheck(), 1);
    setup.MasterMute = 0;
    refresh.LayoutChannelStrips();
    EXPECT_EQ(controls.MuteBtn->GetCheck(), 0);
    // Channel mutes are left as they are, too.
    EXPECT_EQ(setup.Channels[0].Mute, 1);
}

TEST_F(DisplayRefreshTest, ATuneShowsInEveryControl) {
    // Channel index 1 of setup 1 gets a value for nearly every control. With the flags below,
    // strip 0, column 1 and the EQ page all show it, and band 5 is selected for the band edits.
    model.CurrentSetupIndex = 1;
    model.ANS = 0;
    SetupRecord& setup = model.Setups[1];
    setup.GroupFlag = 0x16;    // pair 1 shows channel 2
    setup.GroupEQFlag = 0x02;  // EQ page shows channel 2
    ChannelRecord& ch = setup.Channels[1];
    ch.Mute = 1;
    ch.LevelLock = 1;
    ch.LevelVal = 8.0f;
    ch.HighPassOn = 1;
    ch.HighPassLock = 1;
    ch.HighPassFreq = 1000.0f;
    ch.HighPassSlope = 24;
    ch.LowPassFreq = 5012.0f;
    ch.LowPassSlope = 48;
    ch.DelayOn = 1;
    ch.DelayTime = 3.5f;
    ch.Trim = 6.0f;
    ch.EQBypass = 1;
    ch.CustomEQ[2] = EqPoint{1000.0f, -3.5f, 4.5f, 1};
    ch.EQBand[5].Gain = 2.5f;
    refresh.SetSelectedBand(5);

    Refresh();

    struct Shown {
        const char* control;
        std::string actual;
        std::string expected;
    };
    // Worked values: LevelVal 8 of a full 16 shows 50.00 % and half a level bar; 3.5 ms shows
    // 119.0 cm; trim 6 shows -6.0. The column shows HPF and a dash for low pass because only the
    // high pass is on. EQ shows OFF for the bypassed channel and ON for channel 0.
    const std::vector<Shown> texts{
        {"LevelEdit0", controls.LevelEdit[0]->Text().toStdString(), "50.00 %"},
        {"HighPassEdit0", controls.HighPassEdit[0]->Text().toStdString(), "1000 Hz"},
        {"LowPassEdit0", controls.LowPassEdit[0]->Text().toStdString(), "5012 Hz"},
        {"ChFLMkStc1", controls.ChFLMkStc[1]->Text().toStdString(), "HPF"},
        {"ChHPFStc1", controls.ChHPFStc[1]->Text().toStdString(), "1000"},
        {"ChLPFStc1", controls.ChLPFStc[1]->Text().toStdString(), "-"},
        {"ChDLYStc1", controls.ChDLYStc[1]->Text().toStdString(), "3.50"},
        {"ChTRIMStc1", controls.ChTRIMStc[1]->Text().toStdString(), "-6.0"},
        {"ChEQStc1", controls.ChEQStc[1]->Text().toStdString(), "OFF"},
        {"DlyTimeEdt1", controls.DlyTimeEdt[1]->Text().toStdString(), "3.50 ms"},
        {"DlyDisEdt1", controls.DlyDisEdt[1]->Text().toStdString(), "119.0 cm"},
        {"TrimEdt1", controls.TrimEdt[1]->Text().toStdString(), "-6.0 dB"},
        {"ChDLYStc0", controls.ChDLYStc[0]->Text().toStdString(), "-"},
        {"ChFLMkStc0", controls.ChFLMkStc[0]->Text().toStdString(), "OFF"},
        {"ChEQStc0", controls.ChEQStc[0]->Text().toStdString(), "ON"},
        {"CustmEQFreqEdt2", controls.CustmEQFreqEdt[2]->Text().toStdString(), "1000 Hz"},
        {"CustmEQGainEdt2", controls.CustmEQGainEdt[2]->Text().toStdString(), "-3.5 dB"},
        {"CustmEQQEdt2", controls.CustmEQQEdt[2]->Text().toStdString(), "4.5"},
        {"EQBandFreqEdt", controls.EQBandFreqEdt->Text().toStdString(), "125 Hz"},
        {"EQBandGainEdt", controls.EQBandGainEdt->Text().toStdString(), "2.5 dB"},
    };
    for (const Shown& shown : texts) EXPECT_EQ(shown.actual, shown.expected) << shown.control;

    struct Value {
        const char* control;
        float actual;
        float expected;
    };
    // The frequency knob holds 3.0 for 1000 Hz, a position on its own scale rather than hertz.
    const std::vector<Value> values{
        {"TimeDlyKnob1", controls.TimeDlyKnob[1]->Value(), 3.5f},
        {"TimeAtnKnob1", controls.TimeAtnKnob[1]->Value(), 6.0f},
        {"CEQFcyKnob2", controls.CEQFcyKnob[2]->Value(), 3.0f},
        {"CEQQKnob2", controls.CEQQKnob[2]->Value(), 4.5f},
        {"CustmEQFader2", controls.CustmEQFader[2]->Value(), -3.5f},
        {"EQBandFader5", controls.EQBandFader[5]->Value(), 2.5f},
        {"CHLevelBar1", static_cast<float>(controls.CHLevelBar[1]->GetLevel()), 50.0f},
    };
    for (const Value& v : values) EXPECT_FLOAT_EQ(v.actual, v.expected) << v.control;

    struct Check {
        const char* control;
        CGdipButton* button;
        int checked;
        bool disabled;
    };
    // With LevelLock and HighPassLock set, their lock buttons are checked and their plus, minus
    // and slope buttons are disabled. The unlocked low pass keeps its slope buttons usable, with
    // 48 checked. SetupBtn1 is checked for the current setup.
    const std::vector<Check> buttons{
        {"SetupBtn0", controls.SetupBtn[0], 0, false},
        {"SetupBtn1", controls.SetupBtn[1], 1, false},
        {"ExitBtn", controls.ExitBtn, 1, false},
        {"GroupBtn0", controls.GroupBtn[0], 0, false},
        {"GroupCtlBtn1", controls.GroupCtlBtn[1], 1, false},
        {"GroupCtlBtn0", controls.GroupCtlBtn[0], 0, false},
        {"EqGroupBtn1", controls.EqGroupBtn[1], 1, false},
        {"LevelMuteBtn0", controls.LevelMuteBtn[0], 1, false},
        {"EQMuteBtn1", controls.EQMuteBtn[1], 1, false},
        {"LevelLockBtn0", controls.LevelLockBtn[0], 1, false},
        {"LevelPlusBtn0", controls.LevelPlusBtn[0], 0, true},
        {"LevelReduceBtn0", controls.LevelReduceBtn[0], 0, true},
        {"HighONBtn0", controls.HighONBtn[0], 1, false},
        {"LowONBtn0", controls.LowONBtn[0], 0, false},
        {"HighLockBtn0", controls.HighLockBtn[0], 1, false},
        {"HighPlusBtn0", controls.HighPlusBtn[0], 0, true},
        {"High12dBBtn0", controls.High12dBBtn[0], 0, true},
        {"High24dBBtn0", controls.High24dBBtn[0], 1, true},
        {"LowPlusBtn0", controls.LowPlusBtn[0], 0, false},
        {"Low48dBBtn0", controls.Low48dBBtn[0], 1, false},
        {"Low6dBBtn0", controls.Low6dBBtn[0], 0, false},
        {"TimeONBtn1", controls.TimeONBtn[1], 1, false},
        {"BypassBtn", controls.BypassBtn, 1, false},
        {"EQBypassBtn", controls.EQBypassBtn, 1, false},
        {"CEQPassBtn2", controls.CEQPassBtn[2], 1, false},
        {"CEQPassBtn0", controls.CEQPassBtn[0], 0, false},
    };
    for (const Check& b : buttons) {
        EXPECT_EQ(b.button->GetCheck(), b.checked) << b.control;
        EXPECT_EQ(b.button->IsDisabled(), b.disabled) << b.control;
    }

    // The same locks make the level and high-pass edits read-only, but not the low-pass edit.
    EXPECT_TRUE(controls.LevelEdit[0]->IsReadOnly());
    EXPECT_TRUE(controls.HighPassEdit[0]->IsReadOnly());
    EXPECT_FALSE(controls.LowPassEdit[0]->IsReadOnly());
    EXPECT_TRUE(controls.TimeLedStc[1]->IsLedOn());
    EXPECT_TRUE(controls.CEQLedStc[2]->IsLedOn());
    // Both curves point at setup 1 itself and draw four channels.
    for (CSpectrumCtl* curve : {controls.SpectrumCurve, controls.EQSpectrumCurve}) {
        EXPECT_EQ(curve->Setup(), &setup);
        EXPECT_EQ(curve->ChannelCount(), 4);
    }
}

TEST_F(DisplayRefreshTest, TheMarkListsShowTheModelsMarks) {
    model.MarkIndex = {7, 8, 99, 10, 11, 12};
    Refresh();
    EXPECT_EQ(controls.ChCBox[0]->Mark(), 7);
    // The 99 is shown as 20, but the model keeps 99, since the display only reads.
    EXPECT_EQ(controls.ChCBox[2]->Mark(), 20);  // the list holds 21 marks
    EXPECT_EQ(model.MarkIndex[2], 99);
    EXPECT_EQ(controls.ChCBox[4]->count(), 0);  // beyond four channels

    // A later change shows on the next refresh.
    model.MarkIndex[0] = 3;
    Refresh();
    EXPECT_EQ(controls.ChCBox[0]->Mark(), 3);
}

TEST_F(DisplayRefreshTest, SpectrumWindowFollowsTheShownSetup) {
    // A separate spectrum window, attached with SetSpectrumWindow, is pointed at whichever setup
    // is refreshed, and its zoom curve draws six channels.
    const SkinBackgrounds backgrounds = LoadSkinBackgrounds(*skin);
    CSpectrumDisplya spectrum(*skin, backgrounds.spectrum, &window);
    refresh.SetSpectrumWindow(&spectrum);
    model.ChannelNum = 6;
    model.Setups[2].GroupEQFlag = 0x04;
    EXPECT_TRUE(refresh.RefreshSetupDisplay(2));
    EXPECT_EQ(spectrum.Setup(), &model.Setups[2]);
    EXPECT_EQ(spectrum.ZoomCurve()->ChannelCount(), 6);
    EXPECT_EQ(spectrum.ChannelLabel(2)->TextColor(), kBlue);

    // ShowEqSelection alone recolours its labels: 0x30 greys channel 2 and colours channel 5.
    model.Setups[2].GroupEQFlag = 0x30;
    refresh.ShowEqSelection(2);
    EXPECT_EQ(spectrum.ChannelLabel(2)->TextColor(), kGrey);
    EXPECT_EQ(spectrum.ChannelLabel(5)->TextColor(), QColor(204, 255, 0));
}

TEST_F(DisplayRefreshTest, OutOfRangeSetupIndicesAreLimitedOrIgnored) {
    model.CurrentSetupIndex = 7;
    refresh.LayoutChannelStrips();
    EXPECT_EQ(model.CurrentSetupIndex, 7) << "the display only reads";

    // With the current index at -2, refreshing setup 0 still succeeds and checks setup button 0.
    model.CurrentSetupIndex = -2;
    EXPECT_TRUE(refresh.RefreshSetupDisplay(0));
    EXPECT_EQ(controls.SetupBtn[0]->GetCheck(), 1);
    model.CurrentSetupIndex = 0;

    const std::uint8_t flag = model.Setups[0].GroupEQFlag;
    // The text "kept" marks the edit so that any redraw would be seen. Setups 4 and -1 are
    // rejected: RefreshSetupDisplay returns false, and none of these four calls changes the edit
    // or the EQ flag.
    controls.LevelEdit[0]->SetText("kept");
    EXPECT_FALSE(refresh.RefreshSetupDisplay(4));
    EXPECT_FALSE(refresh.RefreshSetupDisplay(-1));
    refresh.ShowEqSelection(4);
    refresh.ShowEqSelection(-1);
    EXPECT_EQ(controls.LevelEdit[0]->Text().toStdString(), "kept");
    EXPECT_EQ(model.Setups[0].GroupEQFlag, flag);

    // The selected band is clamped to 0 through kEqBandCount - 1.
    refresh.SetSelectedBand(40);
    EXPECT_EQ(refresh.SelectedBand(), kEqBandCount - 1);
    refresh.SetSelectedBand(-3);
    EXPECT_EQ(refresh.SelectedBand(), 0);
}

}  // namespace
}  // namespace vantrel
