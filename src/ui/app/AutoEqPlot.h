#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

#include "core/autoeq/Curve.h"

namespace vantrel {

// The auto EQ dialog's plot: a few curves over a logarithmic frequency axis (20 Hz..20 kHz), the
// match range lit, the level axis fitted to the curves. It draws what it is given and nothing
// else.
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

private:
    struct LegendItem {
        std::size_t trace = 0;
        double x = 0.0;  // from the plot's left
        int row = 0;
    };
    // The legend's entries laid out in rows `width` wide.
    std::vector<LegendItem> LegendItems(const QFontMetrics& metrics, double width) const;

    std::vector<Trace> m_traces;
    double m_lowHz = 0.0;
    double m_highHz = 0.0;
    QString m_message;
};

}  // namespace vantrel
