// The live analysis over the channels' curves: the transfer function, faded where its coherence
// is low, the coherence under it in the bottom fifth of the plot, the target and the predicted
// result; or, without a loopback, the microphone's bands as bars.
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/CurvePaint.h"

namespace vantrel {

namespace {

// The coherence's strip: the bottom fifth of the plot, 0 at its foot, 1 at its top.
constexpr int kCoherenceStripPart = 5;
// How much of the curve's colour is left where the coherence says it cannot be trusted.
constexpr int kFadedAlpha = 70;

// Where each column falls on a curve's grid: between point `index` and the next, `t` of the way in
// log frequency; `index` past the end where the column lies outside. Columns and grid both rise,
// so one walk places them all.
struct Place {
    std::size_t index = 0;
    double t = 0.0;
};

std::vector<Place> PlaceColumns(const std::vector<float>& columnHz,
                                const std::vector<double>& grid) {
    std::vector<Place> places(columnHz.size(), Place{grid.size(), 0.0});
    if (grid.size() < 2) return places;
    std::vector<double> logGrid(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) logGrid[i] = std::log(grid[i]);
    std::size_t j = 0;
    for (std::size_t c = 0; c < columnHz.size(); ++c) {
        const double hz = columnHz[c];
        if (!(hz >= grid.front()) || !(hz <= grid.back())) continue;
        while (j + 2 < grid.size() && grid[j + 1] < hz) ++j;
        places[c] = {j, (std::log(hz) - logGrid[j]) / (logGrid[j + 1] - logGrid[j])};
    }
    return places;
}

std::optional<double> At(const Place& place, const std::vector<double>& values) {
    if (place.index + 1 >= values.size()) return std::nullopt;
    return values[place.index] + place.t * (values[place.index + 1] - values[place.index]);
}

QColor WithAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

void CSpectrumCtl::DrawLive(QPainter& painter, std::size_t columns,
                            std::vector<LegendEntry>& legend) {
    const LiveOverlay& live = *m_live;
    const LiveCurve& curve = *live.Curve;
    painter.save();
    if (live.Bands) {
        if (curve.BandHz.size() >= 2) {
            const double half = std::sqrt(curve.BandHz[1] / curve.BandHz[0]);
            painter.setPen(QPen(kLiveColor, 1));
            painter.setBrush(WithAlpha(kLiveColor, 90));
            for (std::size_t i = 0; i < curve.BandHz.size() && i < curve.BandDb.size(); ++i) {
                const int left = ColumnOf(static_cast<float>(curve.BandHz[i] / half));
                const int right = ColumnOf(static_cast<float>(curve.BandHz[i] * half));
                const int top = RowOf(static_cast<float>(curve.BandDb[i] + live.OffsetDb));
                painter.drawRect(QRect(QPoint(left + 1, top), QPoint(right - 1, height() - 1)));
            }
        }
        painter.restore();
        legend.push_back({QPen(kLiveColor, 1), live.Name});
        return;
    }

    const std::vector<Place> places = PlaceColumns(m_columnFreqs, curve.Hz);
    std::vector<std::optional<double>> coherence(columns);
    std::vector<std::optional<double>> rows(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        coherence[i] = At(places[i], curve.Coherence);
        if (const auto db = At(places[i], curve.Db)) {
            rows[i] = RowOf(static_cast<float>(*db + live.OffsetDb));
        }
    }

    const double strip = static_cast<double>(height()) / kCoherenceStripPart;
    const double foot = height() - 0.5;
    QPolygonF area;
    for (std::size_t i = 0; i < columns; ++i) {
        if (!coherence[i]) continue;
        const double x = static_cast<double>(i) + 0.5;
        if (area.isEmpty()) area.append(QPointF(x, foot));
        area.append(QPointF(x, foot - std::clamp(*coherence[i], 0.0, 1.0) * strip));
    }
    if (!area.isEmpty()) {
        area.append(QPointF(area.back().x(), foot));
        // A filled area antialiased costs more than the rest of the curve together; a column
        // wide, it needs none.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(WithAlpha(kLiveColor, 60));
        painter.drawPolygon(area);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const double threshold = foot - live.CoherenceThreshold * strip;
        painter.setPen(QPen(WithAlpha(kLiveColor, 160), 1, Qt::DotLine));
        painter.drawLine(QPointF(area.front().x(), threshold), QPointF(area.back().x(), threshold));
    }
    painter.setBrush(Qt::NoBrush);

    // A curve of the overlay's own (in dB as drawn), with its legend entry.
    const auto series = [&](const std::vector<double>& db, const QPen& pen, const QString& name) {
        if (db.empty()) return;
        std::vector<std::optional<double>> line(columns);
        for (std::size_t i = 0; i < columns; ++i) {
            if (const auto v = At(places[i], db)) line[i] = RowOf(static_cast<float>(*v));
        }
        painter.setPen(pen);
        DrawBrokenLine(painter, line);
        legend.push_back({pen, name});
    };
    series(live.TargetDb, QPen(kTargetColor, 1, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin),
           QStringLiteral("Target"));
    series(live.PredictionDb, QPen(kPredictionColor, 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin),
           live.Prediction);

    // The curve in runs of trusted and untrusted columns, each run in its own strength.
    const auto trusted = [&](std::size_t i) {
        return coherence[i].value_or(0.0) >= live.CoherenceThreshold;
    };
    std::vector<std::optional<double>> run(columns);
    for (const bool strong : {false, true}) {
        for (std::size_t i = 0; i < columns; ++i) {
            // A run takes its neighbour's point too, so that the runs join up.
            const bool mine = trusted(i) == strong || (i > 0 && trusted(i - 1) == strong);
            run[i] = mine ? rows[i] : std::nullopt;
        }
        // Two lines a pixel apart: as bold as a pen of 2, at the cost of the thin pens' fast path.
        painter.setPen(QPen(WithAlpha(kLiveColor, strong ? 255 : kFadedAlpha), 1, Qt::SolidLine,
                            Qt::FlatCap, Qt::RoundJoin));
        DrawBrokenLine(painter, run);
        for (auto& row : run) {
            if (row) *row += 1.0;
        }
        DrawBrokenLine(painter, run);
    }
    painter.restore();
    legend.push_back({QPen(kLiveColor, 2), live.Name});
    legend.push_back({QPen(WithAlpha(kLiveColor, 120), 6),
                      QStringLiteral("Coherence (bottom, fades the curve below %1)")
                          .arg(live.CoherenceThreshold, 0, 'f', 2)});
    // A line of text: no swatch.
    if (!live.Figures.isEmpty()) legend.push_back({QPen(kLiveColor, 1, Qt::NoPen), live.Figures});
}

}  // namespace vantrel
