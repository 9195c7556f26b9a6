#include "ui/app/DelayEditor.h"

#include "ui/controls/CGdipButton.h"
#include "ui/controls/CKnob.h"
#include "ui/controls/CTpEdit.h"
#include "core/model/Scales.h"

namespace vantrel {
namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// The channel a one-channel model mirrors c to, or -1.
int Mirror(const ParameterModel& model, int c) {
    if (!IsBridged(model) || c > 1) return -1;
    return c == 0 ? 1 : 0;
}

}  // namespace

DelayControls DelayControls::Of(const SkinControls& k) {
    DelayControls c;
    c.on = k.TimeONBtn;
    c.delayKnob = k.TimeDlyKnob;
    c.trimKnob = k.TimeAtnKnob;
    c.time = k.DlyTimeEdt;
    c.distance = k.DlyDisEdt;
    c.trim = k.TrimEdt;
    return c;
}

void DelayEditor::Register(HandlerTable& table) {
    const DelayControls& k = m_controls;
    for (int c = 0; c < kChannelCount; ++c) {
        const std::size_t i = At(c);
        table.Add(WM_COMMAND, k.on[i]->Id(), [this, c](const ControlMessage&) { OnSwitch(c); });
        table.Add(UM_KNOB_CHANGED, k.delayKnob[i]->Id(), [this, c](const ControlMessage&) {
            OnKnob(&ChannelRecord::DelayTime, c);
        });
        table.Add(UM_KNOB_CHANGED, k.trimKnob[i]->Id(), [this, c](const ControlMessage&) {
            OnKnob(&ChannelRecord::Trim, c);
        });
        table.Add(UM_EDIT_ENTERED, k.time[i]->Id(), [this, c](const ControlMessage&) {
            OnTyped(c, Box::Time);
        });
        table.Add(UM_EDIT_ENTERED, k.distance[i]->Id(), [this, c](const ControlMessage&) {
            OnTyped(c, Box::Distance);
        });
        table.Add(UM_EDIT_ENTERED, k.trim[i]->Id(), [this, c](const ControlMessage&) {
            OnTyped(c, Box::Trim);
        });
    }
}

// The section gates both the delay and the trim: switching it sends the delay (or 0) and the
// output gain (trimmed, or unity) together.
void DelayEditor::OnSwitch(int c) {
    ParameterModel next = m_ctx.Model();
    SetupRecord& setup = next.CurrentSetup();
    const std::uint8_t on = setup.Channels[At(c)].DelayOn == 0 ? 1 : 0;
    const int mirror = Mirror(next, c);
    for (const int channel : {c, mirror}) {
        if (channel >= 0) setup.Channels[At(channel)].DelayOn = on;
    }
    FollowPairSelection(next, c / 2);
    if (mirror >= 0) FollowPairSelection(next, 0);
    m_ctx.Edit(next);
}

void DelayEditor::Set(float ChannelRecord::*field, int c, float value) {
    ParameterModel next = m_ctx.Model();
    for (const int channel : {c, Mirror(next, c)}) {
        if (channel < 0) continue;
        next.CurrentSetup().Channels[At(channel)].*field = value;
        FollowPairSelection(next, channel / 2);
    }
    // Nothing goes out while the section is off; switching it on sends the value.
    m_ctx.Edit(next);
}

// Knob values land on the value grids: a drag moves the knob by any amount per pixel, and the
// amplifier and the preset take what the boxes show.
void DelayEditor::OnKnob(float ChannelRecord::*field, int c) {
    const bool delay = field == &ChannelRecord::DelayTime;
    const float knob = (delay ? m_controls.delayKnob : m_controls.trimKnob)[At(c)]->Value();
    Set(field, c, delay ? QuantizeDelayTime(knob) : TrimFromKnob(knob));
}

void DelayEditor::OnTyped(int c, Box box) {
    const DelayControls& k = m_controls;
    CTpEdit* edit = box == Box::Time       ? k.time[At(c)]
                    : box == Box::Distance ? k.distance[At(c)]
                                           : k.trim[At(c)];
    const TypedUnit unit = box == Box::Time       ? TypedUnit::Ms
                           : box == Box::Distance ? TypedUnit::Cm
                                                  : TypedUnit::Db;
    // Nothing usable typed: the box shows the value again.
    const std::optional<double> typed = ParseTypedNumber(edit->Text().toStdString(), unit);
    if (!typed) return;
    switch (box) {
        case Box::Time:
            Set(&ChannelRecord::DelayTime, c, QuantizeDelayTime(*typed));
            break;
        case Box::Distance:
            Set(&ChannelRecord::DelayTime, c, QuantizeDelayDistance(*typed));
            break;
        case Box::Trim:
            Set(&ChannelRecord::Trim, c, QuantizeTrim(*typed));
            break;
    }
}

}  // namespace vantrel
