#pragma once

// The second step of guided tuning: every channel at every microphone position, with a progress
// bar, each curve drawn as it arrives, a prompt between positions and Cancel at any time.

#include <QString>
#include <QWidget>
#include <map>
#include <utility>

#include "core/autoeq/Curve.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vantrel {

class AutoEqPlot;

class AutoTuneMeasurePage : public QWidget {
public:
    explicit AutoTuneMeasurePage(QWidget* parent = nullptr);

    // `total` sweeps in all; the bar shows `done`.
    void SetProgress(int done, int total);
    void SetStatus(const QString& text);
    // Which measurements these are: whose, where they are kept and when they were taken.
    void SetSource(const QString& text);
    // Between positions: what to do before the next pass, or nothing (empty).
    void SetPrompt(const QString& text);
    // The curve of `channel` (0-based) at `position`, drawn in the channel's colour.
    void AddCurve(int channel, int position, const Curve& curve);
    void ClearCurves();
    // The meter's peaks of the inputs, 0..1.
    void ShowMeter(float microphone, float loopback);

    QProgressBar* Progress() const { return m_progress; }
    QLabel* StatusLabel() const { return m_status; }
    QLabel* SourceLabel() const { return m_source; }
    QLabel* PromptLabel() const { return m_prompt; }
    QPushButton* MeasureButton() const { return m_measure; }
    QPushButton* CancelButton() const { return m_cancel; }
    AutoEqPlot* Plot() const { return m_plot; }

private:
    void Redraw();

    std::map<std::pair<int, int>, Curve> m_curves;  // by channel and position
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_source = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_meter = nullptr;
    QPushButton* m_measure = nullptr;
    QPushButton* m_cancel = nullptr;
    AutoEqPlot* m_plot = nullptr;
};

// A colour per channel, the same on every page.
QColor TuneChannelColour(int channel);

}  // namespace vantrel
