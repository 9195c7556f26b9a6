#pragma once

// The live analysis's own small window beside the main one: what plays (the whole system or one
// channel alone), the noise, the view (transfer function or the microphone's bands), averaging,
// smoothing, the coherence threshold and the sound card; the delay finder with its button; the
// residual figures; Reset and Stop. Closing it, or Escape in it, stops the analysis.

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace vantrel {

class LiveAnalysis;

class LiveAnalysisPanel : public QWidget {
public:
    LiveAnalysisPanel(LiveAnalysis& live, QWidget* parent);

    // Shows the choices of the analysis (and the devices and channels there are now).
    void Open();
    // Shows what the analysis found last: the arrivals and the figures.
    void Refresh();

    QComboBox* PlaysBox() const { return m_plays; }
    QComboBox* NoiseBox() const { return m_noise; }
    QComboBox* ViewBox() const { return m_view; }
    QComboBox* AveragingBox() const { return m_averaging; }
    QComboBox* SmoothingBox() const { return m_smoothing; }
    QDoubleSpinBox* ThresholdBox() const { return m_threshold; }
    QComboBox* SinkBox() const { return m_sink; }
    QComboBox* SourceBox() const { return m_source; }
    QLabel* ArrivalLabel() const { return m_arrival; }
    QComboBox* ReferenceBox() const { return m_reference; }
    QPushButton* AlignButton() const { return m_align; }
    QLabel* FiguresLabel() const { return m_figures; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The analysis takes what the boxes say.
    void Apply();

    LiveAnalysis& m_live;
    bool m_filling = false;  // the boxes are being filled: no choice made
    QComboBox* m_plays;
    QComboBox* m_noise;
    QComboBox* m_view;
    QComboBox* m_averaging;
    QComboBox* m_smoothing;
    QDoubleSpinBox* m_threshold;
    QComboBox* m_sink;
    QComboBox* m_source;
    QLabel* m_arrival;
    QComboBox* m_reference;
    QPushButton* m_align;
    QLabel* m_figures;
};

}  // namespace vantrel
