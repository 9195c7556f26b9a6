/*
 * Declares the typed handles to every control built from the skin and the one walk that pairs each
 * handle with its skin name. CreateSkinControls fills both the named fields and the
 * creation-ordered list in all, which ControlKeys and page switching then read. ForEachField lets
 * binding code visit the fields by name, whether a field is a single pointer or a fixed array of
 * pointers. Every pointer here is non-owning: the window, as Qt parent, owns the widgets, so the
 * handles stay valid only as long as the window lives.
 */
#pragma once

#include <QColor>
#include <QSize>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ParameterModel.h"
#include "core/skin/SkinTable.h"
#include "ui/skin/SkinGeometry.h"

class QWidget;

namespace vantrel {

class SkinReader;
class CGdipButton;
class CLedCtl;
class CProgressBar;
class CFaderCtrl;
class CKnob;
class CTpStatic;
class CTpEdit;
class CTpComboBox;
class CSpectrumCtl;

// One created control.
struct SkinControl {
    // The table row the control was made from; its kind decides what the widget really is, and its
    // name finds the tooltip.
    const SkinControlSpec* spec = nullptr;
    // The element's position within its arrayed field, from 0. ControlTip shows it as index + 1
    // and uses it as the graphic band's subscript.
    int index = 0;
    int id = 0;
    // The created widget, typed only as QWidget; users cast it according to spec->kind.
    QWidget* widget = nullptr;
};

// Every control built from the skin, owned by the window (their Qt parent). Fields carry the skin
// names; arrays by index.
struct SkinControls {
    // A fixed array of non-owning pointers; the {} initialisers set every slot to null until
    // creation fills it.
    template <typename T, std::size_t N>
    using Array = std::array<T*, N>;
    // The three strips of the level and filter controls, as opposed to the per-channel arrays.
    static constexpr std::size_t kStrips = 3;
    // Per-channel arrays follow the model's channel count.
    static constexpr std::size_t kChannels = kChannelCount;
    // Counts the custom EQ points, which size the arrays of knobs, faders, boxes and pass buttons
    // below; the graphic EQ faders use kEqBandCount instead.
    static constexpr std::size_t kBands = kCustomPointCount;

