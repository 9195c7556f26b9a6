/*
 * Draws curves on a fixed 20 Hz to 20 kHz log-frequency axis with a level axis fitted to the data,
 * shades the band between m_lowHz and m_highHz, puts a legend in rows above the plot and shows
 * editable handles. paintEvent computes m_plot, m_bottomDb and m_topDb, and ValueAt, PixelOf and
 * HandleAt map pixels through them, so mouse handling follows the last paint. Mouse events only
 * report handle changes through the HandleMoved, HandleRemoved and HandleAdded callbacks; only a
 * drag rewrites m_handles itself. ShowMessage and SetTraces replace each other's content.
 */
#include "ui/app/AutoEqPlot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The horizontal axis always spans these two frequencies; m_lowHz and m_highHz only decide the
// shaded band.
constexpr double kPlotLowHz = 20.0;
constexpr double kPlotHighHz = 20000.0;
constexpr double kMinSpanDb = 30.0;
constexpr double kStepDb = 5.0;
constexpr double kGridHz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
constexpr double kLegendSwatch = 24.0;
// How near a press must come to a handle to hold it, in pixels.
constexpr double kHandleReach = 8.0;

// Thousands get a "k" suffix: 2000 gives "2k", 500 gives "500".
QString HzLabel(double hz) {
    return hz >= 1000.0 ? QStringLiteral("%1k").arg(hz / 1000.0) : QString::number(hz);
}

}  // namespace

// paintEvent fills the whole widget first, so Qt need not erase the background before each paint.
AutoEqPlot::AutoEqPlot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// A message from ShowMessage is dropped here; the handles are left as they are.
void AutoEqPlot::SetTraces(std::vector<Trace> traces, double lowHz, double highHz) {
    m_traces = std::move(traces);
    m_lowHz = lowHz;
    m_highHz = highHz;
    m_message.clear();
    update();
}

// A drag whose index no longer exists is dropped, so later move events never index past the end.
void AutoEqPlot::SetHandles(std::vector<QPointF> handles, const QColor& colour) {
    m_handles = std::move(handles);
    m_handleColour = colour;
    if (m_dragged && *m_dragged >= m_handles.size()) m_dragged.reset();
    update();
}

// The inverse of PixelOf, using the rectangle and levels of the last paint: the plot's left edge
// gives 20 Hz, the right edge 20 kHz, and the middle 10^(1.301 + 1.5), about 632 Hz.
QPointF AutoEqPlot::ValueAt(QPointF pixel) const {
    const double logLow = std::log10(kPlotLowHz);
    const double logSpan = std::log10(kPlotHighHz) - logLow;
    const double hz = std::pow(10.0, logLow + (pixel.x() - m_plot.left()) / m_plot.width() * logSpan);
    const double db = m_bottomDb + (m_plot.bottom() - pixel.y()) / m_plot.height() * (m_topDb - m_bottomDb);
    return {hz, db};
}

QPointF AutoEqPlot::PixelOf(QPointF value) const {
    const double logLow = std::log10(kPlotLowHz);
    const double logSpan = std::log10(kPlotHighHz) - logLow;
    return {m_plot.left() + (std::log10(value.x()) - logLow) / logSpan * m_plot.width(),
            m_plot.bottom() - (value.y() - m_bottomDb) / (m_topDb - m_bottomDb) * m_plot.height()};
}

// Only handles within kHandleReach pixels count; because the test is <=, the later of two equally
// near handles wins.
std::optional<std::size_t> AutoEqPlot::HandleAt(QPointF pixel) const {
    std::optional<std::size_t> nearest;
    double best = kHandleReach;
    for (std::size_t i = 0; i < m_handles.size(); ++i) {
        const QPointF d = PixelOf(m_handles[i]) - pixel;
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

// A press away from every handle does nothing. A right press leaves m_handles unchanged; only the
// HandleRemoved callback hears of it.
void AutoEqPlot::mousePressEvent(QMouseEvent* event) {
    const std::optional<std::size_t> handle = HandleAt(event->position());
    if (!handle) return;
    if (event->button() == Qt::RightButton) {
        if (HandleRemoved) HandleRemoved(*handle);
    } else if (event->button() == Qt::LeftButton) {
        m_dragged = handle;
    }
}

void AutoEqPlot::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragged) return;
    const std::size_t i = *m_dragged;
    QPointF value = ValueAt(event->position());
    // A point stays between its neighbours and on the plot.
    const double lowest = i > 0 ? m_handles[i - 1].x() * 1.01 : kPlotLowHz;
    const double highest = i + 1 < m_handles.size() ? m_handles[i + 1].x() / 1.01 : kPlotHighHz;
    value.setX(std::clamp(value.x(), lowest, std::max(lowest, highest)));
    value.setY(std::clamp(value.y(), m_bottomDb, m_topDb));
    m_handles[i] = value;
    update();
    // false marks a drag still under way; the release sends the final value with true.
    if (HandleMoved) HandleMoved(i, value, false);
}

