#include "ui/app/AutoEqPlot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr double kPlotLowHz = 20.0;
constexpr double kPlotHighHz = 20000.0;
constexpr double kMinSpanDb = 30.0;
constexpr double kStepDb = 5.0;
constexpr double kGridHz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

QString HzLabel(double hz) {
    return hz >= 1000.0 ? QStringLiteral("%1k").arg(hz / 1000.0) : QString::number(hz);
}

}  // namespace

AutoEqPlot::AutoEqPlot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void AutoEqPlot::SetTraces(std::vector<Trace> traces, double lowHz, double highHz) {
    m_traces = std::move(traces);
    m_lowHz = lowHz;
    m_highHz = highHz;
    m_message.clear();
    update();
}

void AutoEqPlot::ShowMessage(const QString& message) {
    m_traces.clear();
    m_message = message;
    update();
}

void AutoEqPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 26, 30));
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = painter.fontMetrics();
    const QRectF plot = QRectF(rect()).adjusted(metrics.horizontalAdvance("-00 dB") + 8, 8, -12,
                                                -metrics.height() - 8);
    if (plot.width() < 10 || plot.height() < 10) return;

    // The level axis: every point of every curve, on 5-dB steps, at least 30 dB tall.
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (const Trace& trace : m_traces) {
        for (const double db : trace.curve.Db) {
            low = any ? std::min(low, db) : db;
            high = any ? std::max(high, db) : db;
            any = true;
        }
    }
    if (!any) {
        low = -15.0;
        high = 15.0;
    }
    const double centre = (low + high) / 2.0;
    const double span = std::max(kMinSpanDb, high - low + kStepDb);
    const double bottom = std::floor((centre - span / 2.0) / kStepDb) * kStepDb;
    const double top = std::ceil((centre + span / 2.0) / kStepDb) * kStepDb;

    const double logLow = std::log10(kPlotLowHz);
    const double logSpan = std::log10(kPlotHighHz) - logLow;
    const auto xOf = [&](double hz) {
        return plot.left() + (std::log10(hz) - logLow) / logSpan * plot.width();
    };
    const auto yOf = [&](double db) {
        return plot.bottom() - (db - bottom) / (top - bottom) * plot.height();
    };

    if (m_highHz > m_lowHz && m_lowHz > 0.0) {
        const double left = std::clamp(xOf(m_lowHz), plot.left(), plot.right());
        const double right = std::clamp(xOf(m_highHz), plot.left(), plot.right());
        painter.fillRect(QRectF(left, plot.top(), right - left, plot.height()), QColor(40, 46, 56));
    }
    painter.setPen(QPen(QColor(70, 74, 82), 1.0));
    const QColor labelColour(170, 174, 182);
    const double labelStep = (top - bottom) > 60.0 ? 20.0 : 10.0;
    for (double db = bottom; db <= top + 1e-9; db += kStepDb) {
        painter.setPen(QPen(QColor(70, 74, 82), 1.0));
        painter.drawLine(QPointF(plot.left(), yOf(db)), QPointF(plot.right(), yOf(db)));
        if (std::fmod(std::abs(db), labelStep) < 1e-9) {
            painter.setPen(labelColour);
            painter.drawText(
                QRectF(0, yOf(db) - metrics.height() / 2.0, plot.left() - 4, metrics.height()),
                Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 dB").arg(db));
        }
    }
    for (const double hz : kGridHz) {
        painter.setPen(QPen(QColor(70, 74, 82), 1.0));
        painter.drawLine(QPointF(xOf(hz), plot.top()), QPointF(xOf(hz), plot.bottom()));
        painter.setPen(labelColour);
        painter.drawText(QRectF(xOf(hz) - 30, plot.bottom() + 4, 60, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, HzLabel(hz));
    }

    painter.setClipRect(plot);
    for (const Trace& trace : m_traces) {
        QPainterPath path;
        for (std::size_t i = 0; i < trace.curve.Size(); ++i) {
            const QPointF point(xOf(trace.curve.Hz[i]), yOf(trace.curve.Db[i]));
            if (i == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
        painter.setPen(QPen(trace.color, 2.0, trace.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawPath(path);
    }
    painter.setClipping(false);

    // The legend, top right.
    double y = plot.top() + 6;
    for (const Trace& trace : m_traces) {
        const double width = metrics.horizontalAdvance(trace.name);
        const double x = plot.right() - width - 36;
        painter.setPen(QPen(trace.color, 2.0, trace.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawLine(QPointF(x, y + metrics.height() / 2.0),
                         QPointF(x + 24, y + metrics.height() / 2.0));
        painter.setPen(labelColour);
        painter.drawText(QPointF(x + 30, y + metrics.ascent()), trace.name);
        y += metrics.height() + 2;
    }
    if (!m_message.isEmpty()) {
        painter.setPen(labelColour);
        painter.drawText(plot.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         m_message);
    }
}

}  // namespace vantrel