    CGdipButton* LogoBtn = nullptr;
    CGdipButton* MuteBtn = nullptr;
    CGdipButton* EQLoadBtn = nullptr;
    CGdipButton* HomeBtn = nullptr;
    CGdipButton* WiFiBtn = nullptr;
    CGdipButton* ExitBtn = nullptr;
    CGdipButton* OpenBtn = nullptr;
    CGdipButton* ResetBtn = nullptr;
    CGdipButton* StoreBtn = nullptr;
    CGdipButton* SaveBtn = nullptr;
    // Setup buttons are sized by kSetupCount, neither by strip nor by channel.
    Array<CGdipButton, kSetupCount> SetupBtn{};
    Array<CGdipButton, kStrips> GroupBtn{};
    Array<CGdipButton, kChannels> GroupCtlBtn{};
    Array<CGdipButton, kStrips> LevelMuteBtn{};
    Array<CGdipButton, kStrips> LevelLockBtn{};
    Array<CGdipButton, kStrips> LevelPlusBtn{};
    Array<CGdipButton, kStrips> LevelReduceBtn{};
    Array<CGdipButton, kStrips> HighPlusBtn{};
    Array<CGdipButton, kStrips> HighReduceBtn{};
    Array<CGdipButton, kStrips> LowPlusBtn{};
    Array<CGdipButton, kStrips> LowReduceBtn{};
    Array<CGdipButton, kStrips> HighONBtn{};
    Array<CGdipButton, kStrips> LowONBtn{};
    Array<CGdipButton, kStrips> HighLockBtn{};
    Array<CGdipButton, kStrips> LowLockBtn{};
    Array<CGdipButton, kChannels> TimeONBtn{};
    Array<CGdipButton, kStrips> High6dBBtn{};
    Array<CGdipButton, kStrips> High12dBBtn{};
    Array<CGdipButton, kStrips> High24dBBtn{};
    Array<CGdipButton, kStrips> High36dBBtn{};
    Array<CGdipButton, kStrips> High48dBBtn{};
    Array<CGdipButton, kStrips> Low6dBBtn{};
    Array<CGdipButton, kStrips> Low12dBBtn{};
    Array<CGdipButton, kStrips> Low24dBBtn{};
    Array<CGdipButton, kStrips> Low36dBBtn{};
    Array<CGdipButton, kStrips> Low48dBBtn{};
    Array<CLedCtl, kStrips> ClipLedStc{};
    Array<CLedCtl, kChannels> TimeLedStc{};
    // The delay and trim knobs are per channel, while the filter and level buttons are per strip.
    Array<CKnob, kChannels> TimeDlyKnob{};
    Array<CKnob, kChannels> TimeAtnKnob{};
    CGdipButton* EQLoad2Btn = nullptr;
    CGdipButton* BypassBtn = nullptr;
    CGdipButton* ZoomBtn = nullptr;
    Array<CKnob, kBands> CEQFcyKnob{};
    Array<CKnob, kBands> CEQQKnob{};
    Array<CFaderCtrl, kBands> CustmEQFader{};
    // Edit boxes like these are what Tab visits; EditBoxesInReadingOrder drops any that are
    // hidden, disabled or read-only.
    Array<CTpEdit, kBands> CustmEQGainEdt{};
    Array<CTpEdit, kBands> CustmEQQEdt{};
    Array<CTpEdit, kBands> CustmEQFreqEdt{};
    Array<CGdipButton, kBands> CEQPassBtn{};
    Array<CLedCtl, kBands> CEQLedStc{};
    Array<CGdipButton, kChannels> EqGroupBtn{};
    Array<CGdipButton, kChannels> EQMuteBtn{};
    Array<CGdipButton, kStrips> Eq2GroupBtn{};
    CGdipButton* EQBack2Btn = nullptr;
    CGdipButton* EQBypassBtn = nullptr;
    CGdipButton* EQZoomBtn = nullptr;
    CGdipButton* EQResetBtn = nullptr;
    // Sized by kEqBandCount, the same bound that ControlTip clamps its band index to.
    Array<CFaderCtrl, kEqBandCount> EQBandFader{};
    CTpStatic* ModelStc = nullptr;
    // The channel readouts, one per channel, each with its channel number from 0 as index.
    Array<CTpStatic, kChannels> ChStc{};
    Array<CTpStatic, kChannels> SpChStc{};
    Array<CTpStatic, kChannels> EQSpChStc{};
    Array<CTpComboBox, kChannels> ChCBox{};
    Array<CTpStatic, kChannels> ChFLMkStc{};
    Array<CTpStatic, kChannels> ChHPFStc{};
    Array<CTpStatic, kChannels> ChLPFStc{};
    Array<CTpStatic, kChannels> ChDLYStc{};
    Array<CTpStatic, kChannels> ChTRIMStc{};
    Array<CTpStatic, kChannels> ChEQStc{};
    CTpStatic* Prompt1Stc = nullptr;
    CTpStatic* Prompt2Stc = nullptr;
    CTpStatic* VoltageStc = nullptr;
    CTpStatic* TempStc = nullptr;
    CTpStatic* RunTimeStc = nullptr;
    // The strips' level and filter boxes take typing; their tooltips end with the Enter and Tab
    // hint.
    Array<CTpEdit, kStrips> LevelEdit{};
    Array<CTpEdit, kStrips> HighPassEdit{};
    Array<CTpEdit, kStrips> LowPassEdit{};
    Array<CTpEdit, kChannels> DlyTimeEdt{};
    Array<CTpEdit, kChannels> DlyDisEdt{};
    Array<CTpEdit, kChannels> TrimEdt{};
    // Single boxes showing the graphic band last moved; their tips carry no typing hint.
    CTpEdit* EQBandFreqEdt = nullptr;
    CTpEdit* EQBandGainEdt = nullptr;
    Array<CProgressBar, kChannels> CHLevelBar{};
    // The response curves keep their own tooltips, since SetControlTips skips the Curve kind.
    CSpectrumCtl* SpectrumCurve = nullptr;
    CSpectrumCtl* EQSpectrumCurve = nullptr;

