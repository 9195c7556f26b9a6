/*
 * Turns measurements into a drawn plot in two stages: ComputeScene builds a PlotScene holding, per
 * panel and trace, the line, waterfall or spectrogram data for one view kind, and DefaultAxes
 * picks ranges from that data. PaintScene then lays the area out into side-by-side panels and, for
 * each, draws the title, axes, dip bands, traces, legend and an optional cursor readout, in that
 * order. Every drawing step shares the same PlotAxes and the pixel mappings XToPixel/YToPixel and
 * their inverses, so axes, traces and Readout agree on where each value lies. The waterfall alone
 * draws into FrontRect, a smaller rectangle whose later slices step back into the remaining room.
 */
#include "plot/ViewPlot.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {

namespace {

const QColor kBackground{24, 26, 30};
const QColor kGrid{62, 66, 74};
const QColor kLabel{170, 174, 182};
// Band colours of the three dip judgements; PaintDips and PaintLegend share them, so a band and
// its legend swatch match.
const QColor kMinimumPhaseDip{70, 200, 120};
const QColor kCancellationDip{235, 80, 80};
const QColor kUnjudgedDip{150, 150, 150};
// The dashed analysis window of the impulse and step views.
const QColor kWindow{200, 200, 120};
// The waterfall's later slices step back: up and to the right, this share of the plot in all.
constexpr double kDepthX = 0.15;
// With the share across, the farthest slice sits kDepthX of the width right and kDepthY of the
// height up from the nearest one.
constexpr double kDepthY = 0.3;
// Room right of the slices for their times.
constexpr double kTimeLabelRoom = 60.0;
// Height of the waterfall's axis, in dB from its top down.
constexpr double kWaterfallSpanDb = 60.0;
// A spectrogram cell this many dB below the loudest cell is black; the legend title states the
// same figure.
constexpr double kSpectrogramSpanDb = 60.0;
// The time views open on the direct sound and what follows it in a car.
constexpr double kTimeFromMs = -3.0;
// A span of 30 ms, which LinearTicks divides into 5 ms steps: 0, 5 ... 25.
constexpr double kTimeToMs = 27.0;

// The waterfall has frequency across even though it is a time view, so it counts here; this
// decides log X in XIsLog.
bool IsFrequencyView(ViewKind kind) { return !IsTimeView(kind) || kind == ViewKind::Waterfall; }

// Three significant digits: 1500 gives "1.5k", 12345 gives "12.3k", 250 gives "250".
QString HzText(double hz) {
    if (hz >= 1000.0) return QStringLiteral("%1k").arg(hz / 1000.0, 0, 'g', 3);
    return QString::number(hz, 'g', 3);
}

// The unit written after each Y tick label and in the readout; empty for linear impulse and step,
// whose labels are then trimmed of the trailing space.
QString YUnit(ViewKind kind, const ViewOptions& options) {
    switch (kind) {
        case ViewKind::Magnitude:
        case ViewKind::Waterfall:
            return QStringLiteral("dB");
        case ViewKind::Phase:
        case ViewKind::ExcessPhase:
            return QStringLiteral("\u00b0");
        case ViewKind::GroupDelay:
            return QStringLiteral("ms");
        case ViewKind::Impulse:
        case ViewKind::Step:
            return options.TimeDb ? QStringLiteral("dB") : QString();
        case ViewKind::Spectrogram:
            return QStringLiteral("Hz");
    }
    return {};
}

// Ticks for a linear axis: steps of 1, 2 or 5 times a power of ten, about `count` of them.
std::vector<double> LinearTicks(double low, double high, int count) {
    std::vector<double> ticks;
    const double span = high - low;
    // A zero, negative or NaN span gives no ticks rather than a division by zero below.
    if (!(span > 0.0)) return ticks;
    const double raw = span / count;
    // The power of ten at or below the raw step; the loop takes the first of 1, 2, 5, 10 times it
    // that reaches the raw step. For -3..27 with 8: raw 3.75, power 1, step 5.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    // Starts at the first multiple of the step inside the range and admits the top within a tiny
    // tolerance, so a range ending exactly on a tick keeps it.
    for (double v = std::ceil(low / step) * step; v <= high + 1e-9 * step; v += step) {
        // Snaps float residue near zero to an exact 0, so the label never reads "-0" or "1e-17".
        ticks.push_back(std::abs(v) < 1e-9 * step ? 0.0 : v);
    }
    return ticks;
}

// Ticks for a log axis: 1, 2 and 5 times each power of ten within the range (every power only
// when that would crowd it).
std::vector<double> LogTicks(double low, double high) {
    std::vector<double> ticks;
    // The log of a non-positive bound is undefined, so such a range gives no ticks.
    if (!(low > 0.0) || !(high > low)) return ticks;
    // More than four decades: 20..20000 is three, giving 20, 50, 100, 200 ... 20000; 1..100000
    // would be crowded and gives only the powers.
    const bool crowded = std::log10(high / low) > 4.0;
    for (double decade = std::pow(10.0, std::floor(std::log10(low))); decade <= high;
         decade *= 10.0) {
        for (const double m : {1.0, 2.0, 5.0}) {
            if (crowded && m != 1.0) continue;
            const double v = m * decade;
            // The relative tolerance keeps end ticks that equal a bound up to rounding.
            if (v >= low * (1 - 1e-9) && v <= high * (1 + 1e-9)) ticks.push_back(v);
        }
    }
    return ticks;
}

// Rounds a range outwards to `step` and gives it at least `minSpan`.
std::pair<double, double> Rounded(double low, double high, double step, double minSpan) {
    // Keeps the centre and pads the span by one step before rounding out. Example: -12..8, step 5,
    // at least 30: centre -2, span max(30, 25) = 30, range floor(-17/5)*5 = -20 to ceil(13/5)*5 =
    // 15.
    const double centre = (low + high) / 2.0;
    const double span = std::max(minSpan, high - low + step);
    return {std::floor((centre - span / 2.0) / step) * step,
            std::ceil((centre + span / 2.0) / step) * step};
}

QColor Heat(double t) {
    struct Stop {
        double at;
        int r, g, b;
    };
    static constexpr std::array<Stop, 5> stops = {Stop{0.0, 0, 0, 0}, Stop{0.25, 30, 30, 140},
                                                  Stop{0.5, 170, 40, 150}, Stop{0.75, 240, 110, 30},
                                                  Stop{1.0, 255, 250, 180}};
    // Clamping keeps t within the stops, so the loop returns at the latest at the stop at 1.0.
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const double u = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            const auto mix = [u](int a, int b) { return static_cast<int>(a + u * (b - a)); };
            return QColor(mix(stops[i - 1].r, stops[i].r), mix(stops[i - 1].g, stops[i].g),
                          mix(stops[i - 1].b, stops[i].b));
        }
    }
    return QColor(255, 250, 180);
}

