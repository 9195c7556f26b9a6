#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

class QFocusEvent;
class QKeyEvent;

namespace vantrel {

// A borderless single-line entry, centred, whose text is drawn over the window background. Enter
// reports the entry to the window: UM_EDIT_ENTERED with wParam = the identifier, lParam = 0. The
// key goes no further, so a dialog's default button never fires from it.
class CTpEdit : public QLineEdit {
    Q_OBJECT

public:
    CTpEdit(QWidget* parent, int id);

    int Id() const { return m_id; }

    void SetText(const QString& text);
    QString Text() const { return text(); }
    void SetTextColor(const QColor& color);
    QColor TextColor() const { return m_textColor; }
    // A read-only box still reports Enter; the window's handler decides what a locked value means.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return isReadOnly(); }

protected:
    // Enter reports UM_EDIT_ENTERED, Escape drops the typing; after either the window has the
    // keyboard again.
    void keyPressEvent(QKeyEvent* event) override;
    // Typing not entered is dropped when the box loses the keyboard, so that it never shows a
    // value that was not applied; a menu of its own keeps it.
    void focusOutEvent(QFocusEvent* event) override;

private:
    void GiveKeyboardBack();

    int m_id;
    QString m_shown;  // the last text the window set
    QColor m_textColor{0, 0, 0};
};

}  // namespace vantrel
