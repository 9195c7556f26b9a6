/*
 * Holds the window's control table as one constant array of rows, with a creation order and value
 * ranges that refer to those rows by name. Lookups are linear scans by exact name: FindSkinControl
 * over the rows and SkinRangeOf over six range entries. Each returns a pointer into static
 * storage, or null when nothing matches. The ranges are built once, on first use, from rows of the
 * parameter table, and the frequency knob's bounds are turned into decimal logarithms. SectionOf
 * and IdOf turn a row and an element index into the skin section to read and the control
 * identifier.
 */
#include "core/skin/SkinTable.h"

#include <array>
#include <cmath>

#include "core/model/ParameterTable.h"

namespace vantrel {

namespace {

// Short aliases keep each table row on one line; M, E and B are the Main, Eq and Both page sets.
constexpr SkinKind kButton = SkinKind::ImageButton;
constexpr SkinKind kLed = SkinKind::Led;
constexpr SkinKind kKnob = SkinKind::Knob;
constexpr SkinKind kLabel = SkinKind::Label;
constexpr SkinKind kEdit = SkinKind::Edit;
constexpr SkinPage M = SkinPage::Main;
constexpr SkinPage E = SkinPage::Eq;
constexpr SkinPage B = SkinPage::Both;
constexpr std::uint8_t kToggle = kSkinToggle;
constexpr std::uint8_t kRepeat = kSkinAutoRepeat;

// The control table. Several labels share identifiers with other controls; the window reaches
// every control through its reference, never by identifier, so that does no harm.
constexpr std::array<SkinControlSpec, 86> kTable = {{
    {"LogoBtn", kButton, 1, 1501, B},
    {"MuteBtn", kButton, 1, 1502, B, "", kToggle},
    {"EQLoadBtn", kButton, 1, 1503, M},
    {"HomeBtn", kButton, 1, 1504, E},
    {"WiFiBtn", kButton, 1, 1505, B},
    {"ExitBtn", kButton, 1, 1506, B, "", kToggle},
    {"OpenBtn", kButton, 1, 1507, B},
    {"ResetBtn", kButton, 1, 1508, B},
    {"StoreBtn", kButton, 1, 1509, B},
    {"SaveBtn", kButton, 1, 1510, B},
    {"SetupBtn", kButton, 4, 1511, B, "", kToggle},
    {"GroupBtn", kButton, 3, 1515, M, "", kToggle},
    {"GroupCtlBtn", kButton, 6, 1518, M, "", kToggle},
    {"LevelMuteBtn", kButton, 3, 1524, M, "", kToggle},
    {"LevelLockBtn", kButton, 3, 1527, M, "", kToggle},
    {"LevelPlusBtn", kButton, 3, 1530, M},
    {"LevelReduceBtn", kButton, 3, 1533, M},
    {"HighPlusBtn", kButton, 3, 1536, M, "", kRepeat},
    {"HighReduceBtn", kButton, 3, 1539, M, "", kRepeat},
    {"LowPlusBtn", kButton, 3, 1542, M, "", kRepeat},
    {"LowReduceBtn", kButton, 3, 1545, M, "", kRepeat},
    {"HighONBtn", kButton, 3, 1548, M, "", kToggle},
    {"LowONBtn", kButton, 3, 1551, M, "", kToggle},
    {"HighLockBtn", kButton, 3, 1554, M, "", kToggle},
    {"LowLockBtn", kButton, 3, 1557, M, "", kToggle},
    {"TimeONBtn", kButton, 6, 1560, M, "", kToggle},
    {"High6dBBtn", kButton, 3, 1566, M, "", kToggle},
    {"High12dBBtn", kButton, 3, 1569, M, "", kToggle},
    {"High24dBBtn", kButton, 3, 1572, M, "", kToggle},
    {"High36dBBtn", kButton, 3, 1575, M, "", kToggle},
    {"High48dBBtn", kButton, 3, 1578, M, "", kToggle},
    {"Low6dBBtn", kButton, 3, 1581, M, "", kToggle},
    {"Low12dBBtn", kButton, 3, 1584, M, "", kToggle},
    {"Low24dBBtn", kButton, 3, 1587, M, "", kToggle},
    {"Low36dBBtn", kButton, 3, 1590, M, "", kToggle},
    {"Low48dBBtn", kButton, 3, 1593, M, "", kToggle},
    {"ClipLedStc", kLed, 3, 1599, M},
    {"TimeLedStc", kLed, 6, 1602, M},
    {"TimeDlyKnob", kKnob, 6, 1614, M},
    {"TimeAtnKnob", kKnob, 6, 1620, M},
    {"EQLoad2Btn", kButton, 1, 1596, M},
    {"BypassBtn", kButton, 1, 1597, M, "", kToggle},
    {"ZoomBtn", kButton, 1, 1598, M},
    {"CEQFcyKnob", kKnob, 4, 1680, E},
    {"CEQQKnob", kKnob, 4, 1684, E},
    {"CustmEQFader", SkinKind::Fader, 4, 1688, E},
    {"CustmEQGainEdt", kEdit, 4, 1696, E, "0 dB"},
    {"CustmEQQEdt", kEdit, 4, 1700, E, "0"},
    {"CustmEQFreqEdt", kEdit, 4, 1692, E, "0"},
    {"CEQPassBtn", kButton, 4, 1704, E, "", kToggle},
    {"CEQLedStc", kLed, 4, 1708, E},
    {"EqGroupBtn", kButton, 6, 1712, E, "", kToggle},
    {"EQMuteBtn", kButton, 6, 1721, E, "", kToggle},
    {"Eq2GroupBtn", kButton, 3, 1718, E, "", kToggle},
    {"EQBack2Btn", kButton, 1, 1727, E},
    {"EQBypassBtn", kButton, 1, 1728, E, "", kToggle},
    {"EQZoomBtn", kButton, 1, 1729, E},
    {"EQResetBtn", kButton, 1, 1730, E},
    {"EQBandFader", SkinKind::BandFaderBank, kEqBandCount, kBandFaderFirstId, E},
    {"ModelStc", kLabel, 1, 1644, B, "KV-PX6 "},
    {"ChStc", kLabel, 6, 1645, B, "CH ", kSkinNumbered},
    {"SpChStc", kLabel, 6, 1651, M, "CH", kSkinNumbered},
    {"EQSpChStc", kLabel, 6, 1764, E, "CH", kSkinNumbered},
    {"ChCBox", SkinKind::List, 6, 1657, B},
    {"ChFLMkStc", kLabel, 6, 1663, B, "OFF"},
    {"ChHPFStc", kLabel, 6, 1669, B, "1000"},
    {"ChLPFStc", kLabel, 6, 1675, B, "10000"},
    {"ChDLYStc", kLabel, 6, 1681, B, "0"},
    {"ChTRIMStc", kLabel, 6, 1687, B, "0"},
    {"ChEQStc", kLabel, 6, 1693, B, "OFF"},
    {"Prompt1Stc", kLabel, 1, 1699, B, ""},
    {"Prompt2Stc", kLabel, 1, 1670, B, ""},
    {"VoltageStc", kLabel, 1, 1671, B, "- V"},
    {"TempStc", kLabel, 1, 1672, B, "- C"},
    {"RunTimeStc", kLabel, 1, 1673, B, "-"},
    {"LevelEdit", kEdit, 3, 1605, M, "0 %"},
    {"HighPassEdit", kEdit, 3, 1608, M, "1000 Hz"},
    {"LowPassEdit", kEdit, 3, 1611, M, "10000 Hz"},
    {"DlyTimeEdt", kEdit, 6, 1626, M, "0 ms"},
    {"DlyDisEdt", kEdit, 6, 1632, M, "0 cm"},
    {"TrimEdt", kEdit, 6, 1638, M, "0 dB"},
    {"EQBandFreqEdt", kEdit, 1, 1762, E, "40 Hz", kSkinReadOnly},
    {"EQBandGainEdt", kEdit, 1, 1763, E, "0 dB", kSkinReadOnly},
    {"CHLevelBar", SkinKind::LevelBar, 6, 1674, B, "", kSkinSharedId},
    {"SpectrumCurve", SkinKind::Curve, 1, 1770, M},
    {"EQSpectrumCurve", SkinKind::Curve, 1, 1771, E, "", kSkinPointEditing},
}};

// 0.02 x the integer part of (log10(f) / 0.02 + 0.5): the frequency knob works in decimal
// logarithms on a grid of 0.02.
float FrequencyKnobValue(double hertz) {
    // Rounds half up to the nearest 0.02. For 1000 Hz, log10 is 3 and 150.5 floors to 150, giving
    // 3.00. For 20 Hz, log10 is 1.30103 and 65.55 floors to 65, giving 1.30.
    return static_cast<float>(0.02 * std::floor(std::log10(hertz) / 0.02 + 0.5));
}

// Pairs a control name with the range SkinRangeOf returns for it. The name must equal the row's
// name exactly, because the lookup compares whole strings.
struct NamedRange {
    std::string_view name;
    SkinValueRange range;
};

// A control's range, default and step: the value's row of the parameter table.
SkinValueRange RangeOf(const ParamSpec& spec) {
    // The parameter's step is used both as the value step and as the per-pixel drag rate.
    const auto step = static_cast<float>(spec.Step);
    return {static_cast<float>(spec.Low), static_cast<float>(spec.High),
            static_cast<float>(spec.Default), step, step};
}

// The array is a function-local static, so it is built on the first call and every later call
// returns the same storage. This keeps pointers from SkinRangeOf valid. The two locals are
// recomputed on each call but are read only during that first initialisation.
const std::array<NamedRange, 6>& Ranges() {
    const ParamSpec& freq = param::PointFreq;
    const auto freqStep = static_cast<float>(freq.Step);
    // The frequency knob's minimum, maximum and value are in log10 units from FrequencyKnobValue.
    // Its step and drag rate are the parameter's step, taken unchanged.
    static const std::array<NamedRange, 6> ranges = {{
        {"TimeDlyKnob", RangeOf(param::DelayTime)},
        {"TimeAtnKnob", RangeOf(param::Trim)},
        {"CEQFcyKnob",
         {FrequencyKnobValue(freq.Low), FrequencyKnobValue(freq.High),
          FrequencyKnobValue(freq.Default), freqStep, freqStep}},
        {"CEQQKnob", RangeOf(param::PointQ)},
        {"CustmEQFader", RangeOf(param::PointGain)},
        {"EQBandFader", RangeOf(param::BandGain)},
    }};
    return ranges;
}

}  // namespace

// GroupBtn has count 3, so element 2 reads section GroupBtn2. LogoBtn has count 1 and reads
// LogoBtn. EQBandFader reads EQBandFader for every index, because the whole bank comes from one
// section.
std::string SkinControlSpec::SectionOf(int index) const {
    // Single controls and the band fader bank read one section named after the control.
    if (count == 1 || kind == SkinKind::BandFaderBank) return std::string(name);
    return std::string(name) + std::to_string(index);
}

// The span views the static array, so it stays valid for the program's life. It lists rows in
// table order, which differs from the creation order.
std::span<const SkinControlSpec> SkinControlTable() { return kTable; }

// Scans the 86 rows in order; the first row with exactly this name wins, and an unknown name gives
// null.
const SkinControlSpec* FindSkinControl(std::string_view name) {
    for (const SkinControlSpec& spec : kTable) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

// Built once, on the first call. Every group of more than one name holds rows with the same count:
// 3 for the strip group and the level edits, 6 for the channel, label and delay groups, and 4 for
// the band group. This shared count is what lets their elements be created index by index across
// the group.
const std::vector<std::vector<std::string_view>>& SkinCreationOrder() {
    static const std::vector<std::vector<std::string_view>> order = {
        {"LogoBtn"},
        {"MuteBtn"},
        {"EQLoadBtn"},
        {"HomeBtn"},
        {"WiFiBtn"},
        {"ExitBtn"},
        {"OpenBtn"},
        {"ResetBtn"},
        {"StoreBtn"},
        {"SaveBtn"},
        {"SetupBtn"},
        {"GroupBtn"},
        {"GroupCtlBtn"},
        // strip by strip
        {"LevelMuteBtn",  "LevelLockBtn", "LevelPlusBtn", "LevelReduceBtn", "HighPlusBtn",
         "HighReduceBtn", "LowPlusBtn",   "LowReduceBtn", "HighONBtn",      "LowONBtn",
         "HighLockBtn",   "LowLockBtn",   "High6dBBtn",   "High12dBBtn",    "High24dBBtn",
         "High36dBBtn",   "High48dBBtn",  "Low6dBBtn",    "Low12dBBtn",     "Low24dBBtn",
         "Low36dBBtn",    "Low48dBBtn",   "ClipLedStc"},
        // channel by channel
        {"TimeONBtn", "TimeLedStc", "TimeDlyKnob", "TimeAtnKnob"},
        {"EQLoad2Btn"},
        {"BypassBtn"},
        {"ZoomBtn"},
        // band by band
        {"CEQFcyKnob", "CEQQKnob", "CustmEQFader", "CustmEQGainEdt", "CustmEQQEdt",
         "CustmEQFreqEdt", "CEQPassBtn", "CEQLedStc"},
        {"EqGroupBtn", "EQMuteBtn"},
        {"Eq2GroupBtn"},
        {"EQBack2Btn"},
        {"EQBypassBtn"},
        {"EQZoomBtn"},
        {"EQResetBtn"},
        {"EQBandFader"},
        {"ModelStc"},
        {"ChStc", "SpChStc", "EQSpChStc"},
        {"ChCBox", "ChFLMkStc", "ChHPFStc", "ChLPFStc", "ChDLYStc", "ChTRIMStc", "ChEQStc"},
        {"Prompt1Stc"},
        {"Prompt2Stc"},
        {"VoltageStc"},
        {"TempStc"},
        {"RunTimeStc"},
        {"LevelEdit", "HighPassEdit", "LowPassEdit"},
        {"DlyTimeEdt", "DlyDisEdt", "TrimEdt"},
        {"EQBandFreqEdt"},
        {"EQBandGainEdt"},
        {"CHLevelBar"},
        {"SpectrumCurve"},
        {"EQSpectrumCurve"},
    };
    return order;
}

// Only the six knob and fader names in Ranges have a range; any other name, buttons and labels
// included, gives null. The pointer refers to the static array and stays valid.
const SkinValueRange* SkinRangeOf(std::string_view name) {
    for (const NamedRange& entry : Ranges()) {
        if (entry.name == name) return &entry.range;
    }
    return nullptr;
}

}  // namespace vantrel
