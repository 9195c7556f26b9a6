/*
 * Shows a plain-text label, styled as a tooltip, beside the pointer over a tool widget once the
 * pointer rests. PointerMoved restarts the delay timer while the tip is hidden; when it fires,
 * DelayElapsed shows the stored text and starts the display timer, which hides the tip after ten
 * times the delay. While shown, the tip follows the pointer and takes new text at once.
 */
#include "ui/curves/CurveTip.h"

#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace vantrel {

namespace {

// The readout tip goes away after ten times its delay.
constexpr int kTipDisplayFactor = 10;
// Below and right of the pointer, clear of the cursor picture.
const QPoint kTipOffset(2, 16);

}  // namespace

CurveTip::CurveTip(QWidget* tool) : m_tool(tool), m_label(new QLabel(tool, Qt::ToolTip)) {
    m_label->setTextFormat(Qt::PlainText);
    m_label->setPalette(QToolTip::palette());
    m_label->setFont(QToolTip::font());
    m_label->setForegroundRole(QPalette::ToolTipText);
    m_label->setBackgroundRole(QPalette::ToolTipBase);
    m_label->setAutoFillBackground(true);
    m_label->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_label->setMargin(2);
    // Mouse events go through the tip, so it never takes the pointer from the tool beneath it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->hide();
    m_delayTimer.setSingleShot(true);
    m_displayTimer.setSingleShot(true);
    QObject::connect(&m_delayTimer, &QTimer::timeout, [this] { DelayElapsed(); });
    QObject::connect(&m_displayTimer, &QTimer::timeout, [this] { DisplayElapsed(); });
}

void CurveTip::SetActive(bool active) {
    m_active = active;
    if (!active) Hide();
}

void CurveTip::SetText(const QString& text) {
    m_text = text;
    // A hidden tip only stores the text, and DelayElapsed uses it when the tip appears.
    if (!IsShown()) return;
    if (text.isEmpty()) {
        Hide();
        return;
    }
    m_label->setText(text);
    m_label->adjustSize();
    Place();
}

void CurveTip::PointerMoved(QPoint pos) {
    m_pos = pos;
    if (!m_active) return;
    if (IsShown()) {
        // Moving a shown tip leaves the display timer running, so the tip still goes away on time.
        Place();
    } else {
        // The tip waits for the pointer to rest.
        m_delayTimer.start(m_delayMs);
    }
}

void CurveTip::Hide() {
    m_delayTimer.stop();
    m_displayTimer.stop();
    m_label->hide();
}

bool CurveTip::IsShown() const { return m_label->isVisible(); }

QString CurveTip::ShownText() const { return m_label->text(); }

void CurveTip::DelayElapsed() {
    m_delayTimer.stop();
    // Checked again on firing, since the tip may have been turned off or the tool hidden during
    // the delay.
    if (!m_active || m_text.isEmpty() || !m_tool->isVisible()) return;
    m_label->setText(m_text);
    m_label->adjustSize();
    Place();
    m_label->show();
    m_displayTimer.start(kTipDisplayFactor * m_delayMs);
}

void CurveTip::Place() {
    QPoint at = m_tool->mapToGlobal(m_pos) + kTipOffset;
    if (const QScreen* screen = m_tool->screen()) {
        // Kept on the screen: a tip at the right or bottom edge turns inwards.
        const QRect area = screen->availableGeometry();
        // For example, with the area's right edge at 1919, a label 100 wide and x at 1850, x
        // becomes min(1850, 1820) = 1820.
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - m_label->width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - m_label->height())));
    }
    m_label->move(at);
}

}  // namespace vantrel
