#pragma once

// Drawing helpers the curve control's painting files share.

#include <QPainter>
#include <QPolygonF>
#include <optional>
#include <vector>

namespace vantrel {

// A polyline over the columns that have a value, broken where one has none.
inline void DrawBrokenLine(QPainter& painter, const std::vector<std::optional<double>>& rows) {
    QPolygonF line;
    auto flush = [&] {
        if (line.size() > 1) painter.drawPolyline(line);
        line.clear();
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]) {
            line.append(QPointF(static_cast<double>(i) + 0.5, *rows[i] + 0.5));
        } else {
            flush();
        }
    }
    flush();
}

}  // namespace vantrel
