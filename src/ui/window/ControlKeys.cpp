#include "ui/window/ControlKeys.h"

#include <QWidget>
#include <algorithm>

#include "core/model/Scales.h"
#include "ui/controls/CTpEdit.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

std::vector<CTpEdit*> EditBoxesInReadingOrder(const SkinControls& controls) {
    std::vector<CTpEdit*> boxes;
    for (const SkinControl& control : controls.all) {
        if (control.spec->kind != SkinKind::Edit) continue;
        auto* edit = static_cast<CTpEdit*>(control.widget);
        const QWidget* window = edit->window();
        if (!edit->isVisibleTo(window) || !edit->isEnabled() || edit->IsReadOnly()) continue;
        boxes.push_back(edit);
    }
    std::stable_sort(boxes.begin(), boxes.end(), [](const CTpEdit* a, const CTpEdit* b) {
        return a->geometry().top() < b->geometry().top();
    });
    // Rows: a box starts a new row once it lies wholly below the first box of the current one.
    std::vector<CTpEdit*> ordered;
    ordered.reserve(boxes.size());
    for (std::size_t first = 0; first < boxes.size();) {
        const int rowBottom = boxes[first]->geometry().bottom();
        std::size_t end = first + 1;
        while (end < boxes.size() && boxes[end]->geometry().top() <= rowBottom) ++end;
        std::vector<CTpEdit*> row(boxes.begin() + static_cast<std::ptrdiff_t>(first),
                                  boxes.begin() + static_cast<std::ptrdiff_t>(end));
        std::stable_sort(row.begin(), row.end(), [](const CTpEdit* a, const CTpEdit* b) {
            return a->geometry().left() < b->geometry().left();
        });
        ordered.insert(ordered.end(), row.begin(), row.end());
        first = end;
    }
    return ordered;
}

CTpEdit* NextEditBox(const SkinControls& controls, const QWidget* focused, bool next) {
    const std::vector<CTpEdit*> boxes = EditBoxesInReadingOrder(controls);
    if (boxes.empty()) return nullptr;
    const auto at = std::find(boxes.begin(), boxes.end(), focused);
    if (at == boxes.end()) return next ? boxes.front() : boxes.back();
    const auto i = static_cast<std::size_t>(at - boxes.begin());
    const std::size_t n = boxes.size();
    return boxes[next ? (i + 1) % n : (i + n - 1) % n];
}

namespace {

QString Ch(int index) { return QString::number(index + 1); }

}  // namespace

