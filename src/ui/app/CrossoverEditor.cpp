#include "ui/app/CrossoverEditor.h"

#include <array>

#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpEdit.h"
#include "core/model/Scales.h"

namespace vantrel {
namespace {

constexpr CrossoverKind kKinds[] = {CrossoverKind::HighPass, CrossoverKind::LowPass};

const char* const kCrossingText = "Lowpass freq and Highpass freq can't cross!";
const char* const kCrossingCaption = "Warning";

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// The model fields of one filter and the frequency of the other filter of the same channel.
struct FilterFields {
    std::uint8_t ChannelRecord::*on;
    std::uint8_t ChannelRecord::*lock;
    float ChannelRecord::*freq;
    std::uint8_t ChannelRecord::*slope;
    float ChannelRecord::*otherFreq;
};

const FilterFields& FieldsOf(CrossoverKind kind) {
    static constexpr FilterFields kHigh{&ChannelRecord::HighPassOn, &ChannelRecord::HighPassLock,
                                        &ChannelRecord::HighPassFreq, &ChannelRecord::HighPassSlope,
                                        &ChannelRecord::LowPassFreq};
    static constexpr FilterFields kLow{&ChannelRecord::LowPassOn, &ChannelRecord::LowPassLock,
                                       &ChannelRecord::LowPassFreq, &ChannelRecord::LowPassSlope,
                                       &ChannelRecord::HighPassFreq};
    return kind == CrossoverKind::HighPass ? kHigh : kLow;
}

FilterControls FilterControlsOf(const SkinControls& k, CrossoverKind kind) {
    const bool high = kind == CrossoverKind::HighPass;
    FilterControls f;
    f.plus = high ? k.HighPlusBtn : k.LowPlusBtn;
    f.minus = high ? k.HighReduceBtn : k.LowReduceBtn;
    f.on = high ? k.HighONBtn : k.LowONBtn;
    f.lock = high ? k.HighLockBtn : k.LowLockBtn;
    f.edit = high ? k.HighPassEdit : k.LowPassEdit;
    f.slopes = high ? std::array{k.High6dBBtn, k.High12dBBtn, k.High24dBBtn, k.High36dBBtn,
                                 k.High48dBBtn}
                    : std::array{k.Low6dBBtn, k.Low12dBBtn, k.Low24dBBtn, k.Low36dBBtn,
                                 k.Low48dBBtn};
    return f;
}

// How a change meets the crossing rule: whether reaching the other frequency already counts as a
// crossing, and which channels of the pair warn (bit 0 the first, bit 1 the second).
struct CrossingRule {
    bool equalCrosses;
    unsigned warnChannels;
};

// A step toward the other frequency may reach it silently and warns on every channel. A step away
// can only meet it when both stand at a limit; then one box per click: the low-pass plus warns for
// the pair's first channel, the high-pass minus for its second.
CrossingRule StepRule(CrossoverKind kind, int direction) {
    const bool towardOther = (kind == CrossoverKind::HighPass) == (direction > 0);
    if (towardOther) return {false, 3u};
    return {true, kind == CrossoverKind::HighPass ? 2u : 1u};
}

bool Crosses(CrossoverKind kind, float value, float other, bool equalCrosses) {
    if (value == other) return equalCrosses;
    return kind == CrossoverKind::HighPass ? value > other : value < other;
}

bool Warns(const CrossingRule& rule, int channel) {
    return ((rule.warnChannels >> (channel % 2)) & 1u) != 0;
}

}  // namespace

CrossoverControls CrossoverControls::Of(const SkinControls& k) {
    return {FilterControlsOf(k, CrossoverKind::HighPass), FilterControlsOf(k, CrossoverKind::LowPass)};
}

void CrossoverEditor::Register(HandlerTable& table) {
    for (int p = 0; p < static_cast<int>(SkinControls::kStrips); ++p) {
        const std::size_t i = At(p);
        for (const CrossoverKind kind : kKinds) {
            const FilterControls& f = m_controls.Filter(kind);
            table.Add(WM_COMMAND, f.plus[i]->Id(),
                      [this, kind, p](const ControlMessage&) { OnStep(kind, p, +1); });
            table.Add(WM_COMMAND, f.minus[i]->Id(),
                      [this, kind, p](const ControlMessage&) { OnStep(kind, p, -1); });
            table.Add(UM_EDIT_ENTERED, f.edit[i]->Id(),
                      [this, kind, p](const ControlMessage&) { OnTyped(kind, p); });
            table.Add(WM_COMMAND, f.on[i]->Id(),
                      [this, kind, p](const ControlMessage&) { OnSwitch(kind, p); });
            table.Add(WM_COMMAND, f.lock[i]->Id(),
                      [this, kind, p](const ControlMessage&) { OnLock(kind, p); });
            for (std::size_t s = 0; s < kSlopeCount; ++s) {
                table.Add(WM_COMMAND, f.slopes[s][i]->Id(),
                          [this, kind, p, s](const ControlMessage&) { OnSlope(kind, p, s); });
            }
        }
    }
}

bool CrossoverEditor::Usable(CrossoverKind kind, int pair) const {
    const SetupRecord& setup = m_ctx.Setup();
    const ChannelRecord& shown = setup.Channels[At(ShownStripChannel(setup.GroupFlag, pair))];
    return pair < m_ctx.ChannelCount() / 2 && shown.*FieldsOf(kind).lock == 0;
}

void CrossoverEditor::OnStep(CrossoverKind kind, int pair, int direction) {
    const FilterControls& k = m_controls.Filter(kind);
    CGdipButton* button = (direction > 0 ? k.plus : k.minus)[At(pair)];
    if (!Usable(kind, pair)) return;
    const FilterFields& f = FieldsOf(kind);
    const CrossingRule rule = StepRule(kind, direction);
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    for (const int c : PairTargets(setup.GroupFlag, pair)) {
        ChannelRecord& ch = setup.Channels[At(c)];
        ch.*f.freq = StepCrossoverFreq(ch.*f.freq, direction, next.Mode);
        if (Crosses(kind, ch.*f.freq, ch.*f.otherFreq, rule.equalCrosses)) {
            ch.*f.freq = ch.*f.otherFreq;
            if (Warns(rule, c)) {
                // A held button must not pile up boxes.
                button->StopAutoRepeat();
                button->SetCheck(0);
                m_ctx.Warn(kCrossingText, kCrossingCaption);
            }
        }
    }
    button->SetCheck(0);
    FollowPairSelection(next, pair);
    m_ctx.Edit(next);
}

void CrossoverEditor::OnTyped(CrossoverKind kind, int pair) {
    // Locked: the box is read-only and a typed value changes nothing, here or on the amplifier.
    if (!Usable(kind, pair)) return;
    const std::optional<double> typed = ParseTypedNumber(
        m_controls.Filter(kind).edit[At(pair)]->Text().toStdString(), TypedUnit::Hz);
    if (!typed) return;
    const FilterFields& f = FieldsOf(kind);
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    // A value corrected at the first channel is the value tried at the second. Unlike a step, a
    // typed value equal to the other frequency warns.
    float value = QuantizeCrossoverFreq(*typed, next.Mode);
    for (const int c : PairTargets(setup.GroupFlag, pair)) {
        ChannelRecord& ch = setup.Channels[At(c)];
        if (Crosses(kind, value, ch.*f.otherFreq, true)) {
            value = ch.*f.otherFreq;
            m_ctx.Warn(kCrossingText, kCrossingCaption);
        }
        ch.*f.freq = value;
    }
    FollowPairSelection(next, pair);
    m_ctx.Edit(next);
}

void CrossoverEditor::OnSwitch(CrossoverKind kind, int pair) {
    // A one-channel model cannot switch its low-pass.
    if (pair >= m_ctx.ChannelCount() / 2 ||
        (kind == CrossoverKind::LowPass && IsBridged(m_ctx.Model()))) {
        return;
    }
    TogglePair(pair, FieldsOf(kind).on);
}

// The lock lives in the model and the preset file only.
void CrossoverEditor::OnLock(CrossoverKind kind, int pair) {
    if (pair >= m_ctx.ChannelCount() / 2) return;
    TogglePair(pair, FieldsOf(kind).lock);
}

void CrossoverEditor::TogglePair(int pair, std::uint8_t ChannelRecord::*field) {
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    // The button toggles the switch of the channel the strip shows.
    const std::uint8_t value =
        setup.Channels[At(ShownStripChannel(setup.GroupFlag, pair))].*field == 0 ? 1 : 0;
    for (const int c : PairTargets(setup.GroupFlag, pair)) setup.Channels[At(c)].*field = value;
    FollowPairSelection(next, pair);
    m_ctx.Edit(next);
}

// One of five: a click never releases the pressed slope.
void CrossoverEditor::OnSlope(CrossoverKind kind, int pair, std::size_t slopeIndex) {
    if (!Usable(kind, pair)) return;
    const FilterFields& f = FieldsOf(kind);
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    for (const int c : PairTargets(setup.GroupFlag, pair)) {
        setup.Channels[At(c)].*f.slope = kCrossoverSlopes[slopeIndex];
    }
    FollowPairSelection(next, pair);
    m_ctx.Edit(next);
}

}  // namespace vantrel
