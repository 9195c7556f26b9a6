#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>

#include "ui/controls/ControlHost.h"
#include "ui/curves/CSpectrumCtl.h"
#include "core/model/ParameterModel.h"
#include "ui/skin/SkinReader.h"

namespace vantrel {

class CTpStatic;

inline constexpr int kZoomSpectrumCurveId = 1772;
inline constexpr int kSpDispChStcFirstId = 1773;  // label n has 1773 + n

// "Spectrum Display": the current setup's response curves enlarged in a window of their own, on
// the "SpBkg" picture, with a "CH" label per channel. Clicking a label shows that channel alone in
// full colour; the choice is the window's own view, never the setup's EQ group, and lasts while the
// window has the focus: hiding, closing or leaving it shows the EQ group again. Closing only hides
// the window. It shows the curve it enlarges the way that curve is shown (classic or exact, pair
// sum, measurement) and keeps the two in step. It can be resized: the picture, the curve and the
// labels scale with the window.
class CSpectrumDisplya : public QWidget, public ControlHost {
public:
    // Built hidden from `skin`; `background` is the "SpBkg" entry as LoadSkinBackgrounds read it,
    // its picture read through the picture cache. `mainWindow` (not owned, may be null) is the
    // window from which gaining the focus shows the EQ group anew.
    CSpectrumDisplya(const SkinReader& skin, const SkinBackground& background, QWidget* mainWindow);
    ~CSpectrumDisplya() override;

    // The setup the zoom curve draws (may be null) and the amplifier's channel count.
    void SetSetup(const SetupRecord* setup, int channelCount);
    const SetupRecord* Setup() const;

    // The zoom buttons: shows the window with its curve and brings it to the front.
    void ShowSpectrum();
    // The curve the window enlarges (not owned, may be null): the zoom curve takes over its view,
    // and a change of the view on either curve reaches the other.
    void Enlarge(CSpectrumCtl* source);
    CSpectrumCtl* Source() const { return m_source; }

    // Label n in channel n's colour when the channel is shown selected, else grey.
    void UpdateChannelLabels();

    // Label clicks arrive here as WM_COMMAND with identifiers 1773..1778.
    void OnControlMessage(const ControlMessage& message) override;

    CSpectrumCtl* ZoomCurve() const { return m_zoomCurve; }
    CTpStatic* ChannelLabel(int n) const;
    const QImage& Background() const { return m_background; }
    // The channels shown selected: the one a label chose, else the setup's EQ group.
    std::uint8_t ShownGroup() const;

    static inline const QColor kUnselectedLabelColor{180, 180, 180};

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnChannelLabelClicked(int n);
    // Back to showing the setup's EQ group.
    void ShowEqGroup();

    // A rectangle of the skin, placed on the picture at its own size, scaled to the window.
    QRect Scaled(const QRect& skinRect) const;

    QImage m_background;
    QImage m_scaledBackground;  // m_background at the window's size
    QPointer<QWidget> m_mainWindow;
    CSpectrumCtl* m_zoomCurve = nullptr;
    std::array<CTpStatic*, kChannelCount> m_labels{};
    // Where the skin puts the curve and the labels at the picture's own size.
    QRect m_curveRect;
    std::array<QRect, kChannelCount> m_labelRects{};
    QPointer<CSpectrumCtl> m_source;
};

}  // namespace vantrel