void AutoEqPlot::mouseReleaseEvent(QMouseEvent*) {
    if (!m_dragged) return;
    const std::size_t i = *m_dragged;
    // The drag ends before the callback runs, so a SetHandles call made from it finds no drag in
    // progress.
    m_dragged.reset();
    if (HandleMoved) HandleMoved(i, m_handles[i], true);
}

// Adding needs handles already shown, a double click inside the plot, and no handle under the
// pointer.
void AutoEqPlot::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_handles.empty() || !m_plot.contains(event->position()) || HandleAt(event->position()))
        return;
    if (HandleAdded) HandleAdded(ValueAt(event->position()));
}

// Traces and handles are cleared, so only the message is drawn until SetTraces is called.
void AutoEqPlot::ShowMessage(const QString& message) {
    m_traces.clear();
    m_handles.clear();
    m_message = message;
    update();
}

// Items get x offsets from the plot's left edge and wrap to a new row when the next one would pass
// `width`. The first item of a row is always placed, even when it is wider than `width`.
std::vector<AutoEqPlot::LegendItem> AutoEqPlot::LegendItems(const QFontMetrics& metrics,
                                                            double width) const {
    std::vector<LegendItem> items;
    double x = 0.0;
    int row = 0;
    for (const Trace& trace : m_traces) {
        // One entry per name: the positions of a channel share theirs.
        if (trace.name.isEmpty() ||
            std::any_of(items.begin(), items.end(),
                        [&](const LegendItem& item) { return m_traces[item.trace].name == trace.name; })) {
            continue;
        }
        const double itemWidth = kLegendSwatch + 6 + metrics.horizontalAdvance(trace.name) + 16;
        if (x > 0.0 && x + itemWidth > width) {
            x = 0.0;
            ++row;
        }
        items.push_back({std::size_t(&trace - m_traces.data()), x, row});
        x += itemWidth;
    }
    return items;
}

// Margins are the widest level label plus 8 on the left, 8 on top, 12 on the right, and one text
// line plus 8 below for the frequency labels.
QRectF AutoEqPlot::PlotRect(const QFontMetrics& metrics, double bottomDb, double topDb) const {
    // Room on the left for the widest level label, "-100 dB" included.
    double labelWidth = 0.0;
    for (const double db : {bottomDb, topDb}) {
        labelWidth = std::max(labelWidth, double(metrics.horizontalAdvance(LevelLabel(db))));
    }
    QRectF plot = QRectF(rect()).adjusted(labelWidth + 8, 8, -12, -metrics.height() - 8);
    // The legend has rows of its own above the plot, so that it never hides a curve.
    const std::vector<LegendItem> items = LegendItems(metrics, plot.width());
    if (!items.empty()) {
        // For example, two legend rows with a 14-pixel font move the top down by 2 × 16 + 4 = 36
        // pixels.
        plot.setTop(plot.top() + (items.back().row + 1) * (metrics.height() + 2) + 4);
    }
    return plot;
}

QString AutoEqPlot::LevelLabel(double db) {
    // Values within 1e-9 of zero print as "0 dB" rather than a signed zero.
    return QStringLiteral("%1 dB").arg(std::abs(db) < 1e-9 ? 0.0 : db);
}

void AutoEqPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 26, 30));
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = painter.fontMetrics();

    // The level axis: every point of every curve, on 5-dB steps, at least 30 dB tall; held while
    // a handle is dragged, so the point stays under the pointer.
    if (!m_dragged) {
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
        for (const QPointF& handle : m_handles) {
            low = any ? std::min(low, handle.y()) : handle.y();
            high = any ? std::max(high, handle.y()) : handle.y();
            any = true;
        }
        // With no curves and no handles, the axis defaults to -15 to +15 dB.
        if (!any) {
            low = -15.0;
            high = 15.0;
        }
        const double centre = (low + high) / 2.0;
        const double span = std::max(kMinSpanDb, high - low + kStepDb);
        m_bottomDb = std::floor((centre - span / 2.0) / kStepDb) * kStepDb;
        m_topDb = std::ceil((centre + span / 2.0) / kStepDb) * kStepDb;
    }
    const double bottom = m_bottomDb;
    const double top = m_topDb;
    // Recomputed on every paint, since the legend rows and label widths can change with the traces
    // and levels.
    m_plot = PlotRect(metrics, bottom, top);
    const QRectF plot = m_plot;
    // A widget too small for a plot shows only the background.
    if (plot.width() < 10 || plot.height() < 10) return;

    const double logLow = std::log10(kPlotLowHz);
    const double logSpan = std::log10(kPlotHighHz) - logLow;
    const auto xOf = [&](double hz) {
        return plot.left() + (std::log10(hz) - logLow) / logSpan * plot.width();
    };
    const auto yOf = [&](double db) {
        return plot.bottom() - (db - bottom) / (top - bottom) * plot.height();
    };

    // The band is shaded only for a positive, increasing range, and is clamped to the plot's
    // edges.
    if (m_highHz > m_lowHz && m_lowHz > 0.0) {
        const double left = std::clamp(xOf(m_lowHz), plot.left(), plot.right());
        const double right = std::clamp(xOf(m_highHz), plot.left(), plot.right());
        painter.fillRect(QRectF(left, plot.top(), right - left, plot.height()), QColor(40, 46, 56));
    }
    painter.setPen(QPen(QColor(70, 74, 82), 1.0));
    const QColor labelColour(170, 174, 182);
    // Grid lines fall every 5 dB and labels every 10 dB, or every 20 dB when the range passes 60
    // dB. Bottom is a multiple of 5, so the fmod test hits exact multiples.
    const double labelStep = (top - bottom) > 60.0 ? 20.0 : 10.0;
    for (double db = bottom; db <= top + 1e-9; db += kStepDb) {
        painter.setPen(QPen(QColor(70, 74, 82), 1.0));
        painter.drawLine(QPointF(plot.left(), yOf(db)), QPointF(plot.right(), yOf(db)));
        if (std::fmod(std::abs(db), labelStep) < 1e-9) {
            painter.setPen(labelColour);
            painter.drawText(
                QRectF(0, yOf(db) - metrics.height() / 2.0, plot.left() - 4, metrics.height()),
                Qt::AlignRight | Qt::AlignVCenter, LevelLabel(db));
        }
    }
    for (const double hz : kGridHz) {
        painter.setPen(QPen(QColor(70, 74, 82), 1.0));
        painter.drawLine(QPointF(xOf(hz), plot.top()), QPointF(xOf(hz), plot.bottom()));
        painter.setPen(labelColour);
        painter.drawText(QRectF(xOf(hz) - 30, plot.bottom() + 4, 60, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, HzLabel(hz));
    }

    // Clipping keeps curve parts outside the axes' ranges off the labels and legend.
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
    // Handles are joined in list order by a dotted line, then drawn as rings filled with the
    // background colour.
    if (!m_handles.empty()) {
        QPainterPath path;
        for (std::size_t i = 0; i < m_handles.size(); ++i) {
            const QPointF point(xOf(m_handles[i].x()), yOf(m_handles[i].y()));
            if (i == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
        painter.setPen(QPen(m_handleColour, 1.0, Qt::DotLine));
        painter.drawPath(path);
        painter.setPen(QPen(m_handleColour, 1.5));
        painter.setBrush(QColor(24, 26, 30));
        for (const QPointF& handle : m_handles) {
            painter.drawEllipse(QPointF(xOf(handle.x()), yOf(handle.y())), 4.5, 4.5);
        }
        painter.setBrush(Qt::NoBrush);
    }
    painter.setClipping(false);

    // The legend, in its rows above the plot.
    for (const LegendItem& item : LegendItems(metrics, plot.width())) {
        const Trace& trace = m_traces[item.trace];
        const double x = plot.left() + item.x;
        const double y = 6 + item.row * (metrics.height() + 2);
        painter.setPen(QPen(trace.color, 2.0, trace.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawLine(QPointF(x, y + metrics.height() / 2.0),
                         QPointF(x + kLegendSwatch, y + metrics.height() / 2.0));
        painter.setPen(labelColour);
        painter.drawText(QPointF(x + kLegendSwatch + 6, y + metrics.ascent()), trace.name);
    }
    // The message is drawn centred over the plot, word-wrapped inside a 12-pixel margin.
    if (!m_message.isEmpty()) {
        painter.setPen(labelColour);
        painter.drawText(plot.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         m_message);
    }
}

}  // namespace vantrel