// The value of a line at x, linear between its points; nothing outside it.
std::optional<double> LineAt(const ViewLine& line, double x) {
    // At least two points are needed to interpolate; X must be ascending for upper_bound.
    if (line.X.size() < 2 || x < line.X.front() || x > line.X.back()) return std::nullopt;
    const auto above = static_cast<std::size_t>(
        std::upper_bound(line.X.begin(), line.X.end(), x) - line.X.begin());
    // Reached only when x equals the last X, which upper_bound places past the end.
    if (above >= line.X.size()) return line.Y.back();
    const double t = (x - line.X[above - 1]) / (line.X[above] - line.X[above - 1]);
    return line.Y[above - 1] + t * (line.Y[above] - line.Y[above - 1]);
}

// The polyline of a line's points within the axes, thinned to what each pixel column shows:
// its first, lowest, highest and last point.
QPolygonF Polyline(const ViewLine& line, const std::function<QPointF(double, double)>& map,
                   double xLow, double xHigh) {
    QPolygonF out;
    // Begins one point before the first at or above xLow, so the line enters from the left edge
    // instead of starting inside the plot.
    const auto from = static_cast<std::size_t>(
        std::max<std::ptrdiff_t>(std::lower_bound(line.X.begin(), line.X.end(), xLow) -
                                     line.X.begin() - 1,
                                 0));
    // No column yet; flush does nothing until the first finite point arrives.
    int column = std::numeric_limits<int>::min();
    QPointF first, low, high, last;
    const auto flush = [&] {
        if (column == std::numeric_limits<int>::min()) return;
        // Per column at most four points, first, smallest pixel y, largest pixel y and last, each
        // added only when it differs from those already added, so the column's vertical extent and
        // its joins to the neighbours survive.
        out << first;
        if (low != first) out << low;
        if (high != low && high != first) out << high;
        if (last != high && last != low && last != first) out << last;
    };
    for (std::size_t i = from; i < line.X.size(); ++i) {
        // Non-finite values are skipped; the polyline then joins across the gap.
        if (!std::isfinite(line.Y[i])) continue;
        const QPointF p = map(line.X[i], line.Y[i]);
        const int c = static_cast<int>(std::floor(p.x()));
        if (c != column) {
            flush();
            column = c;
            first = low = high = last = p;
        } else {
            if (p.y() < low.y()) low = p;
            if (p.y() > high.y()) high = p;
            last = p;
        }
        // Stops after the first point beyond xHigh, which is kept so the line reaches the right
        // edge.
        if (line.X[i] > xHigh) break;
    }
    flush();
    return out;
}

// The waterfall's nearest slice; the later ones step back from it by up to DepthOffset.
QPointF DepthOffset(const QRectF& data) {
    // X: the width left after the time labels times kDepthX; Y negative, as pixel y grows
    // downward.
    return {(data.width() - kTimeLabelRoom) * kDepthX, -data.height() * kDepthY};
}

// The nearest slice's rectangle, moved down and narrowed by the full depth and the label room, so
// the farthest slice, shifted by DepthOffset, ends in the data rectangle's top right. For 1000 by
// 500: depth (141, -150), front 799 wide and 350 high.
QRectF FrontRect(const QRectF& data) {
    const QPointF depth = DepthOffset(data);
    return data.adjusted(0, -depth.y(), -depth.x() - kTimeLabelRoom, 0);
}

void DrawText(QPainter& painter, const QRectF& rect, int flags, const QString& text,
              const QColor& colour) {
    painter.setPen(colour);
    painter.drawText(rect, flags, text);
}

