/*
 * Keeps a scene and its axis ranges; every wheel turn, key and drag only rewrites the ranges and
 * repaints. PaintScene, PanelRects, DataRect and PixelToX/PixelToY do the drawing and the
 * pixel-to-value work. The local Zoom and Pan helpers work in octaves on log axes, so each step is
 * even across the range. A drag keeps the axes from the press and recomputes from them on every
 * move. The pointer position is passed to PaintScene for the readout and cleared when the pointer
 * leaves.
 */
#include "ui/curves/MeasurementPlot.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace vantrel {

namespace {

// One notch or key press narrows the span 1.25 times; two notches at once give 1.25 squared,
// 1.5625.
constexpr double kZoomStep = 1.25;
// Arrow keys move the shown range by a tenth of its span.
constexpr double kPanStep = 0.1;
// The narrowest spans a zoom reaches: a twentieth of an octave, a hundredth of a ms or a unit.
constexpr double kMinLogSpan = 1.0 / 20.0;
constexpr double kMinLinearSpan = 0.01;

// Zooms the range low..high by `factor` around `at` (an axis value), on a log scale or not.
void Zoom(double& low, double& high, double factor, double at, bool log) {
    // On a log axis this works in octaves, and `share` keeps `at` at the same fraction of the
    // width, so the value under the pointer stays put. Example: 20..20000 Hz is 9.97 octaves;
    // factor 1.25 at 1000 Hz gives about 44 Hz..10.9 kHz.
    if (log) {
        const double l = std::log2(low), h = std::log2(high), a = std::log2(at);
        const double span = std::max((h - l) / factor, kMinLogSpan);
        const double share = (a - l) / (h - l);
        low = std::exp2(a - share * span);
        high = std::exp2(a - share * span + span);
    } else {
        const double span = std::max((high - low) / factor, kMinLinearSpan);
        // Linear example: 0..100 with factor 2 at 25 gives share 0.25 and a new range of
        // 12.5..62.5.
        const double share = (at - low) / (high - low);
        low = at - share * span;
        high = low + span;
    }
}

// Shifts the range by `share` of its span. On a log axis both ends take the same factor, so the
// number of octaves is kept: 100..1600 Hz with share 0.1 moves 0.4 octave, to about 132..2111 Hz.
void Pan(double& low, double& high, double share, bool log) {
    if (log) {
        const double step = std::log2(high / low) * share;
        low *= std::exp2(step);
        high *= std::exp2(step);
    } else {
        const double step = (high - low) * share;
        low += step;
        high += step;
    }
}

}  // namespace

// Mouse tracking lets moves without a button update the cursor readout. Strong focus lets the keys
// reach keyPressEvent after a click or Tab.
MeasurementPlot::MeasurementPlot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Wheel: zoom the frequency or time axis (Ctrl: the level axis); "
                              "drag: pan; double click or Home: show all; keys + - PageUp "
                              "PageDown and the arrows do the same"));
}

void MeasurementPlot::SetScene(PlotScene scene, bool keepAxes) {
    // The kind is compared before the move, because m_scene is replaced next. The axes fall back
    // to DefaultAxes unless the caller asks to keep them and the view kind is unchanged.
    const bool sameView = scene.Kind == m_scene.Kind;
    m_scene = std::move(scene);
    if (!(keepAxes && sameView)) m_axes = DefaultAxes(m_scene);
    update();
}

void MeasurementPlot::SetAxes(const PlotAxes& axes) {
    m_axes = axes;
    update();
}

void MeasurementPlot::ResetAxes() { SetAxes(DefaultAxes(m_scene)); }

QRectF MeasurementPlot::DataRectAt(QPointF at) const {
    const std::vector<QRectF> panels = PanelRects(m_scene, QRectF(rect()));
    // The last panel that contains the point wins, and the first is the fallback, so PanelRects
    // must return at least one rectangle.
    QRectF chosen = panels.front();
    for (const QRectF& panel : panels) {
        if (panel.contains(at)) chosen = panel;
    }
    return DataRect(chosen, fontMetrics());
}

