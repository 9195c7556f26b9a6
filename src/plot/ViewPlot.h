#pragma once

// Drawing the measurement views with QPainter, for the measurement window and for pictures made
// without a window (vantrel-cli view). The numbers come from the core (MeasurementViews); this
// only lays them out: axes, traces, the legend, the dips the auto EQ judged, a cursor readout.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "core/analysis/MeasurementViews.h"

namespace vantrel {

// One measurement's view, computed once and drawn at any zoom.
struct PlotTrace {
    QString Name;
    QColor Colour;
    ViewLine Line;    // frequency and time views
    ViewLine Window;  // impulse and step: the analysis window, 0..1
    Waterfall Decay;
    Spectrogram Picture;
};

// One plot; several stand side by side (before and after a tune).
struct PlotPanel {
    QString Title;
    std::vector<PlotTrace> Traces;  // overlaid; the waterfall and the spectrogram show the first
};

struct PlotScene {
    ViewKind Kind = ViewKind::Magnitude;
    ViewOptions Options;
    std::vector<PlotPanel> Panels;
    std::vector<JudgedDip> Dips;  // marked on the frequency views
};

// What the axes show: frequency views in Hz (log), time views in ms, the spectrogram time across
// and frequency up; Y in the view's unit (dB, degrees, ms, relative level).
struct PlotAxes {
    double XLow = 20.0;
    double XHigh = 20000.0;
    double YLow = -30.0;
    double YHigh = 10.0;
};

// Colours for overlaid measurements, in order.
QColor TraceColour(std::size_t index);

// The view of one measurement (nothing drawable when it lacks what the view needs).
PlotTrace ComputeTrace(const ViewMeasurement& m, ViewKind kind, const ViewOptions& options,
                       const QColor& colour);
PlotScene ComputeScene(const std::vector<std::vector<ViewMeasurement>>& panels,
                       const std::vector<QString>& titles, ViewKind kind,
                       const ViewOptions& options, std::vector<JudgedDip> dips = {});

// Whether the scene has anything to draw; otherwise a sentence saying why not.
std::optional<QString> NothingToDraw(const PlotScene& scene);

// The axes that show the whole of the scene's data.
PlotAxes DefaultAxes(const PlotScene& scene);
bool XIsLog(ViewKind kind);
bool YIsLog(ViewKind kind);

// Where each panel lies in `area`, and the data rectangle inside a panel.
std::vector<QRectF> PanelRects(const PlotScene& scene, const QRectF& area);
QRectF DataRect(const QRectF& panel, const QFontMetrics& metrics);

// Pixel <-> axis value within a data rectangle.
double XToPixel(const PlotAxes& axes, ViewKind kind, const QRectF& data, double x);
double PixelToX(const PlotAxes& axes, ViewKind kind, const QRectF& data, double px);
double YToPixel(const PlotAxes& axes, ViewKind kind, const QRectF& data, double y);
double PixelToY(const PlotAxes& axes, ViewKind kind, const QRectF& data, double py);

// The whole picture; `cursor` (in `area`'s coordinates) draws the crosshair and its readout.
void PaintScene(QPainter& painter, const QRectF& area, const PlotScene& scene,
                const PlotAxes& axes, std::optional<QPointF> cursor = std::nullopt);

// The values under a point of `area`: the axis value(s) and each trace's value there.
QString Readout(const PlotScene& scene, const PlotAxes& axes, const QRectF& area, QPointF at,
                const QFontMetrics& metrics);

// "Magnitude, 1/6 octave", "Phase, wrapped", ...
QString ViewTitle(ViewKind kind, const ViewOptions& options);

}  // namespace vantrel