void PaintAxes(QPainter& painter, const QRectF& data, const PlotScene& scene,
               const PlotAxes& axes) {
    const QFontMetrics metrics = painter.fontMetrics();
    const ViewKind kind = scene.Kind;
    // The waterfall's grid belongs to its nearest slice, so ticks map into FrontRect like the
    // slices do.
    const QRectF grid = kind == ViewKind::Waterfall ? FrontRect(data) : data;
    const std::vector<double> xTicks =
        XIsLog(kind) ? LogTicks(axes.XLow, axes.XHigh) : LinearTicks(axes.XLow, axes.XHigh, 8);
    const std::vector<double> yTicks =
        YIsLog(kind) ? LogTicks(axes.YLow, axes.YHigh) : LinearTicks(axes.YLow, axes.YHigh, 8);
    painter.setPen(QPen(kGrid, 1.0));
    painter.drawRect(grid);
    for (const double x : xTicks) {
        const double px = XToPixel(axes, kind, grid, x);
        painter.setPen(QPen(kGrid, 1.0));
        painter.drawLine(QPointF(px, grid.top()), QPointF(px, grid.bottom()));
        // Log axes carry frequencies in Hz, linear ones up to four significant digits.
        const QString text = XIsLog(kind) ? HzText(x) : QString::number(x, 'g', 4);
        DrawText(painter, QRectF(px - 40, grid.bottom() + 3, 80, metrics.height()),
                 Qt::AlignHCenter | Qt::AlignTop, text, kLabel);
    }
    const QString unit = YUnit(kind, scene.Options);
    for (const double y : yTicks) {
        // Labels go right-aligned into the margin left of the grid, centred on their line.
        const double py = YToPixel(axes, kind, grid, y);
        painter.setPen(QPen(kGrid, 1.0));
        painter.drawLine(QPointF(grid.left(), py), QPointF(grid.right(), py));
        const QString text = YIsLog(kind) ? HzText(y) : QString::number(y, 'g', 4) + " " + unit;
        DrawText(painter, QRectF(0, py - metrics.height() / 2.0, grid.left() - 4, metrics.height()),
                 Qt::AlignRight | Qt::AlignVCenter, text.trimmed(), kLabel);
    }
    // The unit of the axis across, in the corner left of its first label.
    const QString xUnit = XIsLog(kind) ? QStringLiteral("Hz") : QStringLiteral("ms");
    // Ends 24 px before the grid so it does not touch the first frequency or time label.
    DrawText(painter, QRectF(0, grid.bottom() + 3, grid.left() - 24, metrics.height()),
             Qt::AlignRight | Qt::AlignTop, xUnit, kLabel);
}

void PaintDips(QPainter& painter, const QRectF& data, const PlotScene& scene,
               const PlotAxes& axes) {
    // Dips are frequency bands, drawn on every frequency view but the waterfall, whose depth shift
    // would misplace them.
    if (!IsFrequencyView(scene.Kind) || scene.Kind == ViewKind::Waterfall) return;
    const QFontMetrics metrics = painter.fontMetrics();
    for (const JudgedDip& dip : scene.Dips) {
        const QColor colour = dip.Kind == DipKind::MinimumPhase   ? kMinimumPhaseDip
                              : dip.Kind == DipKind::Cancellation ? kCancellationDip
                                                                  : kUnjudgedDip;
        const double left = XToPixel(axes, scene.Kind, data, dip.LowHz);
        const double right = XToPixel(axes, scene.Kind, data, dip.HighHz);
        // Bands wholly outside the plot are skipped; partly outside ones rely on the caller's
        // clip.
        if (right < data.left() || left > data.right()) continue;
        QColor fill = colour;
        fill.setAlpha(40);
        // At least 2 px wide, so a very narrow dip still shows.
        painter.fillRect(QRectF(left, data.top(), std::max(right - left, 2.0), data.height()), fill);
        const QString mark = dip.Kind == DipKind::MinimumPhase   ? QStringLiteral("MP")
                             : dip.Kind == DipKind::Cancellation ? QStringLiteral("C")
                                                                 : QStringLiteral("?");
        // The letter sits centred at the bottom of its band; PaintLegend explains each letter.
        DrawText(painter,
                 QRectF((left + right) / 2.0 - 20, data.bottom() - metrics.height() - 2, 40,
                        metrics.height()),
                 Qt::AlignCenter, mark, colour);
    }
}

// A long polyline stroked in pieces: one path over thousands of crossing segments (a noisy phase
// wrapping in every pixel column) costs the stroker far more than the pieces do.
void DrawPolyline(QPainter& painter, const QPolygonF& line) {
    // Each piece draws 257 points starting 256 apart, so consecutive pieces share a point and the
    // line stays joined.
    constexpr qsizetype kPiece = 256;
    for (qsizetype from = 0; from + 1 < line.size(); from += kPiece) {
        const qsizetype count = std::min(kPiece + 1, line.size() - from);
        painter.drawPolyline(line.constData() + from, static_cast<int>(count));
    }
}

void PaintLines(QPainter& painter, const QRectF& data, const PlotScene& scene,
                const PlotPanel& panel, const PlotAxes& axes) {
    // Maps data coordinates to pixels of this panel's data rectangle for Polyline.
    const auto map = [&](double x, double y) {
        return QPointF(XToPixel(axes, scene.Kind, data, x), YToPixel(axes, scene.Kind, data, y));
    };
    for (const PlotTrace& trace : panel.Traces) {
        // Only impulse and step traces carry a window; it is drawn first so the trace lies over
        // it.
        if (!trace.Window.X.empty()) {
            ViewLine window = trace.Window;
            if (scene.Options.TimeDb) {
                // The window joins the trace in dB when the view is in dB: 0.5 gives about -6 dB;
                // zero or less goes to -400 dB, below any axis.
                for (double& w : window.Y) w = w > 0.0 ? 20.0 * std::log10(w) : -400.0;
            }
            QPen pen(kWindow, 1.0, Qt::DashLine);
            painter.setPen(pen);
            DrawPolyline(painter, Polyline(window, map, axes.XLow, axes.XHigh));
        }
        const QPolygonF line = Polyline(trace.Line, map, axes.XLow, axes.XHigh);
        // A line denser than the pixels (a raw transform, a long impulse) is mostly short
        // vertical strokes: smoothing their edges costs much and shows nothing.
        const auto shown = std::upper_bound(trace.Line.X.begin(), trace.Line.X.end(), axes.XHigh) -
                           std::lower_bound(trace.Line.X.begin(), trace.Line.X.end(), axes.XLow);
        painter.setRenderHint(QPainter::Antialiasing,
                              static_cast<double>(shown) < 0.75 * data.width());
        painter.setPen(QPen(trace.Colour, 1.6));
        DrawPolyline(painter, line);
    }
}

