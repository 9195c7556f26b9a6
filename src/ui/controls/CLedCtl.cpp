/*
 * Loads a lit and a dark picture through the shared picture cache and paints the one that matches
 * the on state at the widget's top-left corner. Loading a picture always schedules a repaint, and
 * so does changing the state.
 */
#include "ui/controls/CLedCtl.h"

#include <QPainter>

#include "ui/controls/PictureCache.h"

namespace vantrel {

CLedCtl::CLedCtl(QWidget* parent, int id) : QWidget(parent), m_id(id) {}

int CLedCtl::Id() const { return m_id; }

bool CLedCtl::LoadStdImage(const QString& path) {
    m_lit = LoadPicture(path);
    update();
    return !m_lit.isNull();
}

bool CLedCtl::LoadAltImage(const QString& path) {
    m_dark = LoadPicture(path);
    update();
    return !m_dark.isNull();
}

void CLedCtl::SetLedOn(bool on) {
    // Setting the state it already has schedules no repaint.
    if (m_on == on) return;
    m_on = on;
    update();
}

bool CLedCtl::IsLedOn() const { return m_on; }

void CLedCtl::paintEvent(QPaintEvent*) {
    // Without its lit picture the lamp draws nothing of its own, in either state.
    if (m_lit.isNull()) return;
    const QImage& picture = m_on ? m_lit : m_dark;
    // This is reached only when the lamp is dark and its dark picture is missing, because a lit
    // lamp has already passed the null check on its lit picture.
    if (picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture);
}

}  // namespace vantrel
