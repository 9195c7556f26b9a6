#pragma once

#include <QPoint>
#include <memory>

class QPushButton;
class QWidget;

namespace vantrel {

struct AppSettings;
struct EditorContext;
class AutoTuneCommand;
class ExchangeCommands;
class TuneTools;
struct ExchangeCurves;

// The tuning tools and their ways in: undo and redo, A/B, time alignment and the filter files,
// reached by keys (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y, B), the A/B button in the window's free corner
// and the window background's right-click menu (which also holds the About entry).
class ToolsMenu {
public:
    // `window` holds the button and the keys; `curves` offer their measurements to auto EQ.
    // Everything outlives this.
    ToolsMenu(QWidget* window, EditorContext& ctx, const AppSettings& settings,
              const ExchangeCurves& curves);
    ~ToolsMenu();

    TuneTools& Tools() { return *m_tools; }
    ExchangeCommands& Exchange() { return *m_exchange; }
    AutoTuneCommand& AutoTune() { return *m_autoTune; }
    // The A/B button; it says which tune plays.
    QPushButton* CompareButton() const { return m_compareButton; }
    // The background menu at `screenPoint`, and what was chosen from it.
    void ShowMenu(QPoint screenPoint);

private:
    void ShowComparing(bool stored);

    QWidget* m_window;
    EditorContext& m_ctx;
    const AppSettings& m_settings;
    std::unique_ptr<TuneTools> m_tools;
    std::unique_ptr<ExchangeCommands> m_exchange;
    std::unique_ptr<AutoTuneCommand> m_autoTune;
    QPushButton* m_compareButton = nullptr;
};

}  // namespace vantrel
