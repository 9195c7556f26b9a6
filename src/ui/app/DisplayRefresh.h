#pragma once

#include <QColor>
#include <array>
#include <cstdint>

#include "core/model/ParameterModel.h"

namespace vantrel {

struct SkinControls;
class CSpectrumDisplya;

// The one place the skinned controls are set from the tune: every shown value of a setup, the
// layout of the channel columns and pair strips for the amplifier's channel count, and the EQ
// selection. It only reads the model: whatever the model must be for showing (a bridged
// amplifier's linked pair, the setup index within range) is the tune owner's to keep. A control
// that already shows its value is left as it is: a knob turned between two steps of its value's
// grid stays where the hand put it, and a box holding typing not yet entered keeps it. Holds no
// widgets of its own; the window owns both the controls and the model, and both outlive this
// object.
class DisplayRefresh {
public:
    static inline const QColor kUnselectedColor{180, 180, 180};

    DisplayRefresh(SkinControls& controls, const ParameterModel& model);

    // The spectrum window is created after the controls; null until then.
    void SetSpectrumWindow(CSpectrumDisplya* window) { m_spectrumWindow = window; }
    // The graphic band whose frequency and gain the EQ page's two boxes show; limited to 0..26.
    void SetSelectedBand(int band);
    int SelectedBand() const { return m_selectedBand; }

    // Rewrites every displayed value from `setup` and lays out the strips. A setup outside 0..3
    // is ignored (returns false).
    bool RefreshSetupDisplay(int setup);
    // Enables the columns and strips of the effective channel count, disables the rest; a
    // one-channel model shows pair 1 linked.
    void LayoutChannelStrips();
    // Shows the EQ selection (GroupEQFlag) of `setup`: the EQ page's selection buttons when it is
    // the current one, the channel labels' colours, and the curves redrawn.
    void ShowEqSelection(int setup);

    // The channel the EQ page shows: the highest set bit of the flag, channel 1 (index 0) for 0.
    static int ShownEqChannel(std::uint8_t groupEqFlag);
    int ShownEqChannel() const;  // of the current setup
    // Colour of channel c's labels and curve; grey when its GroupEQFlag bit is clear.
    static QColor ChannelColor(int c);
    static QColor LabelColor(std::uint8_t groupEqFlag, int c);

private:
    // The current setup, within 0..3 whatever the model says.
    int CurrentSetup() const;
    void ShowPairStrip(const SetupRecord& setup, int pair);
    void ShowChannelColumn(const SetupRecord& setup, int c, int channelCount);
    void ShowEqChannel(const SetupRecord& setup);
    void PointCurvesAt(const SetupRecord& setup, int channelCount);
    void EnablePairStrip(const ChannelRecord& ch, int pair);
    void DisablePairStrip(int pair);
    void EnableColumn(int c);
    void DisableColumn(int c);
    void ShowSinglePairLinked();

    SkinControls& m_controls;
    const ParameterModel& m_model;
    CSpectrumDisplya* m_spectrumWindow = nullptr;
    int m_selectedBand = 0;
};

}  // namespace vantrel