void PaintWaterfall(QPainter& painter, const QRectF& data, const PlotTrace& trace,
                    const PlotAxes& axes) {
    const Waterfall& w = trace.Decay;
    const QRectF front = FrontRect(data);
    const std::size_t slices = w.Db.size();
    const QFontMetrics metrics = painter.fontMetrics();
    // From the last slice to the first: nearer slices are painted over those behind them.
    for (std::size_t k = slices; k-- > 0;) {
        // 0 for the first slice, 1 for the last; a single slice sits at the front.
        const double depth = slices > 1 ? static_cast<double>(k) / static_cast<double>(slices - 1) : 0.0;
        const double dx = depth * DepthOffset(data).x();
        const double dy = depth * DepthOffset(data).y();
        QPolygonF outline;
        std::vector<bool> above;  // the points above the floor, which get a line
        const double base = front.bottom() + dy;
        for (std::size_t i = 0; i < w.Hz.size(); ++i) {
            if (w.Hz[i] < axes.XLow || w.Hz[i] > axes.XHigh) continue;
            // Values outside the axis are pinned to the front's top or bottom, then the whole
            // slice is shifted by its depth.
            const double y = std::clamp(YToPixel(axes, ViewKind::Waterfall, front, w.Db[k][i]),
                                        front.top(), front.bottom());
            outline << QPointF(XToPixel(axes, ViewKind::Waterfall, front, w.Hz[i]) + dx, y + dy);
            // Points at or below the floor get no stroke; the run-finding loop below skips them.
            above.push_back(w.Db[k][i] > axes.YLow);
        }
        if (outline.size() < 2) continue;
        QPolygonF area = outline;
        // Closes the outline down to the slice's own baseline so the fill covers everything behind
        // it.
        area << QPointF(outline.back().x(), base) << QPointF(outline.front().x(), base);
        // Each nearer slice hides what lies behind it.
        QColor colour = trace.Colour;
        // Hue and saturation follow the trace colour; brightness falls from 1 at the front to 0.4
        // at the back. hsvHueF is -1 for greys, so it is raised to 0.
        colour = QColor::fromHsvF(std::max(colour.hsvHueF(), 0.0f), colour.hsvSaturationF(),
                                  static_cast<float>(std::clamp(1.0 - 0.6 * depth, 0.0, 1.0)));
        QColor fill = colour.darker(400);
        // The fills only hide what lies behind: their edges need no smoothing, the lines do.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(area);
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(colour, 1.2));
        // Strokes each run of consecutive points above the floor; a run of a single point draws
        // nothing.
        for (qsizetype from = 0; from < outline.size();) {
            while (from < outline.size() && !above[static_cast<std::size_t>(from)]) ++from;
            qsizetype to = from;
            while (to < outline.size() && above[static_cast<std::size_t>(to)]) ++to;
            if (to - from > 1) {
                painter.drawPolyline(outline.constData() + from, static_cast<int>(to - from));
            }
            from = to;
        }
        // About six time labels: with 30 slices every fifth (k = 0, 5 ... 25); with fewer than six
        // slices every one.
        if (k % std::max<std::size_t>(1, slices / 6) == 0) {
            DrawText(painter, QRectF(front.right() + dx + 4, base - metrics.height(), 80,
                                     metrics.height()),
                     Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("%1 ms").arg(w.StartMs[k], 0, 'g', 3), kLabel);
        }
    }
}

void PaintSpectrogram(QPainter& painter, const QRectF& data, const PlotTrace& trace,
                      const PlotAxes& axes) {
    const Spectrogram& s = trace.Picture;
    if (s.TimesMs.empty() || s.Hz.size() < 2) return;
    // The loudest cell over all times and frequencies becomes the top of the colour scale.
    double top = -400.0;
    for (const auto& column : s.Db) {
        for (const double db : column) top = std::max(top, db);
    }
    const QRect pixels = data.toAlignedRect();
    QImage image(pixels.size(), QImage::Format_RGB32);
    const double t0 = s.TimesMs.front();
    // Columns are taken as evenly spaced in time and rows as evenly spaced in log frequency from
    // the first two entries; with one time the step is set to 1 to avoid dividing by zero.
    const double dt = s.TimesMs.size() > 1 ? s.TimesMs[1] - t0 : 1.0;
    const double perOctave = 1.0 / std::log2(s.Hz[1] / s.Hz[0]);
    std::vector<int> rows(static_cast<std::size_t>(pixels.height()));
    // Each pixel row's nearest frequency bin, worked out once and shared by every column; -1 marks
    // rows above or below the bins.
    for (int y = 0; y < pixels.height(); ++y) {
        // The pixel centre (+0.5) is mapped so rounding gives the nearest bin.
        const double hz = PixelToY(axes, ViewKind::Spectrogram, data, pixels.top() + y + 0.5);
        const double index = std::log2(hz / s.Hz.front()) * perOctave;
        rows[static_cast<std::size_t>(y)] =
            index < -0.5 || index > static_cast<double>(s.Hz.size()) - 0.5
                ? -1
                : static_cast<int>(std::lround(std::clamp(index, 0.0, static_cast<double>(s.Hz.size()) - 1.0)));
    }
    for (int x = 0; x < pixels.width(); ++x) {
        const double ms = PixelToX(axes, ViewKind::Spectrogram, data, pixels.left() + x + 0.5);
        const double at = (ms - t0) / dt;
        // Times more than half a step before the first column or after the last are painted as
        // background rather than stretching the edge column.
        const bool outside = at < -0.5 || at > static_cast<double>(s.TimesMs.size()) - 0.5;
        const auto column = static_cast<std::size_t>(
            std::lround(std::clamp(at, 0.0, static_cast<double>(s.TimesMs.size()) - 1.0)));
        for (int y = 0; y < pixels.height(); ++y) {
            const int row = rows[static_cast<std::size_t>(y)];
            const QColor c = outside || row < 0
                                 ? kBackground
                                 : Heat(1.0 - (top - s.Db[column][static_cast<std::size_t>(row)]) /
                                                  kSpectrogramSpanDb);
            image.setPixel(x, y, c.rgb());
        }
    }
    painter.drawImage(pixels.topLeft(), image);
}