QString ControlTip(std::string_view name, int index) {
    const QString ch = Ch(index);
    const QString band = QString::number(
        EqBandFrequencies[static_cast<std::size_t>(std::clamp(index, 0, kEqBandCount - 1))]);
    const QString freqRange = QStringLiteral("%1..%2 Hz").arg(kMinFreq).arg(kMaxFreq);
    // How values are set: a knob or fader turned, a box typed into.
    const QString turn = QStringLiteral("; drag, wheel, arrow keys, PageUp/PageDown ten steps");
    const QString type =
        QStringLiteral("; type and press Enter, Escape drops the typing, Tab to the next box");
    struct Tip {
        std::string_view name;
        QString text;
    };
    const Tip tips[] = {
        {"LogoBtn", QStringLiteral("The maker's logo")},
        {"MuteBtn", QStringLiteral("Master mute: mutes every channel")},
        {"EQLoadBtn", QStringLiteral("Show the EQ page")},
        {"EQLoad2Btn", QStringLiteral("Show the EQ page")},
        {"HomeBtn", QStringLiteral("Back to the main page")},
        {"EQBack2Btn", QStringLiteral("Back to the main page")},
        {"WiFiBtn", QStringLiteral("Reload the setups from the amplifier; right-click to select "
                                   "the adaptor's WiFi network")},
        {"ExitBtn", QStringLiteral("Noise killer on or off")},
        {"OpenBtn", QStringLiteral("Open a preset file (Ctrl+O)")},
        {"SaveBtn", QStringLiteral("Save the tune as a preset file (Ctrl+Shift+S; Ctrl+S saves to "
                                   "the preset in use)")},
        {"ResetBtn", QStringLiteral("Reset all four setups to their start values")},
        {"StoreBtn", QStringLiteral("Store all four setups in the amplifier")},
        {"SetupBtn", QStringLiteral("Setup %1: edit it and let the amplifier play it; right-click "
                                    "for Reset, Copy and Paste")
                         .arg(ch)},
        {"GroupBtn", QStringLiteral("LINK: one edit serves both channels of the pair")},
        {"GroupCtlBtn", QStringLiteral("CH %1: the channel this strip edits; right-click for "
                                       "Reset, Copy and Paste")
                            .arg(ch)},
        {"LevelMuteBtn", QStringLiteral("Mute the strip's channels")},
        {"LevelLockBtn", QStringLiteral("Lock the level")},
        {"LevelPlusBtn", QStringLiteral("Level one step up (0..100 %, 16 steps)")},
        {"LevelReduceBtn", QStringLiteral("Level one step down (0..100 %, 16 steps)")},
        {"HighPlusBtn",
         QStringLiteral("High-pass frequency up a hundredth of a decade (%1; hold to repeat)")
             .arg(freqRange)},
        {"HighReduceBtn",
         QStringLiteral("High-pass frequency down a hundredth of a decade (%1; hold to repeat)")
             .arg(freqRange)},
        {"LowPlusBtn",
         QStringLiteral("Low-pass frequency up a hundredth of a decade (%1; hold to repeat)")
             .arg(freqRange)},
        {"LowReduceBtn",
         QStringLiteral("Low-pass frequency down a hundredth of a decade (%1; hold to repeat)")
             .arg(freqRange)},
        {"HighONBtn", QStringLiteral("High-pass filter on or off")},
        {"LowONBtn", QStringLiteral("Low-pass filter on or off")},
        {"HighLockBtn", QStringLiteral("Lock the high-pass filter")},
        {"LowLockBtn", QStringLiteral("Lock the low-pass filter")},
        {"High6dBBtn", QStringLiteral("High-pass slope 6 dB per octave")},
        {"High12dBBtn", QStringLiteral("High-pass slope 12 dB per octave")},
        {"High24dBBtn", QStringLiteral("High-pass slope 24 dB per octave")},
        {"High36dBBtn", QStringLiteral("High-pass slope 36 dB per octave")},
        {"High48dBBtn", QStringLiteral("High-pass slope 48 dB per octave")},
        {"Low6dBBtn", QStringLiteral("Low-pass slope 6 dB per octave")},
        {"Low12dBBtn", QStringLiteral("Low-pass slope 12 dB per octave")},
        {"Low24dBBtn", QStringLiteral("Low-pass slope 24 dB per octave")},
        {"Low36dBBtn", QStringLiteral("Low-pass slope 36 dB per octave")},
        {"Low48dBBtn", QStringLiteral("Low-pass slope 48 dB per octave")},
        {"ClipLedStc", QStringLiteral("Lit while the amplifier's protection is on")},
        {"TimeLedStc", QStringLiteral("CH %1: lit while the delay section is on").arg(ch)},
        {"TimeONBtn", QStringLiteral("CH %1: delay section (delay and trim) on or off").arg(ch)},
        {"TimeDlyKnob",
         QStringLiteral("CH %1 delay: 0..20 ms in 0.02 ms (1 ms is 34 cm)").arg(ch) + turn},
        {"TimeAtnKnob", QStringLiteral("CH %1 trim: 0..-30 dB in 0.1 dB").arg(ch) + turn},
        {"BypassBtn", QStringLiteral("Bypass the EQ of the selected channels")},
        {"EQBypassBtn", QStringLiteral("Bypass the EQ of the selected channels")},
        {"ZoomBtn", QStringLiteral("Open the enlarged response window; right-click a curve for "
                                   "exact response, pair sum and measurement")},
        {"EQZoomBtn", QStringLiteral("Open the enlarged response window; right-click a curve for "
                                     "exact response, pair sum, measurement and Auto EQ")},
        {"CEQFcyKnob", QStringLiteral("EQ point %1 frequency: %2").arg(ch, freqRange) + turn},
        {"CEQQKnob", QStringLiteral("EQ point %1 Q: 0.4..24 in 0.1").arg(ch) + turn},
        {"CustmEQFader", QStringLiteral("EQ point %1 gain: -24..+6 dB in 0.1 dB").arg(ch) + turn},
        {"CustmEQGainEdt", QStringLiteral("EQ point %1 gain in dB (-24..+6)").arg(ch) + type},
        {"CustmEQQEdt", QStringLiteral("EQ point %1 Q (0.4..24)").arg(ch) + type},
        {"CustmEQFreqEdt",
         QStringLiteral("EQ point %1 frequency in Hz (%2)").arg(ch, freqRange) + type},
        {"CEQPassBtn", QStringLiteral("Bypass EQ point %1").arg(ch)},
        {"CEQLedStc", QStringLiteral("Lit while EQ point %1 is bypassed").arg(ch)},
        {"EqGroupBtn", QStringLiteral("EDIT CH %1: the EQ edits reach this channel; right-click "
                                      "for Reset, Copy and Paste of its EQ")
                           .arg(ch)},
        {"EQMuteBtn", QStringLiteral("Mute CH %1").arg(ch)},
        {"Eq2GroupBtn", QStringLiteral("LINK: one EQ edit serves both channels of the pair")},
        {"EQResetBtn", QStringLiteral("Flatten the EQ of the channels shown")},
        {"EQBandFader",
         QStringLiteral("Graphic EQ band %1 Hz: -15..+6 dB in 0.1 dB").arg(band) + turn},
        {"ModelStc", QStringLiteral("The amplifier model")},
        {"ChStc", QStringLiteral("Channel %1").arg(ch)},
        {"SpChStc", QStringLiteral("CH %1 curve colour").arg(ch)},
        {"EQSpChStc", QStringLiteral("CH %1 curve colour").arg(ch)},
        {"ChCBox", QStringLiteral("CH %1: the speaker it drives (position and type)").arg(ch)},
        {"ChFLMkStc", QStringLiteral("CH %1: its speaker").arg(ch)},
        {"ChHPFStc", QStringLiteral("CH %1: high-pass frequency in Hz").arg(ch)},
        {"ChLPFStc", QStringLiteral("CH %1: low-pass frequency in Hz").arg(ch)},
        {"ChDLYStc", QStringLiteral("CH %1: delay in ms").arg(ch)},
        {"ChTRIMStc", QStringLiteral("CH %1: trim in dB").arg(ch)},
        {"ChEQStc", QStringLiteral("CH %1: EQ on or off").arg(ch)},
        {"Prompt1Stc", QStringLiteral("What the tool did last")},
        {"Prompt2Stc", QStringLiteral("What the tool did last")},
        {"VoltageStc", QStringLiteral("The amplifier's supply voltage")},
        {"TempStc", QStringLiteral("The amplifier's temperature")},
        {"RunTimeStc", QStringLiteral("The amplifier's running time")},
        {"LevelEdit", QStringLiteral("Level in % (0..100)") + type},
        {"HighPassEdit",
         QStringLiteral("High-pass frequency in Hz (%1; k for thousands)").arg(freqRange) + type},
        {"LowPassEdit",
         QStringLiteral("Low-pass frequency in Hz (%1; k for thousands)").arg(freqRange) + type},
        {"DlyTimeEdt", QStringLiteral("CH %1 delay in ms (0..20)").arg(ch) + type},
        {"DlyDisEdt",
         QStringLiteral("CH %1 delay as a distance in cm (0..680, 34 cm a ms)").arg(ch) + type},
        {"TrimEdt", QStringLiteral("CH %1 trim in dB (0..-30)").arg(ch) + type},
        {"EQBandFreqEdt", QStringLiteral("Frequency of the graphic band last moved")},
        {"EQBandGainEdt", QStringLiteral("Gain of the graphic band last moved")},
        {"CHLevelBar", QStringLiteral("CH %1 level (0..100 %)").arg(ch)},
    };
    for (const Tip& tip : tips) {
        if (tip.name == name) return tip.text;
    }
    return {};
}

void SetControlTips(const SkinControls& controls) {
    for (const SkinControl& control : controls.all) {
        // A curve's tip is its readout of the curve under the pointer; a second would cover it.
        if (control.spec->kind == SkinKind::Curve) continue;
        control.widget->setToolTip(ControlTip(control.spec->name, control.index));
    }
}

}  // namespace vantrel
