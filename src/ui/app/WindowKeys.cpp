/*
 * Adds the window's keyboard shortcuts, each running one of the caller's actions, and takes over
 * Tab and Shift+Tab by filtering key presses on the window and on every edit-kind control. The
 * filter asks NextEditBox for the edit box after or before the focused widget and moves focus
 * there, eating the key. When there is no such box, the key goes on to Qt.
 */
#include "ui/app/WindowKeys.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include "ui/controls/CTpEdit.h"
#include "ui/window/ControlKeys.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {

WindowKeys::WindowKeys(QWidget& window, const SkinControls& controls,
                       const QString& secondUpdateKey, Actions actions)
    : QObject(&window), m_window(window), m_controls(controls), m_actions(std::move(actions)) {
    // Each shortcut is a child of the window, and `this` is the connection's context, so a key
    // press after this object is gone runs nothing.
    const auto addKey = [this](const QKeySequence& key, auto action) {
        auto* shortcut = new QShortcut(key, &m_window);
        QObject::connect(shortcut, &QShortcut::activated, this, action);
        return shortcut;
    };
    // The same commands as the OPEN and SAVE buttons, so an opened preset is one undo step.
    addKey(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { m_actions.press(m_controls.OpenBtn); });
    addKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
           [this] { m_actions.press(m_controls.SaveBtn); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { m_actions.savePreset(); });
    // An empty second key adds nothing. Both update keys fire application-wide, not only while
    // this window is active.
    for (const QKeySequence& key : {QKeySequence("Ctrl+Alt+F7"), QKeySequence(secondUpdateKey)}) {
        if (key.isEmpty()) continue;
        addKey(key, [this] { m_actions.updateFirmware(); })->setContext(Qt::ApplicationShortcut);
    }
    m_window.installEventFilter(this);
    for (const SkinControl& control : m_controls.all) {
        if (control.spec->kind == SkinKind::Edit) control.widget->installEventFilter(this);
    }
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Tab with Ctrl or Alt is left to Qt. Shift stays ours because it turns Tab backwards.
    if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    CTpEdit* box = NextEditBox(m_controls, m_window.focusWidget(), next);
    // Returning false with no box to go to lets Qt handle the Tab itself.
    if (!box) return false;
    box->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace vantrel
