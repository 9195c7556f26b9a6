/*
 * Derives keyboard traversal and tooltips from the created controls in SkinControls::all.
 * EditBoxesInReadingOrder filters the Edit-kind controls down to those that take typing on the
 * page shown. It sorts them by top edge, groups them into rows and sorts each row by left edge.
 * NextEditBox rebuilds that list on every call, so it follows page switches and visibility changes
 * without keeping state. ControlTip looks a name up in a static table, fills in the placeholders
 * from the element index and the frequency limits, and appends a usage hint chosen by the tip's
 * tail; SetControlTips applies it to every control except the curves.
 */
#include "ui/window/ControlKeys.h"

#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/model/Scales.h"
#include "ui/controls/CTpEdit.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

std::vector<CTpEdit*> EditBoxesInReadingOrder(const SkinControls& controls) {
    std::vector<CTpEdit*> boxes;
    for (const SkinControl& control : controls.all) {
        if (control.spec->kind != SkinKind::Edit) continue;
        // The static_cast relies on every control whose spec kind is Edit having been created as a
        // CTpEdit.
        auto* edit = static_cast<CTpEdit*>(control.widget);
        const QWidget* window = edit->window();
        // isVisibleTo the top-level window judges visibility within the window alone, so boxes of
        // the hidden page drop out even before the window itself is shown.
        if (!edit->isVisibleTo(window) || !edit->isEnabled() || edit->IsReadOnly()) continue;
        boxes.push_back(edit);
    }
    // A stable sort keeps creation order among boxes with the same top, which the row split and
    // the left sort below then build on.
    std::stable_sort(boxes.begin(), boxes.end(), [](const CTpEdit* a, const CTpEdit* b) {
        return a->geometry().top() < b->geometry().top();
    });
    // Rows: a box starts a new row once it lies wholly below the first box of the current one.
    std::vector<CTpEdit*> ordered;
    ordered.reserve(boxes.size());
    for (std::size_t first = 0; first < boxes.size();) {
        // QRect::bottom() is top + height - 1. A first box at top 100 with height 20 gives 119, so
        // a box at top 119 joins its row and one at top 120 starts the next.
        const int rowBottom = boxes[first]->geometry().bottom();
        std::size_t end = first + 1;
        while (end < boxes.size() && boxes[end]->geometry().top() <= rowBottom) ++end;
        std::vector<CTpEdit*> row(boxes.begin() + static_cast<std::ptrdiff_t>(first),
                                  boxes.begin() + static_cast<std::ptrdiff_t>(end));
        // Within a row, boxes at the same left keep their top-to-bottom order.
        std::stable_sort(row.begin(), row.end(), [](const CTpEdit* a, const CTpEdit* b) {
            return a->geometry().left() < b->geometry().left();
        });
        ordered.insert(ordered.end(), row.begin(), row.end());
        // end is always at least first + 1, so each pass takes one row and the loop ends.
        first = end;
    }
    return ordered;
}

CTpEdit* NextEditBox(const SkinControls& controls, const QWidget* focused, bool next) {
    const std::vector<CTpEdit*> boxes = EditBoxesInReadingOrder(controls);
    if (boxes.empty()) return nullptr;
    // The focused widget is compared by address; null, or any widget that is not a listed box, is
    // not found.
    const auto at = std::find(boxes.begin(), boxes.end(), focused);
    if (at == boxes.end()) return next ? boxes.front() : boxes.back();
    const auto i = static_cast<std::size_t>(at - boxes.begin());
    const std::size_t n = boxes.size();
    // Adding n - 1 instead of subtracting 1 keeps the unsigned index from wrapping below zero:
    // with 4 boxes, going back from 0 gives (0 + 3) % 4 = 3, and going forward from 3 gives 0.
    return boxes[next ? (i + 1) % n : (i + n - 1) % n];
}

