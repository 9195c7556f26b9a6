#pragma once

#include <QPoint>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

namespace vantrel {

// The hover readout's tooltip: one tool covering the whole control. While active it appears
// once the pointer has rested for the delay, follows the pointer while shown and goes after ten
// times the delay; inactive, it is hidden at once. Timers drive it; DelayElapsed and
// DisplayElapsed are what they call, so a test can run a delay out without waiting for it.
class CurveTip {
public:
    explicit CurveTip(QWidget* tool);

    void SetDelay(int ms) { m_delayMs = ms; }
    int Delay() const { return m_delayMs; }
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    void SetText(const QString& text);
    QString Text() const { return m_text; }

    // The pointer moved over the tool (control coordinates): a waiting tip starts its delay
    // again, a shown one follows.
    void PointerMoved(QPoint pos);
    void Hide();

    bool IsWaiting() const { return m_delayTimer.isActive(); }
    bool IsShown() const;
    // The tip's own text as shown.
    QString ShownText() const;

    void DelayElapsed();
    void DisplayElapsed() { Hide(); }

private:
    void Place();

    QWidget* m_tool;
    QLabel* m_label;  // a tool-tip window owned by the tool
    QTimer m_delayTimer;
    QTimer m_displayTimer;
    int m_delayMs = 10;
    bool m_active = true;
    QString m_text;
    QPoint m_pos;
};

}  // namespace vantrel
