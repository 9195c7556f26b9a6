#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/autoeq/Curve.h"

namespace vantrel {

// The auto EQ dialog's plot: a few curves over a logarithmic frequency axis (20 Hz..20 kHz), the
// match range lit, the level axis fitted to the curves. It draws what it is given and nothing
// else. With handles (a target drawn by the user) their points can be dragged, a double click
// adds one and a right click on one removes it; the level axis holds still meanwhile, and the
// owner hears of each change.
class AutoEqPlot : public QWidget {
public:
    struct Trace {
        Curve curve;
        QColor color;
        QString name;
        bool dashed = false;
    };

    explicit AutoEqPlot(QWidget* parent = nullptr);

    // The curves to draw and the match range to light; none drawn with `message` instead.
    void SetTraces(std::vector<Trace> traces, double lowHz, double highHz);
    void ShowMessage(const QString& message);

    // Draggable points in frequency and level as shown (empty: none), joined by a dashed line in
    // `colour`.
    void SetHandles(std::vector<QPointF> handles, const QColor& colour);
    const std::vector<QPointF>& Handles() const { return m_handles; }
    // A handle moved (while dragged, and once more at the release with `done`), one to add (a
    // double click) and one to remove (a right click on it).
    std::function<void(std::size_t index, QPointF value, bool done)> HandleMoved;
    std::function<void(QPointF value)> HandleAdded;
    std::function<void(std::size_t index)> HandleRemoved;

    // Pixel <-> frequency and level, as last drawn.
    QPointF ValueAt(QPointF pixel) const;
    QPointF PixelOf(QPointF value) const;

    const std::vector<Trace>& Traces() const { return m_traces; }
    // Where the curves are drawn for a level axis from `bottomDb` to `topDb`: right of the
    // widest level label and below the legend's rows.
    QRectF PlotRect(const QFontMetrics& metrics, double bottomDb, double topDb) const;
    // "-100 dB".
    static QString LevelLabel(double db);
    QSize sizeHint() const override { return {620, 280}; }
    QSize minimumSizeHint() const override { return {320, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct LegendItem {
        std::size_t trace = 0;
        double x = 0.0;  // from the plot's left
        int row = 0;
    };
    // The legend's entries laid out in rows `width` wide.
    std::vector<LegendItem> LegendItems(const QFontMetrics& metrics, double width) const;
    std::optional<std::size_t> HandleAt(QPointF pixel) const;

    std::vector<Trace> m_traces;
    std::vector<QPointF> m_handles;
    QColor m_handleColour;
    std::optional<std::size_t> m_dragged;
    // The data rectangle and level range of the last paint.
    QRectF m_plot;
    double m_bottomDb = -15.0;
    double m_topDb = 15.0;
    double m_lowHz = 0.0;
    double m_highHz = 0.0;
    QString m_message;
};

}  // namespace vantrel