void PaintLegend(QPainter& painter, const QRectF& data, const PlotScene& scene,
                 const PlotPanel& panel) {
    const QFontMetrics metrics = painter.fontMetrics();
    struct Entry {
        QString name;
        QColor colour;
        bool band;
    };
    std::vector<Entry> entries;
    // The waterfall and spectrogram paint only their first trace, so only it is listed.
    const bool single = scene.Kind == ViewKind::Waterfall || scene.Kind == ViewKind::Spectrogram;
    for (const PlotTrace& trace : panel.Traces) {
        entries.push_back({trace.Name, trace.Colour, false});
        if (single) break;
    }
    if (IsFrequencyView(scene.Kind) && scene.Kind != ViewKind::Waterfall) {
        bool seen[3] = {false, false, false};
        // Marks which dip judgements occur so the legend explains only those shown.
        for (const JudgedDip& dip : scene.Dips) seen[static_cast<int>(dip.Kind)] = true;
        if (seen[static_cast<int>(DipKind::MinimumPhase)])
            entries.push_back({QStringLiteral("MP: minimum-phase dip, boosted"), kMinimumPhaseDip, true});
        if (seen[static_cast<int>(DipKind::Cancellation)])
            entries.push_back({QStringLiteral("C: cancellation, left alone"), kCancellationDip, true});
        if (seen[static_cast<int>(DipKind::Unjudged)])
            entries.push_back({QStringLiteral("?: dip without phase, held"), kUnjudgedDip, true});
    }
    if (entries.empty()) return;
    double width = 0.0;
    for (const Entry& e : entries) width = std::max<double>(width, metrics.horizontalAdvance(e.name));
    const double rowHeight = metrics.height() + 2.0;
    // Top right of the data area, wide enough for the longest name plus 38 px for the swatch and
    // gaps.
    const QRectF box(data.right() - width - 44, data.top() + 6, width + 38,
                     rowHeight * static_cast<double>(entries.size()) + 6);
    painter.fillRect(box, QColor(24, 26, 30, 200));
    double y = box.top() + 3;
    for (const Entry& e : entries) {
        const double mid = y + metrics.height() / 2.0;
        // Dip entries show a band swatch like their bands, trace entries a line in the trace's
        // colour.
        if (e.band) {
            QColor fill = e.colour;
            fill.setAlpha(90);
            painter.fillRect(QRectF(box.left() + 6, y + 2, 22, metrics.height() - 4), fill);
        } else {
            painter.setPen(QPen(e.colour, 2.0));
            painter.drawLine(QPointF(box.left() + 6, mid), QPointF(box.left() + 28, mid));
        }
        DrawText(painter, QRectF(box.left() + 34, y, width + 4, metrics.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, e.name, kLabel);
        y += rowHeight;
    }
}

}  // namespace

QColor TraceColour(std::size_t index) {
    static const std::array<QColor, 8> colours = {
        QColor(90, 170, 255), QColor(255, 160, 0),   QColor(120, 220, 120), QColor(240, 90, 200),
        QColor(240, 230, 90), QColor(100, 230, 230), QColor(255, 110, 90),  QColor(190, 160, 255),
    };
    // Repeats after eight: trace 8 takes the first colour again.
    return colours[index % colours.size()];
}

bool XIsLog(ViewKind kind) { return IsFrequencyView(kind); }
// Only the spectrogram has frequency upward, on a log scale.
bool YIsLog(ViewKind kind) { return kind == ViewKind::Spectrogram; }

QString ViewTitle(ViewKind kind, const ViewOptions& options) {
    // A fraction of 3 reads "1/3 octave"; zero or less reads "unsmoothed".
    const QString smoothing =
        options.SmoothingFraction > 0.0
            ? QStringLiteral("1/%1 octave").arg(options.SmoothingFraction, 0, 'g', 3)
            : QStringLiteral("unsmoothed");
    switch (kind) {
        case ViewKind::Magnitude:
            return QStringLiteral("Magnitude, %1").arg(smoothing);
        case ViewKind::Phase:
            return QStringLiteral("Phase, arrival taken out, %1")
                .arg(options.WrappedPhase ? QStringLiteral("wrapped") : QStringLiteral("unwrapped"));
        case ViewKind::ExcessPhase:
            return QStringLiteral("Excess phase (measured minus minimum phase), %1")
                .arg(options.WrappedPhase ? QStringLiteral("wrapped") : QStringLiteral("unwrapped"));
        case ViewKind::GroupDelay:
            return QStringLiteral("Group delay, %1").arg(smoothing);
        case ViewKind::Impulse:
            return QStringLiteral("Impulse response, %1, dashed: the analysis window")
                .arg(options.TimeDb ? QStringLiteral("dB") : QStringLiteral("linear"));
        case ViewKind::Step:
            return QStringLiteral("Step response, %1")
                .arg(options.TimeDb ? QStringLiteral("dB") : QStringLiteral("linear"));
        case ViewKind::Waterfall:
            return QStringLiteral("Waterfall (cumulative spectral decay), 1/%1 octave")
                .arg(options.Waterfall.SmoothingFraction, 0, 'g', 3);
        case ViewKind::Spectrogram:
            return QStringLiteral("Spectrogram, %1 ms windows, %2 dB range")
                .arg(options.Spectrogram.WindowMs, 0, 'g', 3)
                .arg(kSpectrogramSpanDb, 0, 'g', 3);
    }
    return {};
}