void MeasurementPlot::ZoomX(double factor, std::optional<double> pixel) {
    // Without a pixel, the probe sits at the left edge, so the panel found there supplies its
    // centre as the zoom point.
    const QRectF area = DataRectAt(QPointF(pixel.value_or(0.0), height() / 2.0));
    const double at = PixelToX(m_axes, m_scene.Kind, area, pixel.value_or(area.center().x()));
    Zoom(m_axes.XLow, m_axes.XHigh, factor, at, XIsLog(m_scene.Kind));
    update();
}

void MeasurementPlot::ZoomY(double factor, std::optional<double> pixel) {
    const QRectF area = DataRectAt(QPointF(width() / 2.0, pixel.value_or(0.0)));
    const double at = PixelToY(m_axes, m_scene.Kind, area, pixel.value_or(area.center().y()));
    Zoom(m_axes.YLow, m_axes.YHigh, factor, at, YIsLog(m_scene.Kind));
    update();
}

void MeasurementPlot::PanX(double share) {
    Pan(m_axes.XLow, m_axes.XHigh, share, XIsLog(m_scene.Kind));
    update();
}

void MeasurementPlot::PanY(double share) {
    Pan(m_axes.YLow, m_axes.YHigh, share, YIsLog(m_scene.Kind));
    update();
}

QString MeasurementPlot::ReadoutAt(QPointF at) const {
    return Readout(m_scene, m_axes, QRectF(rect()), at, fontMetrics());
}

// No cursor is passed, so a saved picture carries no pointer readout.
QImage MeasurementPlot::Picture() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(font());
    PaintScene(painter, QRectF(image.rect()), m_scene, m_axes);
    return image;
}

void MeasurementPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintScene(painter, QRectF(rect()), m_scene, m_axes, m_cursor);
}

void MeasurementPlot::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units per notch; finer wheels give fractions, which pow turns into partial
    // steps. A purely horizontal scroll returns unaccepted, so it goes on to the parent.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0.0) return;
    const double factor = std::pow(kZoomStep, steps);
    if (event->modifiers() & Qt::ControlModifier) {
        ZoomY(factor, event->position().y());
    } else {
        ZoomX(factor, event->position().x());
    }
    event->accept();
}

void MeasurementPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The press point and the axes at that moment are kept, so each move pans from them by the
        // total distance dragged.
        m_dragFrom = event->position();
        m_dragAxes = m_axes;
    }
    setFocus();
}

void MeasurementPlot::mouseMoveEvent(QMouseEvent* event) {
    m_cursor = event->position();
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        const QRectF area = DataRectAt(*m_dragFrom);
        const QPointF moved = event->position() - *m_dragFrom;
        m_axes = m_dragAxes;
        // Dragging moves the picture with the pointer: the axes go the other way.
        Pan(m_axes.XLow, m_axes.XHigh, -moved.x() / area.width(), XIsLog(m_scene.Kind));
        // Screen y grows downwards, so dragging down gives a positive share: the values rise and
        // the picture follows the pointer down.
        Pan(m_axes.YLow, m_axes.YHigh, moved.y() / area.height(), YIsLog(m_scene.Kind));
    }
    update();
}

void MeasurementPlot::mouseReleaseEvent(QMouseEvent*) { m_dragFrom.reset(); }

void MeasurementPlot::mouseDoubleClickEvent(QMouseEvent*) { ResetAxes(); }

void MeasurementPlot::leaveEvent(QEvent*) {
    m_cursor.reset();
    update();
}

void MeasurementPlot::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomX(kZoomStep);
            break;
        case Qt::Key_Minus:
            ZoomX(1.0 / kZoomStep);
            break;
        case Qt::Key_PageUp:
            ZoomY(kZoomStep);
            break;
        case Qt::Key_PageDown:
            ZoomY(1.0 / kZoomStep);
            break;
        case Qt::Key_Left:
            PanX(-kPanStep);
            break;
        case Qt::Key_Right:
            PanX(kPanStep);
            break;
        case Qt::Key_Up:
            PanY(kPanStep);
            break;
        case Qt::Key_Down:
            PanY(-kPanStep);
            break;
        case Qt::Key_Home:
            ResetAxes();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace vantrel
