/*
 * Sets the skinned controls from the model without ever writing to the model. RefreshSetupDisplay
 * first checks the setup index. It then writes, from that setup, the channel marks, the setup
 * buttons, each pair strip, each channel column and the EQ page. Next it points the curves at the
 * setup, shows the EQ selection, and finally lays out the columns and strips for the effective
 * channel count. The layout runs last so that its disabling (unchecked buttons, "-" labels, empty
 * bars) overrides values written just before. Knobs are moved only when their own position maps to
 * a different value, and the current setup index is always clamped into range before indexing
 * Setups.
 */
#include "ui/app/DisplayRefresh.h"

#include <QString>
#include <algorithm>
#include <string>

#include "ui/controls/CFaderCtrl.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CKnob.h"
#include "ui/controls/CLedCtl.h"
#include "ui/controls/CProgressBar.h"
#include "ui/controls/CTpComboBox.h"
#include "ui/controls/CTpEdit.h"
#include "ui/controls/CTpStatic.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/CSpectrumDisplya.h"
#include "core/model/Scales.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {
namespace {

// Level mute, lock, plus, minus; high plus, minus; low plus, minus; high and low on and lock;
// five slopes per filter.
constexpr std::size_t kStripButtonCount = 12 + 2 * kSlopeCount;

// Turns a channel, pair or setup index into a std::array subscript; callers pass non-negative
// values.
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Bit 0 is channel 0. For example, flags 0b0110 gives true for bit 1 and false for bit 0.
bool Bit(std::uint8_t flags, int bit) { return ((flags >> bit) & 1u) != 0; }

// Both channels of pair p in the flag byte.
bool PairSet(std::uint8_t flags, int pair) {
    // Pair p covers bits 2p and 2p+1. For pair 1, flags 0x0C gives true, while 0x04 (bit 2 only)
    // gives false.
    return Bit(flags, 2 * pair) && Bit(flags, 2 * pair + 1);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The order must match kCrossoverSlopes, because CheckSlope pairs index i of both arrays.
std::array<CGdipButton*, kSlopeCount> HighSlopeButtons(const SkinControls& k, int p) {
    return {k.High6dBBtn[At(p)], k.High12dBBtn[At(p)], k.High24dBBtn[At(p)], k.High36dBBtn[At(p)],
            k.High48dBBtn[At(p)]};
}

std::array<CGdipButton*, kSlopeCount> LowSlopeButtons(const SkinControls& k, int p) {
    return {k.Low6dBBtn[At(p)], k.Low12dBBtn[At(p)], k.Low24dBBtn[At(p)], k.Low36dBBtn[At(p)],
            k.Low48dBBtn[At(p)]};
}

// The initializer fills the first twelve slots and leaves the slope slots null until the two
// copies below fill them.
std::array<CGdipButton*, kStripButtonCount> StripButtons(const SkinControls& k, int p) {
    const std::size_t i = At(p);
    std::array<CGdipButton*, kStripButtonCount> buttons{
        k.LevelMuteBtn[i], k.LevelLockBtn[i],  k.LevelPlusBtn[i], k.LevelReduceBtn[i],
        k.HighPlusBtn[i],  k.HighReduceBtn[i], k.LowPlusBtn[i],   k.LowReduceBtn[i],
        k.HighONBtn[i],    k.LowONBtn[i],      k.HighLockBtn[i],  k.LowLockBtn[i]};
    const auto high = HighSlopeButtons(k, p);
    const auto low = LowSlopeButtons(k, p);
    // High slopes occupy slots 12 to 12+kSlopeCount-1, and the low slopes follow directly after.
    std::copy(high.begin(), high.end(), buttons.begin() + 12);
    std::copy(low.begin(), low.end(), buttons.begin() + 12 + kSlopeCount);
    return buttons;
}

// Checks only the button whose slope equals `slope`; a slope not in kCrossoverSlopes leaves every
// button unchecked.
void CheckSlope(const std::array<CGdipButton*, kSlopeCount>& buttons, std::uint8_t slope) {
    for (std::size_t i = 0; i < kSlopeCount; ++i) buttons[i]->SetCheck(kCrossoverSlopes[i] == slope);
}

// A filter of an enabled strip: its controls are usable unless the filter is locked.
void EnableFilter(CTpEdit* edit, CGdipButton* plus, CGdipButton* minus,
                  const std::array<CGdipButton*, kSlopeCount>& slopes, bool locked,
                  std::uint8_t slope) {
    // A locked filter keeps its box enabled but read-only, so the frequency stays readable while
    // typing is refused.
    edit->setEnabled(true);
    edit->SetReadOnly(locked);
    plus->SetDisabled(locked);
    minus->SetDisabled(locked);
    for (CGdipButton* button : slopes) button->SetDisabled(locked);
    CheckSlope(slopes, slope);
}

// Guards every public entry that indexes Setups by a caller's number.
bool ValidSetup(int setup) { return setup >= 0 && setup < kSetupCount; }

// A knob shows `value`: it is moved only when its own position stands for another value, so a
// drag between two steps of the value's grid is not undone.
void ShowKnob(CValueCtrl* knob, float value, float (*valueOf)(float position), float position) {
    // The comparison is exact. For example, a delay knob dragged to a position that still
    // quantizes to the stored DelayTime is left alone. In every call here the target position is
    // the stored value itself.
    if (valueOf(knob->Value()) != value) knob->SetValue(position);
}

// Maps a knob position to a value the same way the editors do, so ShowKnob compares like with
// like.
float DelayOf(float position) { return QuantizeDelayTime(position); }
float TrimOf(float position) { return TrimFromKnob(position); }
// For knobs whose position already is the value (gain, Q).
float Same(float position) { return position; }

}  // namespace

DisplayRefresh::DisplayRefresh(SkinControls& controls, const ParameterModel& model)
    : m_controls(controls), m_model(model) {}

void DisplayRefresh::SetSelectedBand(int band) {
    // Keeps the index valid for the EQBand lookup in ShowEqChannel: -1 becomes 0, and anything too
    // large becomes the last band.
    m_selectedBand = std::clamp(band, 0, kEqBandCount - 1);
}

int DisplayRefresh::ShownEqChannel(std::uint8_t groupEqFlag) {
    // Bits 6 and 7 name no channel; they must not pick a seventh or eighth one.
    for (int c = kChannelCount - 1; c > 0; --c) {
        // Scans from the highest channel down. Bit 0 is never tested because it is the fallback
        // anyway: 0b0101 gives 2, and 0b0001 or 0 gives 0.
        if (Bit(groupEqFlag, c)) return c;
    }
    return 0;
}

int DisplayRefresh::ShownEqChannel() const {
    // Clamped so that an out-of-range CurrentSetupIndex cannot index past Setups.
    const int s = std::clamp(m_model.CurrentSetupIndex, 0, kSetupCount - 1);
    return ShownEqChannel(m_model.Setups[At(s)].GroupEQFlag);
}

QColor DisplayRefresh::ChannelColor(int c) {
    // An out-of-range channel gets grey instead of indexing past the skin's colour table.
    if (c < 0 || c >= kChannelCount) return kUnselectedColor;
    return SkinCurveColors()[At(c)];
}

QColor DisplayRefresh::LabelColor(std::uint8_t groupEqFlag, int c) {
    return Bit(groupEqFlag, c) ? ChannelColor(c) : kUnselectedColor;
}

int DisplayRefresh::CurrentSetup() const {
    return std::clamp(m_model.CurrentSetupIndex, 0, kSetupCount - 1);
}

bool DisplayRefresh::RefreshSetupDisplay(int setup) {
    // Returns before any control is touched, so a bad index leaves the display as it was.
    if (!ValidSetup(setup)) return false;
    const int current = CurrentSetup();
    const SetupRecord& shown = m_model.Setups[At(setup)];
    // Columns at or past n are marked `beyond`, and the curves draw only n channels.
    const int n = EffectiveChannelCount(m_model);
    SkinControls& k = m_controls;

    // Marks are written for every column; the layout below clears the lists of those past n again.
    for (int c = 0; c < kChannelCount; ++c) k.ChCBox[At(c)]->SetMark(m_model.MarkIndex[At(c)]);
    // The setup buttons follow the current setup, not `setup`, which may be another one being
    // shown.
    for (int i = 0; i < kSetupCount; ++i) k.SetupBtn[At(i)]->SetCheck(i == current);
    k.ExitBtn->SetCheck(m_model.ANS == 0);
    // Strips past the channel count are filled too, and the layout then disables them.
    for (int p = 0; p < static_cast<int>(SkinControls::kStrips); ++p) ShowPairStrip(shown, p);
    for (int c = 0; c < kChannelCount; ++c) ShowChannelColumn(shown, c, n);
    ShowEqChannel(shown);

    PointCurvesAt(shown, n);
    ShowEqSelection(setup);
    // Must come after the value writes, since disabling a column or strip unchecks and blanks what
    // was just shown.
    LayoutChannelStrips();
    return true;
}

void DisplayRefresh::ShowPairStrip(const SetupRecord& setup, int pair) {
    SkinControls& k = m_controls;
    const std::size_t p = At(pair);
    // Checked only when both channels of the pair are in the flag.
    k.GroupBtn[p]->SetCheck(PairSet(setup.GroupFlag, pair));
    k.Eq2GroupBtn[p]->SetCheck(PairSet(setup.GroupEQFlag, pair));

    // The strip reflects one channel of the pair, chosen from GroupFlag by ShownStripChannel.
    const ChannelRecord& ch = setup.Channels[At(ShownStripChannel(setup.GroupFlag, pair))];
    k.LevelMuteBtn[p]->SetCheck(ch.Mute);
    k.LevelLockBtn[p]->SetCheck(ch.LevelLock);
    k.HighONBtn[p]->SetCheck(ch.HighPassOn);
    k.LowONBtn[p]->SetCheck(ch.LowPassOn);
    k.HighLockBtn[p]->SetCheck(ch.HighPassLock);
    k.LowLockBtn[p]->SetCheck(ch.LowPassLock);
    CheckSlope(HighSlopeButtons(k, pair), ch.HighPassSlope);
    CheckSlope(LowSlopeButtons(k, pair), ch.LowPassSlope);
    k.LevelEdit[p]->SetText(Text(LevelText(ch.LevelVal)));
    // Each box is read-only exactly while its lock is set, matching the lock button checked above.
    k.LevelEdit[p]->SetReadOnly(ch.LevelLock != 0);
    k.HighPassEdit[p]->SetText(Text(FreqText(ch.HighPassFreq)));
    k.HighPassEdit[p]->SetReadOnly(ch.HighPassLock != 0);
    k.LowPassEdit[p]->SetText(Text(FreqText(ch.LowPassFreq)));
    k.LowPassEdit[p]->SetReadOnly(ch.LowPassLock != 0);
}

void DisplayRefresh::ShowChannelColumn(const SetupRecord& setup, int c, int channelCount) {
    SkinControls& k = m_controls;
    const std::size_t i = At(c);
    const ChannelRecord& ch = setup.Channels[i];
    const bool beyond = c >= channelCount;

    k.GroupCtlBtn[i]->SetCheck(Bit(setup.GroupFlag, c));
    k.EqGroupBtn[i]->SetCheck(Bit(setup.GroupEQFlag, c));
    k.EQMuteBtn[i]->SetCheck(ch.Mute);

    // The on flag is passed so the overview text can show an off filter differently from its
    // frequency.
    k.ChHPFStc[i]->SetText(Text(OverviewFreqText(ch.HighPassFreq, ch.HighPassOn != 0)));
    k.ChLPFStc[i]->SetText(Text(OverviewFreqText(ch.LowPassFreq, ch.LowPassOn != 0)));
    k.ChFLMkStc[i]->SetText(Text(FilterTypeText(ch, beyond)));
    k.ChDLYStc[i]->SetText(Text(OverviewDelayText(ch)));
    k.ChTRIMStc[i]->SetText(Text(OverviewTrimText(ch)));
    k.ChEQStc[i]->SetText(Text(EqStateText(ch, beyond)));
    k.CHLevelBar[i]->SetLevel(LevelBarPercent(ch.LevelVal));

    k.TimeONBtn[i]->SetCheck(ch.DelayOn);
    k.TimeLedStc[i]->SetLedOn(ch.DelayOn != 0);
    ShowKnob(k.TimeDlyKnob[i], ch.DelayTime, DelayOf, ch.DelayTime);
    ShowKnob(k.TimeAtnKnob[i], ch.Trim, TrimOf, ch.Trim);
    k.DlyTimeEdt[i]->SetText(Text(DelayTimeText(ch.DelayTime)));
    // Distance is derived from the same DelayTime, so both boxes always agree.
    k.DlyDisEdt[i]->SetText(Text(DelayDistanceText(ch.DelayTime)));
    k.TrimEdt[i]->SetText(Text(TrimText(ch.Trim)));
}

void DisplayRefresh::ShowEqChannel(const SetupRecord& setup) {
    SkinControls& k = m_controls;
    // The EQ page shows the highest selected channel of GroupEQFlag.
    const ChannelRecord& ch = setup.Channels[At(ShownEqChannel(setup.GroupEQFlag))];
    k.BypassBtn->SetCheck(ch.EQBypass);
    k.EQBypassBtn->SetCheck(ch.EQBypass);
    // The frequency knobs cover the amplifier's range: past its top a knob stops where the
    // frequency is, rather than point at one the point does not have.
    const std::uint8_t mode = m_model.Mode;
    // `top` is the knob position of the mode's highest crossover frequency, and becomes each
    // frequency knob's maximum.
    const float top = FreqKnobPosition(MaxCrossoverFreq(mode));
    const float start = FreqKnobPosition(DefaultValue(param::PointFreq, {}, IsBassMode(mode)));
    for (std::size_t j = 0; j < SkinControls::kBands; ++j) {
        const EqPoint& point = ch.CustomEQ[j];
        CKnob* freq = k.CEQFcyKnob[j];
        // The range is reset only when the mode's top actually differs.
        if (freq->Maximum() != top) freq->SetRange(freq->Minimum(), top);
        freq->SetDefaultValue(start);
        const float position = FreqKnobPosition(point.Freq);
        // A point at or above the top whose knob sits further than the point's position is snapped
        // back; otherwise the knob moves only when its frequency differs from the point's.
        const bool pastTop = point.Freq >= MaxCrossoverFreq(mode) && freq->Value() > position;
        if (FreqFromKnob(freq->Value(), mode) != point.Freq || pastTop) freq->SetValue(position);
        ShowKnob(k.CustmEQFader[j], point.Gain, Same, point.Gain);
        ShowKnob(k.CEQQKnob[j], point.Q, Same, point.Q);
        k.CustmEQFreqEdt[j]->SetText(Text(FreqText(point.Freq)));
        k.CustmEQGainEdt[j]->SetText(Text(GainText(point.Gain)));
        k.CustmEQQEdt[j]->SetText(Text(QText(point.Q)));
        k.CEQPassBtn[j]->SetCheck(point.Bypass);
        // The LED is lit while its point is bypassed; it has to follow the button.
        k.CEQLedStc[j]->SetLedOn(point.Bypass != 0);
    }
    for (std::size_t b = 0; b < At(kEqBandCount); ++b) {
        ShowKnob(k.EQBandFader[b], ch.EQBand[b].Gain, Same, ch.EQBand[b].Gain);
    }
    // Safe to index because SetSelectedBand clamps m_selectedBand.
    const EqPoint& band = ch.EQBand[At(m_selectedBand)];
    k.EQBandFreqEdt->SetText(Text(FreqText(band.Freq)));
    k.EQBandGainEdt->SetText(Text(GainText(band.Gain)));
}

void DisplayRefresh::PointCurvesAt(const SetupRecord& setup, int channelCount) {
    for (CSpectrumCtl* curve : {m_controls.SpectrumCurve, m_controls.EQSpectrumCurve}) {
        // The curves keep a pointer into m_model's Setups, not a copy, so they draw whatever that
        // setup later holds.
        curve->SetSetup(&setup);
        curve->SetChannelCount(channelCount);
    }
    // Null until SetSpectrumWindow is called.
    if (m_spectrumWindow) m_spectrumWindow->SetSetup(&setup, channelCount);
}

void DisplayRefresh::LayoutChannelStrips() {
    SkinControls& k = m_controls;
    // Lays out from the current setup, whichever setup RefreshSetupDisplay was asked to show.
    const int current = CurrentSetup();
    const SetupRecord& setup = m_model.Setups[At(current)];
    const int n = EffectiveChannelCount(m_model);

    // The toggle must agree with the flag, or the next click would mute nothing.
    k.MuteBtn->SetCheck(setup.MasterMute);

    for (int c = 0; c < kChannelCount; ++c) {
        if (c < n) {
            EnableColumn(c);
        } else {
            DisableColumn(c);
        }
    }
    for (int p = 0; p < static_cast<int>(SkinControls::kStrips); ++p) {
        // Integer division: with an odd n, the pair holding the last channel stays disabled.
        if (p < n / 2) {
            EnablePairStrip(setup.Channels[At(ShownStripChannel(setup.GroupFlag, p))], p);
        } else {
            DisablePairStrip(p);
        }
    }
    // Runs after the enable and disable loops so its forced enables and checks win over them.
    if (IsBridged(m_model)) ShowSinglePairLinked();
}

void DisplayRefresh::EnableColumn(int c) {
    SkinControls& k = m_controls;
    const std::size_t i = At(c);
    // The list may have been emptied while the column was beyond the channel count.
    k.ChCBox[i]->SetMark(m_model.MarkIndex[i]);
    k.ChCBox[i]->setEnabled(true);
    k.GroupCtlBtn[i]->SetDisabled(false);
    k.EqGroupBtn[i]->SetDisabled(false);
    k.EQMuteBtn[i]->SetDisabled(false);
    k.TimeONBtn[i]->SetDisabled(false);
    k.TimeDlyKnob[i]->SetDisabled(false);
    k.TimeAtnKnob[i]->SetDisabled(false);
    k.TimeLedStc[i]->setEnabled(true);
    k.ChFLMkStc[i]->setEnabled(true);
    k.ChEQStc[i]->setEnabled(true);
}

void DisplayRefresh::DisableColumn(int c) {
    SkinControls& k = m_controls;
    const std::size_t i = At(c);
    // Emptied list; EnableColumn restores the mark when the column comes back.
    k.ChCBox[i]->Clear();
    k.ChCBox[i]->setEnabled(false);
    // Unchecked as well as disabled, so a column past the channel count shows no grouping or delay
    // as on.
    for (CGdipButton* button : {k.GroupCtlBtn[i], k.EqGroupBtn[i], k.TimeONBtn[i]}) {
        button->SetCheck(0);
        button->SetDisabled(true);
    }
    k.EQMuteBtn[i]->SetDisabled(true);
    k.TimeDlyKnob[i]->SetDisabled(true);
    k.TimeAtnKnob[i]->SetDisabled(true);
    for (CTpStatic* label : {k.ChFLMkStc[i], k.ChEQStc[i]}) {
        label->SetText(QStringLiteral("-"));
        label->setEnabled(false);
    }
    k.TimeLedStc[i]->SetLedOn(false);
    k.TimeLedStc[i]->setEnabled(false);
    // An empty level bar for a column with no channel.
    k.CHLevelBar[i]->SetLevel(0);
}

void DisplayRefresh::EnablePairStrip(const ChannelRecord& ch, int pair) {
    SkinControls& k = m_controls;
    const std::size_t p = At(pair);
    k.GroupBtn[p]->SetDisabled(false);
    k.Eq2GroupBtn[p]->SetDisabled(false);
    // Everything is enabled first; the lock checks below then disable specific buttons again, so
    // this order must stay.
    for (CGdipButton* button : StripButtons(k, pair)) button->SetDisabled(false);

    const bool levelLocked = ch.LevelLock != 0;
    k.LevelLockBtn[p]->SetCheck(levelLocked);
    k.LevelPlusBtn[p]->SetDisabled(levelLocked);
    k.LevelReduceBtn[p]->SetDisabled(levelLocked);
    k.LevelEdit[p]->setEnabled(true);
    k.LevelEdit[p]->SetReadOnly(levelLocked);
    // A one-channel model cannot switch its low-pass.
    k.LowONBtn[p]->SetDisabled(IsBridged(m_model));

    EnableFilter(k.HighPassEdit[p], k.HighPlusBtn[p], k.HighReduceBtn[p], HighSlopeButtons(k, pair),
                 ch.HighPassLock != 0, ch.HighPassSlope);
    EnableFilter(k.LowPassEdit[p], k.LowPlusBtn[p], k.LowReduceBtn[p], LowSlopeButtons(k, pair),
                 ch.LowPassLock != 0, ch.LowPassSlope);
}

void DisplayRefresh::DisablePairStrip(int pair) {
    SkinControls& k = m_controls;
    const std::size_t p = At(pair);
    auto disable = [](CGdipButton* button) {
        button->SetCheck(0);
        button->SetDisabled(true);
    };
    disable(k.GroupBtn[p]);
    disable(k.Eq2GroupBtn[p]);
    for (CGdipButton* button : StripButtons(k, pair)) disable(button);
    // The boxes are disabled but keep their text.
    for (CTpEdit* edit : {k.LevelEdit[p], k.HighPassEdit[p], k.LowPassEdit[p]}) {
        edit->setEnabled(false);
    }
}

void DisplayRefresh::ShowSinglePairLinked() {
    SkinControls& k = m_controls;
    // In the bridged case both columns' group and EQ-group buttons and pair 0's group buttons are
    // shown enabled and checked, whatever the flags hold.
    for (CGdipButton* button : {k.GroupCtlBtn[0], k.GroupCtlBtn[1], k.GroupBtn[0], k.EqGroupBtn[0],
                                k.EqGroupBtn[1], k.Eq2GroupBtn[0]}) {
        button->SetDisabled(false);
        button->SetCheck(1);
    }
}

void DisplayRefresh::ShowEqSelection(int setup) {
    if (!ValidSetup(setup)) return;
    SkinControls& k = m_controls;
    const SetupRecord& record = m_model.Setups[At(setup)];
    const int n = EffectiveChannelCount(m_model);

    // The EQ page's selection buttons say which channels an EQ edit reaches.
    if (setup == CurrentSetup()) {
        // Columns and pairs past n are left as DisableColumn and DisablePairStrip set them.
        for (int c = 0; c < n; ++c) k.EqGroupBtn[At(c)]->SetCheck(Bit(record.GroupEQFlag, c));
        for (int p = 0; p < n / 2; ++p) {
            k.Eq2GroupBtn[At(p)]->SetCheck(PairSet(record.GroupEQFlag, p));
        }
    }

    // Colours are set for every channel, but only the first n labels are repainted below.
    for (int c = 0; c < kChannelCount; ++c) {
        const QColor color = LabelColor(record.GroupEQFlag, c);
        k.SpChStc[At(c)]->SetTextColor(color);
        k.EQSpChStc[At(c)]->SetTextColor(color);
    }
    for (int c = 0; c < n; ++c) {
        k.SpChStc[At(c)]->update();
        k.EQSpChStc[At(c)]->update();
    }
    k.SpectrumCurve->update();
    k.EQSpectrumCurve->update();
    // Also repaints the spectrum window's labels and zoom curve once that window exists.
    if (m_spectrumWindow) {
        m_spectrumWindow->UpdateChannelLabels();
        m_spectrumWindow->ZoomCurve()->update();
    }
}

}  // namespace vantrel