// Fills only the member that the view kind uses; the others stay empty, which NothingToDraw relies
// on.
PlotTrace ComputeTrace(const ViewMeasurement& m, ViewKind kind, const ViewOptions& options,
                       const QColor& colour) {
    PlotTrace trace;
    trace.Name = QString::fromStdString(m.Name);
    trace.Colour = colour;
    switch (kind) {
        case ViewKind::Magnitude:
            trace.Line = MagnitudeView(m, options.SmoothingFraction);
            break;
        case ViewKind::Phase:
            trace.Line = PhaseView(m, options.WrappedPhase);
            break;
        case ViewKind::ExcessPhase:
            trace.Line = ExcessPhaseView(m, options.WrappedPhase);
            break;
        case ViewKind::GroupDelay:
            trace.Line = GroupDelayView(m, options.SmoothingFraction);
            break;
        case ViewKind::Impulse:
        case ViewKind::Step: {
            TimeView view = kind == ViewKind::Impulse ? ImpulseView(m, options.TimeDb)
                                                      : StepView(m, options.TimeDb);
            trace.Line = std::move(view.Line);
            trace.Window = std::move(view.Window);
            break;
        }
        case ViewKind::Waterfall:
            trace.Decay = ComputeWaterfall(m, options.Waterfall);
            break;
        case ViewKind::Spectrogram:
            trace.Picture = ComputeSpectrogram(m, options.Spectrogram);
            break;
    }
    return trace;
}

PlotScene ComputeScene(const std::vector<std::vector<ViewMeasurement>>& panels,
                       const std::vector<QString>& titles, ViewKind kind,
                       const ViewOptions& options, std::vector<JudgedDip> dips) {
    PlotScene scene;
    scene.Kind = kind;
    scene.Options = options;
    scene.Dips = std::move(dips);
    for (std::size_t p = 0; p < panels.size(); ++p) {
        PlotPanel panel;
        if (p < titles.size()) panel.Title = titles[p];
        for (std::size_t i = 0; i < panels[p].size(); ++i) {
            // Colours go by position within the panel, so the nth measurement of each panel has
            // the same colour.
            panel.Traces.push_back(ComputeTrace(panels[p][i], kind, options, TraceColour(i)));
        }
        scene.Panels.push_back(std::move(panel));
    }
    return scene;
}

std::optional<QString> NothingToDraw(const PlotScene& scene) {
    for (const PlotPanel& panel : scene.Panels) {
        for (const PlotTrace& trace : panel.Traces) {
            // Any trace with data in any panel means something can be drawn.
            if (!trace.Line.X.empty() || !trace.Decay.Db.empty() || !trace.Picture.Db.empty()) {
                return std::nullopt;
            }
        }
    }
    bool any = false;
    for (const PlotPanel& panel : scene.Panels) any = any || !panel.Traces.empty();
    // No traces at all: nothing was given.
    if (!any) return QStringLiteral("No measurement: open a measurement file (text with a phase "
                                    "column, or an impulse response as WAV)");
    // Traces were made but every one came out empty, which this attributes to a missing phase.
    return QStringLiteral("This view needs the phase: the measurement has none (open a file with "
                          "a phase column or an impulse response as WAV)");
}

PlotAxes DefaultAxes(const PlotScene& scene) {
    PlotAxes axes;
    const ViewKind kind = scene.Kind;
    std::vector<double> values;
    // Gathers finite Y values whose X lies within the given range, from every trace of every
    // panel.
    const auto collect = [&](const ViewLine& line, double xLow, double xHigh) {
        for (std::size_t i = 0; i < line.X.size(); ++i) {
            if (line.X[i] >= xLow && line.X[i] <= xHigh && std::isfinite(line.Y[i]))
                values.push_back(line.Y[i]);
        }
    };
    const auto percentile = [&](double share) {
        std::vector<double> sorted = values;
        // Index share times (count - 1), truncated: with 101 values, 0.01 picks the second
        // smallest. Callers ensure values is not empty.
        const auto at = static_cast<std::ptrdiff_t>(share * static_cast<double>(sorted.size() - 1));
        std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
        return sorted[static_cast<std::size_t>(at)];
    };
    // Impulse and step open on a fixed time span; other kinds keep the axes' X range until the
    // switch sets it.
    if (IsTimeView(kind) && kind != ViewKind::Waterfall && kind != ViewKind::Spectrogram) {
        axes.XLow = kTimeFromMs;
        axes.XHigh = kTimeToMs;
    }
    for (const PlotPanel& panel : scene.Panels) {
        for (const PlotTrace& trace : panel.Traces) collect(trace.Line, axes.XLow, axes.XHigh);
    }
    switch (kind) {
        case ViewKind::Magnitude:
            if (!values.empty()) {
                const auto [low, high] = std::minmax_element(values.begin(), values.end());
                // Fits the extremes, rounded to 5 dB and at least 30 dB high.
                std::tie(axes.YLow, axes.YHigh) = Rounded(*low, *high, 5.0, 30.0);
            }
            break;
        case ViewKind::Phase:
        case ViewKind::ExcessPhase:
            axes.YLow = -180.0;
            axes.YHigh = 180.0;
            // Wrapped phase always spans -180..180; unwrapped phase fits the 1st to 99th
            // percentile, in 45 degree steps and at least 360 high, so a few wild points do not
            // flatten the rest.
            if (!scene.Options.WrappedPhase && !values.empty()) {
                std::tie(axes.YLow, axes.YHigh) = Rounded(percentile(0.01), percentile(0.99), 45.0, 360.0);
            }
            break;
        case ViewKind::GroupDelay:
            // Group delay ranges come from 50 Hz to 20 kHz regardless of the X range, from the 2nd
            // to 98th percentile, at least 4 ms high.
            values.clear();
            for (const PlotPanel& panel : scene.Panels) {
                for (const PlotTrace& trace : panel.Traces) collect(trace.Line, 50.0, 20000.0);
            }
            if (!values.empty()) {
                std::tie(axes.YLow, axes.YHigh) = Rounded(percentile(0.02), percentile(0.98), 1.0, 4.0);
            }
            break;
        case ViewKind::Impulse:
        case ViewKind::Step:
            if (scene.Options.TimeDb) {
                axes.YLow = -90.0;
                axes.YHigh = 5.0;
            } else if (!values.empty()) {
                const auto [low, high] = std::minmax_element(values.begin(), values.end());
                // Leaves 10% headroom and at least 0.1 either side of zero: extremes -0.4 and 1.0
                // give -0.44 and 1.1.
                axes.YLow = std::min(-0.1, *low * 1.1);
                axes.YHigh = std::max(0.1, *high * 1.1);
            }
            break;
        case ViewKind::Waterfall: {
            double top = -400.0;
            for (const PlotPanel& panel : scene.Panels) {
                for (const PlotTrace& trace : panel.Traces) {
                    if (trace.Decay.Db.empty()) continue;
                    for (std::size_t i = 0; i < trace.Decay.Hz.size(); ++i) {
                        if (trace.Decay.Hz[i] >= axes.XLow && trace.Decay.Hz[i] <= axes.XHigh)
                            top = std::max(top, trace.Decay.Db[0][i]);
                    }
                }
            }
            // Rounds the loudest level up to 5 dB and adds 5: 87.2 dB gives 95, the floor then 35.
            // Without data the axis runs -60..0.
            axes.YHigh = top > -400.0 ? std::ceil(top / 5.0) * 5.0 + 5.0 : 0.0;
            axes.YLow = axes.YHigh - kWaterfallSpanDb;
            break;
        }
        case ViewKind::Spectrogram:
            axes.XLow = scene.Options.Spectrogram.FromMs;
            axes.XHigh = scene.Options.Spectrogram.ToMs;
            axes.YLow = 20.0;
            axes.YHigh = 20000.0;
            break;
    }
    return axes;
}

