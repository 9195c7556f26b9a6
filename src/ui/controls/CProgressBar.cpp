/*
 * Holds a level clamped to 0..100 and a colour. It paints the leftmost FilledColumns() columns
 * over the full height in that colour, and any change schedules a repaint.
 */
#include "ui/controls/CProgressBar.h"

#include <QPainter>
#include <algorithm>

namespace vantrel {

CProgressBar::CProgressBar(QWidget* parent, int id) : QWidget(parent), m_id(id) {}

int CProgressBar::Id() const { return m_id; }

void CProgressBar::SetColor(const QColor& color) {
    m_color = color;
    update();
}

QColor CProgressBar::Color() const { return m_color; }

void CProgressBar::SetLevel(int level) {
    level = std::clamp(level, 0, 100);
    // A level that clamps to the current one schedules no repaint, for example 120 when the level
    // is already 100.
    if (level == m_level) return;
    m_level = level;
    update();
}

int CProgressBar::GetLevel() const { return m_level; }

// The multiplication comes before the division, so truncation loses at most one column. For
// example, 150 pixels at level 33 gives 4950 / 100 = 49 columns.
int CProgressBar::FilledColumns() const { return width() * m_level / 100; }

void CProgressBar::paintEvent(QPaintEvent*) {
    const int columns = FilledColumns();
    // A level of 0, a bar narrower than 100 / level pixels, or no height paints nothing.
    if (columns <= 0 || height() <= 0) return;
    // The rest of the bar shows whatever the parent painted.
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, columns, height()), m_color);
}

}  // namespace vantrel