namespace {

// What follows a tip on how its value is set: a knob or fader turned, a box typed into.
enum class Tail : std::uint8_t { None, Turn, Type };

// One row of the tip table: the skin name a control is matched by, its text with placeholders, and
// the hint to append.
struct Tip {
    std::string_view name;
    // "{ch}" is the element's number from 1, "{band}" its graphic band's frequency, "{freq}" the
    // frequency range; only the tip asked for is filled in.
    std::string_view text;
    // Turn appends the drag and key hint, Type the typing hint, None nothing.
    Tail tail;
};

// Looked up by exact, case-sensitive name, and the first match wins; a control whose name is
// missing here gets an empty tip. Several names share one text, such as EQLoadBtn and EQLoad2Btn.
constexpr Tip kTips[] = {
    {"LogoBtn", "The maker's logo", Tail::None},
    {"MuteBtn", "Master mute: mutes every channel", Tail::None},
    {"EQLoadBtn", "Show the EQ page", Tail::None},
    {"EQLoad2Btn", "Show the EQ page", Tail::None},
    {"HomeBtn", "Back to the main page", Tail::None},
    {"EQBack2Btn", "Back to the main page", Tail::None},
    {"WiFiBtn",
     "Reload the setups from the amplifier; right-click to select the adaptor's WiFi "
     "network",
     Tail::None},
    {"ExitBtn", "Noise killer on or off", Tail::None},
    {"OpenBtn", "Open a preset file (Ctrl+O)", Tail::None},
    {"SaveBtn",
     "Save the tune as a preset file (Ctrl+Shift+S; Ctrl+S saves to the preset in "
     "use)",
     Tail::None},
    {"ResetBtn", "Reset all four setups to their start values", Tail::None},
    {"StoreBtn", "Store all four setups in the amplifier", Tail::None},
    {"SetupBtn",
     "Setup {ch}: edit it and let the amplifier play it; right-click for Reset, Copy "
     "and Paste",
     Tail::None},
    {"GroupBtn", "LINK: one edit serves both channels of the pair", Tail::None},
    {"GroupCtlBtn", "CH {ch}: the channel this strip edits; right-click for Reset, Copy and Paste",
     Tail::None},
    {"LevelMuteBtn", "Mute the strip's channels", Tail::None},
    {"LevelLockBtn", "Lock the level", Tail::None},
    {"LevelPlusBtn", "Level one step up (0..100 %, 16 steps)", Tail::None},
    {"LevelReduceBtn", "Level one step down (0..100 %, 16 steps)", Tail::None},
    {"HighPlusBtn", "High-pass frequency up a hundredth of a decade ({freq}; hold to repeat)",
     Tail::None},
    {"HighReduceBtn", "High-pass frequency down a hundredth of a decade ({freq}; hold to repeat)",
     Tail::None},
    {"LowPlusBtn", "Low-pass frequency up a hundredth of a decade ({freq}; hold to repeat)",
     Tail::None},
    {"LowReduceBtn", "Low-pass frequency down a hundredth of a decade ({freq}; hold to repeat)",
     Tail::None},
    {"HighONBtn", "High-pass filter on or off", Tail::None},
    {"LowONBtn", "Low-pass filter on or off", Tail::None},
    {"HighLockBtn", "Lock the high-pass filter", Tail::None},
    {"LowLockBtn", "Lock the low-pass filter", Tail::None},
    {"High6dBBtn", "High-pass slope 6 dB per octave", Tail::None},
    {"High12dBBtn", "High-pass slope 12 dB per octave", Tail::None},
    {"High24dBBtn", "High-pass slope 24 dB per octave", Tail::None},
    {"High36dBBtn", "High-pass slope 36 dB per octave", Tail::None},
    {"High48dBBtn", "High-pass slope 48 dB per octave", Tail::None},
    {"Low6dBBtn", "Low-pass slope 6 dB per octave", Tail::None},
    {"Low12dBBtn", "Low-pass slope 12 dB per octave", Tail::None},
    {"Low24dBBtn", "Low-pass slope 24 dB per octave", Tail::None},
    {"Low36dBBtn", "Low-pass slope 36 dB per octave", Tail::None},
    {"Low48dBBtn", "Low-pass slope 48 dB per octave", Tail::None},
    {"ClipLedStc", "Lit while the amplifier's protection is on", Tail::None},
    {"TimeLedStc", "CH {ch}: lit while the delay section is on", Tail::None},
    {"TimeONBtn", "CH {ch}: delay section (delay and trim) on or off", Tail::None},
    {"TimeDlyKnob", "CH {ch} delay: 0..20 ms in 0.02 ms (1 ms is 34 cm)", Tail::Turn},
    {"TimeAtnKnob", "CH {ch} trim: 0..-30 dB in 0.1 dB", Tail::Turn},
    {"BypassBtn", "Bypass the EQ of the selected channels", Tail::None},
    {"EQBypassBtn", "Bypass the EQ of the selected channels", Tail::None},
    {"ZoomBtn",
     "Open the enlarged response window; right-click a curve for exact response, pair "
     "sum and measurement",
     Tail::None},
    {"EQZoomBtn",
     "Open the enlarged response window; right-click a curve for exact response, pair "
     "sum, measurement and Auto EQ",
     Tail::None},
    {"CEQFcyKnob", "EQ point {ch} frequency: {freq}", Tail::Turn},
    {"CEQQKnob", "EQ point {ch} Q: 0.4..24 in 0.1", Tail::Turn},
    {"CustmEQFader", "EQ point {ch} gain: -24..+6 dB in 0.1 dB", Tail::Turn},
    {"CustmEQGainEdt", "EQ point {ch} gain in dB (-24..+6)", Tail::Type},
    {"CustmEQQEdt", "EQ point {ch} Q (0.4..24)", Tail::Type},
    {"CustmEQFreqEdt", "EQ point {ch} frequency in Hz ({freq})", Tail::Type},
    {"CEQPassBtn", "Bypass EQ point {ch}", Tail::None},
    {"CEQLedStc", "Lit while EQ point {ch} is bypassed", Tail::None},
    {"EqGroupBtn",
     "EDIT CH {ch}: the EQ edits reach this channel; right-click for Reset, Copy and "
     "Paste of its EQ",
     Tail::None},
    {"EQMuteBtn", "Mute CH {ch}", Tail::None},
    {"Eq2GroupBtn", "LINK: one EQ edit serves both channels of the pair", Tail::None},
    {"EQResetBtn", "Flatten the EQ of the channels shown", Tail::None},
    {"EQBandFader", "Graphic EQ band {band} Hz: -15..+6 dB in 0.1 dB", Tail::Turn},
    {"ModelStc", "The amplifier model", Tail::None},
    {"ChStc", "Channel {ch}", Tail::None},
    {"SpChStc", "CH {ch} curve colour", Tail::None},
    {"EQSpChStc", "CH {ch} curve colour", Tail::None},
    {"ChCBox", "CH {ch}: the speaker it drives (position and type)", Tail::None},
    {"ChFLMkStc", "CH {ch}: its speaker", Tail::None},
    {"ChHPFStc", "CH {ch}: high-pass frequency in Hz", Tail::None},
    {"ChLPFStc", "CH {ch}: low-pass frequency in Hz", Tail::None},
    {"ChDLYStc", "CH {ch}: delay in ms", Tail::None},
    {"ChTRIMStc", "CH {ch}: trim in dB", Tail::None},
    {"ChEQStc", "CH {ch}: EQ on or off", Tail::None},
    {"Prompt1Stc", "What the tool did last", Tail::None},
    {"Prompt2Stc", "What the tool did last", Tail::None},
    {"VoltageStc", "The amplifier's supply voltage", Tail::None},
    {"TempStc", "The amplifier's temperature", Tail::None},
    {"RunTimeStc", "The amplifier's running time", Tail::None},
    {"LevelEdit", "Level in % (0..100)", Tail::Type},
    {"HighPassEdit", "High-pass frequency in Hz ({freq}; k for thousands)", Tail::Type},
    {"LowPassEdit", "Low-pass frequency in Hz ({freq}; k for thousands)", Tail::Type},
    {"DlyTimeEdt", "CH {ch} delay in ms (0..20)", Tail::Type},
    {"DlyDisEdt", "CH {ch} delay as a distance in cm (0..680, 34 cm a ms)", Tail::Type},
    {"TrimEdt", "CH {ch} trim in dB (0..-30)", Tail::Type},
    {"EQBandFreqEdt", "Frequency of the graphic band last moved", Tail::None},
    {"EQBandGainEdt", "Gain of the graphic band last moved", Tail::None},
    {"CHLevelBar", "CH {ch} level (0..100 %)", Tail::None},
};

}  // namespace