std::vector<QRectF> PanelRects(const PlotScene& scene, const QRectF& area) {
    std::vector<QRectF> rects;
    // At least one rectangle, so a scene with no panels still gets a place for its message.
    const auto n = std::max<std::size_t>(1, scene.Panels.size());
    const double width = area.width() / static_cast<double>(n);
    for (std::size_t p = 0; p < n; ++p) {
        rects.emplace_back(area.left() + width * static_cast<double>(p), area.top(), width,
                           area.height());
    }
    return rects;
}

QRectF DataRect(const QRectF& panel, const QFontMetrics& metrics) {
    // Left room for a label as wide as "-0000 ms", top room for the title, bottom room for the X
    // labels.
    return panel.adjusted(metrics.horizontalAdvance(QStringLiteral("-0000 ms")) + 10,
                          metrics.height() + 10, -14, -(metrics.height() + 10));
}

double XToPixel(const PlotAxes& axes, ViewKind kind, const QRectF& data, double x) {
    // Log X uses log ratios: on 20..20000 Hz, 632 Hz gives t = log(31.6) / log(1000), about 0.5,
    // the middle.
    const double t = XIsLog(kind) ? std::log(x / axes.XLow) / std::log(axes.XHigh / axes.XLow)
                                  : (x - axes.XLow) / (axes.XHigh - axes.XLow);
    return data.left() + t * data.width();
}

double PixelToX(const PlotAxes& axes, ViewKind kind, const QRectF& data, double px) {
    const double t = (px - data.left()) / data.width();
    // Inverse of XToPixel, used by the spectrogram and the readout to turn pixels into values.
    return XIsLog(kind) ? axes.XLow * std::pow(axes.XHigh / axes.XLow, t)
                        : axes.XLow + t * (axes.XHigh - axes.XLow);
}

double YToPixel(const PlotAxes& axes, ViewKind kind, const QRectF& data, double y) {
    const double t = YIsLog(kind) ? std::log(y / axes.YLow) / std::log(axes.YHigh / axes.YLow)
                                  : (y - axes.YLow) / (axes.YHigh - axes.YLow);
    // Measured up from the bottom, since pixel y grows downward.
    return data.bottom() - t * data.height();
}

double PixelToY(const PlotAxes& axes, ViewKind kind, const QRectF& data, double py) {
    const double t = (data.bottom() - py) / data.height();
    return YIsLog(kind) ? axes.YLow * std::pow(axes.YHigh / axes.YLow, t)
                        : axes.YLow + t * (axes.YHigh - axes.YLow);
}

