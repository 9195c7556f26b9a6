#pragma once

#include <QColor>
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
    QSize sizeHint() const override { return {620, 280}; }
    QSize minimumSizeHint() const override { return {320, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Trace> m_traces;
    double m_lowHz = 0.0;
    double m_highHz = 0.0;
    QString m_message;
};

}  // namespace vantrel