QString ControlTip(std::string_view name, int index) {
    const auto tip = std::find_if(std::begin(kTips), std::end(kTips),
                                  [name](const Tip& t) { return t.name == name; });
    if (tip == std::end(kTips)) return {};
    // The size is passed explicitly because a string_view need not end in a terminator.
    QString text = QString::fromUtf8(tip->text.data(), static_cast<qsizetype>(tip->text.size()));
    // Element numbers are shown from 1: index 0 reads as 1.
    text.replace(QStringLiteral("{ch}"), QString::number(index + 1));
    // Every placeholder is replaced whether or not the text holds it, since replace does nothing
    // when it is absent. The clamp keeps the array subscript valid for any index: index -1 reads
    // band 0, and an index past the bands reads the last one.
    text.replace(
        QStringLiteral("{band}"),
        QString::number(
            EqBandFrequencies[static_cast<std::size_t>(std::clamp(index, 0, kEqBandCount - 1))]));
    // The range comes from kMinFreq and kMaxFreq, the same for every tip that holds {freq}.
    text.replace(QStringLiteral("{freq}"), QStringLiteral("%1..%2 Hz").arg(kMinFreq).arg(kMaxFreq));
    // Every Tail value is listed, and None falls through to return the filled text unchanged.
    switch (tip->tail) {
        case Tail::Turn:
            return text + QStringLiteral("; drag, wheel, arrow keys, PageUp/PageDown ten steps");
        case Tail::Type:
            return text +
                   QStringLiteral(
                       "; type and press Enter, Escape drops the typing, Tab to the next box");
        case Tail::None:
            break;
    }
    return text;
}

void SetControlTips(const SkinControls& controls) {
    for (const SkinControl& control : controls.all) {
        // A curve's tip is its readout of the curve under the pointer; a second would cover it.
        if (control.spec->kind == SkinKind::Curve) continue;
        // A name without a tip sets an empty QString, which in Qt leaves the control with no
        // tooltip.
        control.widget->setToolTip(ControlTip(control.spec->name, control.index));
    }
}

}  // namespace vantrel
