#include "ui/app/EqEditor.h"

#include <cstddef>
#include <cstdint>

#include "ui/app/DisplayRefresh.h"
#include "ui/controls/CFaderCtrl.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CKnob.h"
#include "ui/controls/CTpEdit.h"
#include "ui/curves/CSpectrumCtl.h"
#include "core/model/Scales.h"

namespace vantrel {
namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

bool Bit(std::uint8_t flags, int bit) { return ((flags >> bit) & 1u) != 0; }

}  // namespace

EqControls EqControls::Of(const SkinControls& k) {
    EqControls c;
    c.select = k.EqGroupBtn;
    c.pairSelect = k.Eq2GroupBtn;
    c.bands = k.EQBandFader;
    c.pointGain = k.CustmEQFader;
    c.pointQ = k.CEQQKnob;
    c.pointFreq = k.CEQFcyKnob;
    c.pointFreqBox = k.CustmEQFreqEdt;
    c.pointGainBox = k.CustmEQGainEdt;
    c.pointQBox = k.CustmEQQEdt;
    c.pointBypass = k.CEQPassBtn;
    c.bypass = {k.EQBypassBtn, k.BypassBtn};
    c.reset = k.EQResetBtn;
    c.curves = {k.SpectrumCurve, k.EQSpectrumCurve};
    return c;
}

void EqEditor::Register(HandlerTable& table) {
    const EqControls& k = m_controls;
    const auto on = [&](std::uint32_t message, const auto* control, auto handler) {
        table.Add(message, control->Id(), [handler](const ControlMessage&) { handler(); });
    };
    for (int c = 0; c < kChannelCount; ++c) {
        on(WM_COMMAND, k.select[At(c)], [this, c] { OnChannelSelect(c); });
    }
    for (int p = 0; p < static_cast<int>(SkinControls::kStrips); ++p) {
        on(WM_COMMAND, k.pairSelect[At(p)], [this, p] { OnPairSelect(p); });
    }
    // A press selects the band. It also gives every target the shown channel's gain; a target
    // that had another gain has changed and is sent, so the amplifier does not keep the old one.
    for (int b = 0; b < kEqBandCount; ++b) {
        on(UM_FADER_PRESSED, k.bands[At(b)], [this, b] { OnBand(b); });
        on(UM_FADER_CHANGED, k.bands[At(b)], [this, b] { OnBand(b); });
    }
    for (int j = 0; j < kCustomPointCount; ++j) {
        const std::size_t i = At(j);
        on(UM_FADER_CHANGED, k.pointGain[i], [this, j] { OnPointGainFader(j); });
        on(UM_KNOB_CHANGED, k.pointQ[i], [this, j] { OnPointQKnob(j); });
        on(UM_KNOB_CHANGED, k.pointFreq[i], [this, j] { OnPointFreqKnob(j); });
        on(UM_EDIT_ENTERED, k.pointFreqBox[i], [this, j] { OnPointTyped(j, &EqPoint::Freq); });
        on(UM_EDIT_ENTERED, k.pointGainBox[i], [this, j] { OnPointTyped(j, &EqPoint::Gain); });
        on(UM_EDIT_ENTERED, k.pointQBox[i], [this, j] { OnPointTyped(j, &EqPoint::Q); });
        on(WM_COMMAND, k.pointBypass[i], [this, j] { OnPointBypass(j); });
    }
    for (const CGdipButton* button : k.bypass) on(WM_COMMAND, button, [this] { OnEqBypass(); });
    on(WM_COMMAND, k.reset, [this] { OnEqReset(); });
    for (const CSpectrumCtl* curve : k.curves) {
        table.Add(UM_CURVE_POINT_MOVED, curve->Id(),
                  [this](const ControlMessage& message) { OnCurvePointMoved(message); });
    }
}

// --- Selection -----------------------------------------------------------------------------------

void EqEditor::OnChannelSelect(int c) {
    ParameterModel next = m_ctx.Model();
    // The shown channel cannot be deselected; a one-channel model always edits its linked pair.
    if (c < m_ctx.ChannelCount() && !IsBridged(next)) {
        next.CurrentSetup().GroupEQFlag = static_cast<std::uint8_t>(1u << c);
    }
    m_ctx.Edit(next);
}

void EqEditor::OnPairSelect(int p) {
    ParameterModel next = m_ctx.Model();
    const int first = 2 * p;
    const int second = first + 1;
    if (!IsBridged(next) && second < m_ctx.ChannelCount()) {
        const int s = next.CurrentSetupIndex;
        SetupRecord& setup = next.CurrentSetup();
        const unsigned both = 3u << first;
        if ((setup.GroupEQFlag & both) == both) {
            setup.GroupEQFlag = static_cast<std::uint8_t>(1u << first);
        } else {
            // The EQ of the channel that was shown becomes the EQ of both; channel 2p's when
            // neither was shown.
            if (Bit(setup.GroupEQFlag, second) && !Bit(setup.GroupEQFlag, first)) {
                CopyChannelEq(next, s, second, first);
            }
            CopyChannelEq(next, s, first, second);
            setup.GroupEQFlag = static_cast<std::uint8_t>(both);
        }
    }
    m_ctx.Edit(next);
}

