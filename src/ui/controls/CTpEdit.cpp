#include "ui/controls/CTpEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>

#include "ui/controls/CTpStatic.h"
#include "ui/controls/ControlHost.h"

namespace vantrel {

CTpEdit::CTpEdit(QWidget* parent, int id) : QLineEdit(parent), m_id(id) {
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    // The style fills the panel with the Base brush; a clear one leaves the window background.
    QPalette clear = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        clear.setBrush(group, QPalette::Base, Qt::transparent);
    }
    setPalette(clear);
    setAutoFillBackground(false);
    ApplySkinTextColor(*this, QPalette::Text, m_textColor);
}

void CTpEdit::SetText(const QString& text) {
    // Typing not yet entered stays while the value it would replace has not changed.
    if (text == m_shown && (isModified() || this->text() == text)) return;
    m_shown = text;
    setText(text);
}

void CTpEdit::SetTextColor(const QColor& color) {
    m_textColor = color;
    ApplySkinTextColor(*this, QPalette::Text, color);
}

void CTpEdit::SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

void CTpEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        NotifyHost(this, ControlMessage{UM_EDIT_ENTERED, m_id, m_id, 0, {}});
        // Whatever the window did not take is dropped: the box shows its value again.
        if (text() != m_shown) setText(m_shown);
        GiveKeyboardBack();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // The typing is dropped: the box shows what it showed before.
        event->accept();
        setText(m_shown);
        GiveKeyboardBack();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CTpEdit::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason && isModified()) setText(m_shown);
    QLineEdit::focusOutEvent(event);
}

void CTpEdit::GiveKeyboardBack() {
    // The window's keys (undo, A/B) work again, and a key meant for them types nothing here.
    QWidget* top = window();
    if (top && top != this && hasFocus()) top->setFocus(Qt::OtherFocusReason);
}

}  // namespace vantrel
