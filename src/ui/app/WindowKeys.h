#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace vantrel {

class CGdipButton;
struct SkinControls;

// The window's keys beside its buttons: Ctrl+O and Ctrl+Shift+S press Open and Save, Ctrl+S saves
// to the preset in use, the update keys start a firmware update, and Tab and Shift+Tab, pressed on
// the window or an edit box, go round the page's edit boxes in reading order. Focus moves Qt
// makes of its own (a focused control hidden) are left alone.
class WindowKeys : public QObject {
public:
    struct Actions {
        // The same command as a click on `button` (null when the skin has none).
        std::function<void(const CGdipButton* button)> press;
        std::function<void()> savePreset;
        std::function<void()> updateFirmware;
    };

    // `secondUpdateKey` joins Ctrl+Alt+F7, which many desktops keep for console switching.
    // `window` and `controls` outlive this.
    WindowKeys(QWidget& window, const SkinControls& controls, const QString& secondUpdateKey,
               Actions actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    const SkinControls& m_controls;
    Actions m_actions;
};

}  // namespace vantrel