// --- Graphic bands -------------------------------------------------------------------------------

void EqEditor::OnBand(int b) {
    m_ctx.refresh.SetSelectedBand(b);
    const float gain = m_controls.bands[At(b)]->Value();
    ParameterModel next = m_ctx.Model();
    for (const int c : Targets()) next.CurrentSetup().Channels[At(c)].EQBand[At(b)].Gain = gain;
    m_ctx.Edit(next);
}

void EqEditor::OnEqReset() {
    m_controls.reset->SetCheck(0);
    ParameterModel next = m_ctx.Model();
    for (const int c : Targets()) ResetBands(next.CurrentSetup().Channels[At(c)]);
    m_ctx.Edit(next);
}

// One flag behind the buttons of both pages: they toggle the shown channel's bypass.
void EqEditor::OnEqBypass() {
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    const std::uint8_t bypass =
        setup.Channels[At(DisplayRefresh::ShownEqChannel(setup.GroupEQFlag))].EQBypass == 0 ? 1
                                                                                             : 0;
    for (const int c : Targets()) setup.Channels[At(c)].EQBypass = bypass;
    m_ctx.Edit(next);
}

// --- Custom points -------------------------------------------------------------------------------

void EqEditor::SetPointValue(int j, float EqPoint::*field, float value) {
    ParameterModel next = m_ctx.Model();
    for (const int c : Targets()) next.CurrentSetup().Channels[At(c)].CustomEQ[At(j)].*field = value;
    m_ctx.Edit(next);
}

void EqEditor::OnPointGainFader(int j) {
    SetPointValue(j, &EqPoint::Gain, m_controls.pointGain[At(j)]->Value());
}

void EqEditor::OnPointQKnob(int j) { SetPointValue(j, &EqPoint::Q, m_controls.pointQ[At(j)]->Value()); }

void EqEditor::OnPointFreqKnob(int j) {
    SetPointValue(j, &EqPoint::Freq,
                  FreqFromKnob(m_controls.pointFreq[At(j)]->Value(), m_ctx.Model().Mode));
}

// Typed values land on their grids; a typed frequency has its own grid and the full range
// whatever the mode. Nothing usable typed: the box shows the value again.
void EqEditor::OnPointTyped(int j, float EqPoint::*field) {
    const bool freq = field == &EqPoint::Freq;
    const bool gain = field == &EqPoint::Gain;
    const CTpEdit* box = (freq ? m_controls.pointFreqBox
                               : gain ? m_controls.pointGainBox : m_controls.pointQBox)[At(j)];
    const TypedUnit unit = freq ? TypedUnit::Hz : gain ? TypedUnit::Db : TypedUnit::None;
    const std::optional<double> number = ParseTypedNumber(box->Text().toStdString(), unit);
    if (!number) return;
    SetPointValue(j, field,
                  freq ? QuantizeEqFreq(*number)
                       : gain ? QuantizeEqGain(*number) : QuantizeQ(*number));
}

// The button toggles the shown channel's point. A point back from bypass takes all of its words
// with it, Q and frequency edits made meanwhile included.
void EqEditor::OnPointBypass(int j) {
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    const ChannelRecord& shown = setup.Channels[At(DisplayRefresh::ShownEqChannel(setup.GroupEQFlag))];
    const std::uint8_t bypass = shown.CustomEQ[At(j)].Bypass == 0 ? 1 : 0;
    for (const int c : Targets()) setup.Channels[At(c)].CustomEQ[At(j)].Bypass = bypass;
    m_ctx.Edit(next);
}

// The curve proposes where point j goes; it goes there in every channel the EQ edits.
void EqEditor::OnCurvePointMoved(const ControlMessage& message) {
    if (message.wParam < 0 || message.wParam >= kChannelCount) return;
    if (message.lParam < 0 || message.lParam >= kCustomPointCount) return;
    const int j = static_cast<int>(message.lParam);
    const CSpectrumCtl* curve =
        message.id == m_controls.curves[0]->Id() ? m_controls.curves[0] : m_controls.curves[1];
    const CSpectrumCtl::PointProposal& proposal = curve->Proposal();
    ParameterModel next = m_ctx.Model();
    if (proposal.moved && proposal.point == j) {
        for (const int c : Targets()) {
            CSpectrumCtl::MovePoint(next.CurrentSetup().Channels[At(c)].CustomEQ[At(j)],
                                    proposal.freq, proposal.gain);
        }
    }
    m_ctx.Edit(next);
}

// --- Helpers -------------------------------------------------------------------------------------

std::vector<int> EqEditor::Targets() const {
    const std::uint8_t flag = m_ctx.Setup().GroupEQFlag;
    const int n = m_ctx.ChannelCount();
    std::vector<int> targets;
    for (int c = 0; c < n; ++c) {
        if (Bit(flag, c)) targets.push_back(c);
    }
    if (targets.empty()) {
        const int shown = DisplayRefresh::ShownEqChannel(flag);
        if (shown < n) targets.push_back(shown);
    }
    return targets;
}

}  // namespace vantrel
