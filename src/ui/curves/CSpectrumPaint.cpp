// The curve control's painting: the channels' curves, the measurement, prediction and pair sum
// over them, and the custom point markers (the live analysis in CSpectrumLive.cpp).
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/response/ExactResponse.h"
#include "core/response/Measurement.h"
#include "ui/curves/CSpectrumCtl.h"
#include "ui/curves/CurvePaint.h"

namespace vantrel {

namespace {

// Marker colours of the custom points 1 to 4.
const std::array<QColor, kCustomPointCount> kPointColors = {
    QColor(153, 0, 255), QColor(204, 204, 0), QColor(0, 255, 0), QColor(255, 0, 0)};
constexpr int kMarkerHalf = 4;

QColor Dimmed(const QColor& color) {
    return QColor(color.red() / 3, color.green() / 3, color.blue() / 3);
}

}  // namespace

void CSpectrumCtl::DrawOverlays(QPainter& painter, std::size_t columns) {
    const int selected = FirstSelectedChannel();
    std::vector<std::optional<double>> rows(columns);
    std::vector<LegendEntry> legend;

    if (m_measurement) {
        const double reference = MeasurementReferenceDb(*m_measurement);
        std::vector<std::optional<double>> measured(columns);
        for (std::size_t i = 0; i < columns; ++i) {
            measured[i] = MeasurementDbAt(*m_measurement, m_columnFreqs[i]);
            if (measured[i]) *measured[i] -= reference;
            rows[i] = measured[i] ? std::optional<double>(RowOf(static_cast<float>(*measured[i])))
                                  : std::nullopt;
        }
        painter.setPen(QPen(kMeasurementColor, 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        DrawBrokenLine(painter, rows);
        legend.push_back({painter.pen(), QStringLiteral("Measurement")});
        if (selected >= 0) {
            Row(selected, m_columnFreqs.data(), columns, m_columnResponse.data());
            // What the measurement went through already is not put in again.
            if (m_measuredThrough) {
                std::vector<float> heard(columns);
                MeasuredRow(selected, m_columnFreqs.data(), columns, heard.data());
                for (std::size_t i = 0; i < columns; ++i) m_columnResponse[i] -= heard[i];
            }
            for (std::size_t i = 0; i < columns; ++i) {
                rows[i] = measured[i] ? std::optional<double>(RowOf(
                                            static_cast<float>(*measured[i] + m_columnResponse[i])))
                                      : std::nullopt;
            }
            painter.setPen(QPen(kPredictionColor, 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            DrawBrokenLine(painter, rows);
            legend.push_back(
                {painter.pen(), QStringLiteral("Predicted result CH %1").arg(selected + 1)});
        }
    }

    // The pair sum needs the phase, which only the exact responses carry: it is drawn for pairs
    // the image holds.
    if (m_showPairSum && selected >= 0) {
        const int first = selected - selected % 2;
        if (first + 1 < m_exact.Count) {
            ExactPairSumRow(m_exact.Channels[static_cast<std::size_t>(first)],
                            m_exact.Channels[static_cast<std::size_t>(first + 1)],
                            m_columnFreqs.data(), columns, m_columnResponse.data());
            for (std::size_t i = 0; i < columns; ++i) rows[i] = RowOf(m_columnResponse[i]);
            painter.setPen(QPen(kPairSumColor, 1, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
            DrawBrokenLine(painter, rows);
            legend.push_back(
                {painter.pen(),
                 QStringLiteral("Pair sum CH %1 + CH %2").arg(first + 1).arg(first + 2)});
        }
    }
    if (m_live && m_live->Curve) DrawLive(painter, columns, legend);
    DrawLegend(painter, legend);

    if (m_mode == CurveMode::Exact) {
        painter.setPen(kMeasurementColor);
        painter.drawText(QRect(4, 2, width() - 8, height() - 4), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Exact"));
    }
}

void CSpectrumCtl::DrawLegend(QPainter& painter, const std::vector<LegendEntry>& entries) {
    m_legendRect = QRect();
    // The channels' colours are their labels' colours: they need no legend of their own.
    if (entries.empty()) return;
    constexpr int kSwatch = 18;
    constexpr int kPad = 4;
    const QFontMetrics metrics = painter.fontMetrics();
    int textWidth = 0;
    for (const LegendEntry& entry : entries) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(entry.name));
    }
    const int line = metrics.height();
    m_legendRect = QRect(kPad, kPad, kSwatch + 3 * kPad + textWidth,
                         static_cast<int>(entries.size()) * line + 2 * kPad)
                       .intersected(rect());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Dark under the text, so that it reads over the grid and the curves.
    painter.fillRect(m_legendRect, QColor(0, 0, 0, 190));
    int y = m_legendRect.top() + kPad;
    for (const LegendEntry& entry : entries) {
        const int middle = y + line / 2;
        QPen pen = entry.pen;
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawLine(m_legendRect.left() + kPad, middle, m_legendRect.left() + kPad + kSwatch,
                         middle);
        painter.setPen(entry.pen.color());
        painter.drawText(QPoint(m_legendRect.left() + 2 * kPad + kSwatch, y + metrics.ascent()),
                         entry.name);
        y += line;
    }
    painter.restore();
}

void CSpectrumCtl::paintEvent(QPaintEvent*) {
    // The skin background under the control carries the grid and the scale; without a setup
    // there is nothing of ours on it.
    m_legendRect = QRect();
    if (!m_setup || width() <= 0 || height() <= 0) return;

    const int left = 0;
    const int right = width();
    const auto columns = static_cast<std::size_t>(right - left);
    m_columnFreqs.resize(columns);
    m_columnResponse.resize(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        m_columnFreqs[i] = FrequencyAt(left + static_cast<int>(i));
    }

    if (m_mode == CurveMode::Exact || m_showPairSum) DecodeExact();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(columns));

    // The unselected curves first, thick and dim, so that the selected ones lie on top.
    for (const bool selected : {false, true}) {
        const int penWidth = selected ? 1 : 2;
        // An odd width is centred on the pixel, an even one on the line between two.
        const double yOffset = penWidth % 2 == 1 ? 0.5 : 0.0;
        for (int c = 0; c < m_channelCount; ++c) {
            if (IsSelected(c) != selected) continue;
            Row(c, m_columnFreqs.data(), columns, m_columnResponse.data());
            line.clear();
            for (std::size_t i = 0; i < columns; ++i) {
                line.append(QPointF(left + static_cast<double>(i) + 0.5,
                                    RowOf(m_columnResponse[i]) + yOffset));
            }
            const QColor color = m_colors[static_cast<std::size_t>(c)];
            painter.setPen(QPen(selected ? color : Dimmed(color), penWidth, Qt::SolidLine,
                                Qt::FlatCap, Qt::RoundJoin));
            painter.drawPolyline(line);
        }
    }

    DrawOverlays(painter, columns);

    // Markers of the selected channels' custom points, point 1 on top; a bypassed point has
    // none but can still be taken hold of.
    for (int c = 0; c < m_channelCount; ++c) {
        if (!IsSelected(c)) continue;
        const ChannelRecord& channel = m_setup->Channels[static_cast<std::size_t>(c)];
        for (int j = kCustomPointCount - 1; j >= 0; --j) {
            const EqPoint& point = channel.CustomEQ[static_cast<std::size_t>(j)];
            if (point.Bypass != 0) continue;
            const int x = ColumnOf(point.Freq);
            const int y = RowOf(point.Gain);
            painter.setPen(QPen(kPointColors[static_cast<std::size_t>(j)], 1, Qt::SolidLine,
                                Qt::SquareCap, Qt::MiterJoin));
            painter.drawRect(QRectF(x - kMarkerHalf + 0.5, y - kMarkerHalf + 0.5, 2 * kMarkerHalf,
                                    2 * kMarkerHalf));
        }
    }
}

}  // namespace vantrel
