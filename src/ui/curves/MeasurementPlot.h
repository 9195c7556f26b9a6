#pragma once

#include <QPointF>
#include <QWidget>
#include <optional>

#include "plot/ViewPlot.h"

namespace vantrel {

// The measurement window's plot: draws a scene and lets the user look around it. Mouse: the
// wheel zooms the horizontal axis around the pointer (with Ctrl the vertical one), a drag pans,
// a double click shows everything again. Keys: + and - zoom horizontally, Page Up and Page Down
// vertically, the arrows pan, Home shows everything. The pointer's values are read out in the
// plot's corner.
class MeasurementPlot : public QWidget {
public:
    explicit MeasurementPlot(QWidget* parent = nullptr);

    // A new scene; the axes are kept when the view stays the same and `keepAxes` is set.
    void SetScene(PlotScene scene, bool keepAxes = false);
    const PlotScene& Scene() const { return m_scene; }
    const PlotAxes& Axes() const { return m_axes; }
    void SetAxes(const PlotAxes& axes);
    void ResetAxes();

    // Zoom by `factor` (above 1 narrows) around the axis value at `pixel` (nothing: the middle).
    void ZoomX(double factor, std::optional<double> pixel = std::nullopt);
    void ZoomY(double factor, std::optional<double> pixel = std::nullopt);
    // Pan by a share of the span shown (positive: towards higher values).
    void PanX(double share);
    void PanY(double share);

    // The readout for the pointer at `at` (widget coordinates), as the corner shows it.
    QString ReadoutAt(QPointF at) const;
    std::optional<QPointF> Cursor() const { return m_cursor; }

    // The plot as a picture of the widget's size.
    QImage Picture() const;

    QSize sizeHint() const override { return {900, 520}; }
    QSize minimumSizeHint() const override { return {360, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The data rectangle of the panel under `at` (the first one when none).
    QRectF DataRectAt(QPointF at) const;

    PlotScene m_scene;
    PlotAxes m_axes;
    std::optional<QPointF> m_cursor;
    std::optional<QPointF> m_dragFrom;
    PlotAxes m_dragAxes;
};

}  // namespace vantrel