void PaintScene(QPainter& painter, const QRectF& area, const PlotScene& scene,
                const PlotAxes& axes, std::optional<QPointF> cursor) {
    painter.fillRect(area, kBackground);
    // Antialiasing is the default; PaintLines and PaintWaterfall switch it per trace and piece.
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = painter.fontMetrics();
    const std::vector<QRectF> panels = PanelRects(scene, area);
    const std::optional<QString> nothing = NothingToDraw(scene);
    for (std::size_t p = 0; p < panels.size(); ++p) {
        const QRectF data = DataRect(panels[p], metrics);
        // A panel too small for a plot is skipped entirely, title included.
        if (data.width() < 20 || data.height() < 20) continue;
        QString title = ViewTitle(scene.Kind, scene.Options);
        if (p < scene.Panels.size() && !scene.Panels[p].Title.isEmpty())
            title = scene.Panels[p].Title + ": " + title;
        DrawText(painter, QRectF(data.left(), panels[p].top() + 3, data.width(), metrics.height()),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 metrics.elidedText(title, Qt::ElideRight, static_cast<int>(data.width())), kLabel);
        // With nothing to draw every panel shows the same message in an empty frame.
        if (nothing) {
            painter.setPen(QPen(kGrid, 1.0));
            painter.drawRect(data);
            DrawText(painter, data.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                     *nothing, kLabel);
            continue;
        }
        PaintAxes(painter, data, scene, axes);
        // PanelRects made one rectangle for a scene without panels; it gets axes but no traces.
        if (p >= scene.Panels.size()) continue;
        const PlotPanel& panel = scene.Panels[p];
        painter.save();
        // Clips to the data area plus a pixel, so traces and bands beyond the axes are cut off but
        // lines on the frame still show.
        painter.setClipRect(data.adjusted(-1, -1, 1, 1));
        PaintDips(painter, data, scene, axes);
        if (scene.Kind == ViewKind::Waterfall) {
            if (!panel.Traces.empty()) PaintWaterfall(painter, data, panel.Traces.front(), axes);
        } else if (scene.Kind == ViewKind::Spectrogram) {
            if (!panel.Traces.empty()) PaintSpectrogram(painter, data, panel.Traces.front(), axes);
        } else {
            PaintLines(painter, data, scene, panel, axes);
        }
        painter.restore();
        // After restore, so the legend is not clipped and lies over the traces.
        PaintLegend(painter, data, scene, panel);
        // The cursor is checked against the waterfall's front grid, the same rectangle Readout
        // maps through.
        const QRectF grid = scene.Kind == ViewKind::Waterfall ? FrontRect(data) : data;
        if (cursor && grid.contains(*cursor)) {
            painter.setPen(QPen(QColor(230, 230, 230, 150), 1.0, Qt::DotLine));
            painter.drawLine(QPointF(cursor->x(), grid.top()), QPointF(cursor->x(), grid.bottom()));
            painter.drawLine(QPointF(grid.left(), cursor->y()), QPointF(grid.right(), cursor->y()));
            const QString text = Readout(scene, axes, area, *cursor, metrics);
            // As wide as the readout text plus padding but at most 60% of the grid, and one line
            // high per line of text.
            const QRectF box(grid.left() + 6, grid.top() + 6,
                             std::min<double>(grid.width() * 0.6,
                                              metrics.boundingRect(QRect(0, 0, 2000, 2000),
                                                                   Qt::AlignLeft, text)
                                                      .width() +
                                                  12),
                             metrics.lineSpacing() * static_cast<double>(text.count('\n') + 1) + 8);
            painter.fillRect(box, QColor(10, 10, 12, 220));
            DrawText(painter, box.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, text,
                     QColor(235, 235, 235));
        }
    }
}

QString Readout(const PlotScene& scene, const PlotAxes& axes, const QRectF& area, QPointF at,
                const QFontMetrics& metrics) {
    const std::vector<QRectF> panels = PanelRects(scene, area);
    // Finds the panel under the point; the data rectangle is rebuilt the same way PaintScene
    // builds it so pixels map identically.
    for (std::size_t p = 0; p < panels.size() && p < scene.Panels.size(); ++p) {
        if (!panels[p].contains(at)) continue;
        QRectF data = DataRect(panels[p], metrics);
        if (scene.Kind == ViewKind::Waterfall) data = FrontRect(data);
        const ViewKind kind = scene.Kind;
        const double x = PixelToX(axes, kind, data, at.x());
        const double y = PixelToY(axes, kind, data, at.y());
        const QString unit = YUnit(kind, scene.Options);
        const PlotPanel& panel = scene.Panels[p];
        if (kind == ViewKind::Spectrogram) {
            QString text = QStringLiteral("%1 ms, %2 Hz").arg(x, 0, 'f', 2).arg(HzText(y));
            if (!panel.Traces.empty()) {
                const Spectrogram& s = panel.Traces.front().Picture;
                if (s.TimesMs.size() > 1 && s.Hz.size() > 1) {
                    // Nearest column and row, clamped, so a point beyond the cells reads the edge
                    // cell.
                    const auto column = static_cast<std::size_t>(std::clamp<double>(
                        std::round((x - s.TimesMs.front()) / (s.TimesMs[1] - s.TimesMs[0])), 0.0,
                        static_cast<double>(s.TimesMs.size()) - 1.0));
                    const auto row = static_cast<std::size_t>(std::clamp<double>(
                        std::round(std::log2(y / s.Hz.front()) / std::log2(s.Hz[1] / s.Hz[0])),
                        0.0, static_cast<double>(s.Hz.size()) - 1.0));
                    text += QStringLiteral(": %1 dB").arg(s.Db[column][row], 0, 'f', 1);
                }
            }
            return text;
        }
        QString text = XIsLog(kind) ? QStringLiteral("%1 Hz").arg(HzText(x))
                                    : QStringLiteral("%1 ms").arg(x, 0, 'f', 3);
        text += QStringLiteral("   cursor %1 %2").arg(y, 0, 'f', 2).arg(unit);
        for (const PlotTrace& trace : panel.Traces) {
            std::optional<double> value;
            if (kind == ViewKind::Waterfall) {
                if (!trace.Decay.Db.empty())
                    value = LineAt(ViewLine{trace.Decay.Hz, trace.Decay.Db.front()}, x);
            } else {
                value = LineAt(trace.Line, x);
            }
            text += QStringLiteral("\n%1: %2")
                        .arg(trace.Name, value ? QStringLiteral("%1 %2").arg(*value, 0, 'f', 2).arg(unit)
                                               : QStringLiteral("-"));
            // Only the first trace is drawn in a waterfall, so only it is read.
            if (kind == ViewKind::Waterfall) break;
        }
        // Trims the trailing space the cursor line leaves when the unit is empty.
        return text.trimmed();
    }
    return {};
}

}  // namespace vantrel