    // Every control in creation order, with its row, index and identifier.
    std::vector<SkinControl> all;
};

// Calls visit(field, name) for every control field of `c` (a SkinControls, const or not) with the
// skin name it is bound from: the one list of the fields, which the binding and its tests walk.
template <typename Controls, typename Visit>
void ForEachField(Controls& c, Visit&& visit) {
    // visit is called with single pointers and with arrays alike, so it must accept both, as a
    // generic lambda does. Taking c by reference lets the visitor assign the fields when c is not
    // const.
    visit(c.LogoBtn, "LogoBtn");
    visit(c.MuteBtn, "MuteBtn");
    visit(c.EQLoadBtn, "EQLoadBtn");
    visit(c.HomeBtn, "HomeBtn");
    visit(c.WiFiBtn, "WiFiBtn");
    visit(c.ExitBtn, "ExitBtn");
    visit(c.OpenBtn, "OpenBtn");
    visit(c.ResetBtn, "ResetBtn");
    visit(c.StoreBtn, "StoreBtn");
    visit(c.SaveBtn, "SaveBtn");
    // The first arrayed field: from here on, the visitor gets a whole std::array rather than one
    // pointer.
    visit(c.SetupBtn, "SetupBtn");
    visit(c.GroupBtn, "GroupBtn");
    visit(c.GroupCtlBtn, "GroupCtlBtn");
    visit(c.LevelMuteBtn, "LevelMuteBtn");
    visit(c.LevelLockBtn, "LevelLockBtn");
    visit(c.LevelPlusBtn, "LevelPlusBtn");
    visit(c.LevelReduceBtn, "LevelReduceBtn");
    visit(c.HighPlusBtn, "HighPlusBtn");
    visit(c.HighReduceBtn, "HighReduceBtn");
    visit(c.LowPlusBtn, "LowPlusBtn");
    visit(c.LowReduceBtn, "LowReduceBtn");
    visit(c.HighONBtn, "HighONBtn");
    visit(c.LowONBtn, "LowONBtn");
    visit(c.HighLockBtn, "HighLockBtn");
    visit(c.LowLockBtn, "LowLockBtn");
    visit(c.TimeONBtn, "TimeONBtn");
    visit(c.High6dBBtn, "High6dBBtn");
    visit(c.High12dBBtn, "High12dBBtn");
    visit(c.High24dBBtn, "High24dBBtn");
    visit(c.High36dBBtn, "High36dBBtn");
    visit(c.High48dBBtn, "High48dBBtn");
    visit(c.Low6dBBtn, "Low6dBBtn");
    visit(c.Low12dBBtn, "Low12dBBtn");
    visit(c.Low24dBBtn, "Low24dBBtn");
    visit(c.Low36dBBtn, "Low36dBBtn");
    visit(c.Low48dBBtn, "Low48dBBtn");
    visit(c.ClipLedStc, "ClipLedStc");
    visit(c.TimeLedStc, "TimeLedStc");
    visit(c.TimeDlyKnob, "TimeDlyKnob");
    visit(c.TimeAtnKnob, "TimeAtnKnob");
    visit(c.EQLoad2Btn, "EQLoad2Btn");
    visit(c.BypassBtn, "BypassBtn");
    visit(c.ZoomBtn, "ZoomBtn");
    visit(c.CEQFcyKnob, "CEQFcyKnob");
    visit(c.CEQQKnob, "CEQQKnob");
    visit(c.CustmEQFader, "CustmEQFader");
    visit(c.CustmEQGainEdt, "CustmEQGainEdt");
    visit(c.CustmEQQEdt, "CustmEQQEdt");
    visit(c.CustmEQFreqEdt, "CustmEQFreqEdt");
    visit(c.CEQPassBtn, "CEQPassBtn");
    visit(c.CEQLedStc, "CEQLedStc");
    visit(c.EqGroupBtn, "EqGroupBtn");
    visit(c.EQMuteBtn, "EQMuteBtn");
    visit(c.Eq2GroupBtn, "Eq2GroupBtn");
    visit(c.EQBack2Btn, "EQBack2Btn");
    visit(c.EQBypassBtn, "EQBypassBtn");
    visit(c.EQZoomBtn, "EQZoomBtn");
    visit(c.EQResetBtn, "EQResetBtn");
    visit(c.EQBandFader, "EQBandFader");
    visit(c.ModelStc, "ModelStc");
    visit(c.ChStc, "ChStc");
    visit(c.SpChStc, "SpChStc");
    visit(c.EQSpChStc, "EQSpChStc");
    visit(c.ChCBox, "ChCBox");
    visit(c.ChFLMkStc, "ChFLMkStc");
    visit(c.ChHPFStc, "ChHPFStc");
    visit(c.ChLPFStc, "ChLPFStc");
    visit(c.ChDLYStc, "ChDLYStc");
    visit(c.ChTRIMStc, "ChTRIMStc");
    visit(c.ChEQStc, "ChEQStc");
    visit(c.Prompt1Stc, "Prompt1Stc");
    visit(c.Prompt2Stc, "Prompt2Stc");
    visit(c.VoltageStc, "VoltageStc");
    visit(c.TempStc, "TempStc");
    visit(c.RunTimeStc, "RunTimeStc");
    visit(c.LevelEdit, "LevelEdit");
    visit(c.HighPassEdit, "HighPassEdit");
    visit(c.LowPassEdit, "LowPassEdit");
    visit(c.DlyTimeEdt, "DlyTimeEdt");
    visit(c.DlyDisEdt, "DlyDisEdt");
    visit(c.TrimEdt, "TrimEdt");
    visit(c.EQBandFreqEdt, "EQBandFreqEdt");
    visit(c.EQBandGainEdt, "EQBandGainEdt");
    visit(c.CHLevelBar, "CHLevelBar");
    visit(c.SpectrumCurve, "SpectrumCurve");
    // A field added to SkinControls but not listed here is never visited by this walk.
    visit(c.EQSpectrumCurve, "EQSpectrumCurve");
}

// Creates every control of the table as a child of `window`, in creation order, from the skin's
// sections, and applies the settings that follow creation: the EQ page set starts hidden. The
// response curves get `firstSetup` (may be null) to draw.
SkinControls CreateSkinControls(QWidget* window, const SkinReader& skin,
                                const SetupRecord* firstSetup);

// Shows the controls of `page` (Main or Eq) and hides those of the other page; controls on both
// pages are left alone.
void ShowPageSet(const SkinControls& controls, SkinPage page);

}  // namespace vantrel
