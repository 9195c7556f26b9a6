#pragma once

#include <array>
#include <vector>

#include "ui/app/EditorContext.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

class CFaderCtrl;
class CGdipButton;
class CKnob;
class CSpectrumCtl;
class CTpEdit;

// The controls the EQ editor takes input from.
struct EqControls {
    template <typename T>
    using Points = std::array<T*, SkinControls::kBands>;

    std::array<CGdipButton*, SkinControls::kChannels> select{};
    std::array<CGdipButton*, SkinControls::kStrips> pairSelect{};
    std::array<CFaderCtrl*, kEqBandCount> bands{};
    Points<CFaderCtrl> pointGain{};
    Points<CKnob> pointQ{}, pointFreq{};
    Points<CTpEdit> pointFreqBox{}, pointGainBox{}, pointQBox{};
    Points<CGdipButton> pointBypass{};
    std::array<CGdipButton*, 2> bypass{};  // one on each page
    CGdipButton* reset = nullptr;
    std::array<CSpectrumCtl*, 2> curves{};  // main page, EQ page

    static EqControls Of(const SkinControls& k);
};

// The EQ page: channel and pair selection, the 27 graphic band faders, the four custom points
// (fader, knobs, typed boxes, bypass), EQ bypass on both pages, the graphic EQ reset and the
// points dragged on the response curves. An edit reaches every channel of the current setup's
// GroupEQFlag; the page shows the channel of its highest bit.
class EqEditor {
public:
    EqEditor(EditorContext& context, const EqControls& controls)
        : m_ctx(context), m_controls(controls) {}
    void Register(HandlerTable& table);

private:
    void OnChannelSelect(int c);
    void OnPairSelect(int p);
    void OnBand(int b);
    void OnPointGainFader(int j);
    void OnPointQKnob(int j);
    void OnPointFreqKnob(int j);
    void OnPointTyped(int j, float EqPoint::*field);
    void OnPointBypass(int j);
    void OnEqBypass();
    void OnEqReset();
    void OnCurvePointMoved(const ControlMessage& message);

    // The channels an EQ edit reaches: the GroupEQFlag bits below the effective channel count.
    // A flag without such a bit leaves the page showing channel 1, which is then the one edited,
    // so the page's controls never move without the model.
    std::vector<int> Targets() const;
    // Point j of every target gets `value` in `field`.
    void SetPointValue(int j, float EqPoint::*field, float value);

    EditorContext& m_ctx;
    EqControls m_controls;
};

}  // namespace vantrel
