#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <vector>

#include "core/analysis/MeasurementViews.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace vantrel {

class Dialogs;
class MeasurementPlot;

// The measurement window: one view at a time (magnitude, phase, excess phase, group delay,
// impulse, step, waterfall, spectrogram) of one or several measurements, overlaid with a legend;
// with a set after a tune, before and after side by side. The dips the auto EQ judged are marked
// on the frequency views. Every view is saved as PNG, and as text where Room EQ Wizard's text
// format has it. A window of its own, deleted when closed.
class MeasurementWindow : public QWidget {
public:
    // File dialogs and warnings go through `dialogs`, which outlives the window.
    MeasurementWindow(const Dialogs& dialogs, QWidget* parent = nullptr);

    // `before` overlaid; `after` (the same measurements after a tune, in the same order) beside
    // them when not empty. `dips` are marked; without them the dips of the first measurement shown
    // are judged as the auto EQ would.
    void SetMeasurements(std::vector<ViewMeasurement> before,
                         std::vector<ViewMeasurement> after = {},
                         std::vector<JudgedDip> dips = {});
    void AddMeasurement(ViewMeasurement measurement);
    // Reads a measurement file (text or WAV) and adds it; false, with a warning, when it cannot.
    bool OpenFile(const std::filesystem::path& path);
    void ChooseFile();

    void SetView(ViewKind kind);
    ViewKind View() const;
    ViewOptions Options() const;

    // The view shown, as a picture of the plot's size and as text (the first measurement shown;
    // false, said in the status line, where the format has no text for the view).
    bool SavePicture(const std::filesystem::path& png);
    bool SaveText(const std::filesystem::path& file);
    void ExportPicture();
    void ExportText();

    MeasurementPlot* Plot() const { return m_plot; }
    QComboBox* ViewBox() const { return m_view; }
    QComboBox* SmoothingBox() const { return m_smoothing; }
    QCheckBox* UnwrapBox() const { return m_unwrap; }
    QCheckBox* DbBox() const { return m_db; }
    QCheckBox* SideBySideBox() const { return m_sideBySide; }
    QListWidget* List() const { return m_list; }
    QPushButton* TextButton() const { return m_text; }
    QString Status() const;

private:
    void Rebuild(bool keepAxes);
    void UpdateControls();
    std::vector<ViewMeasurement> Shown(const std::vector<ViewMeasurement>& all) const;

    const Dialogs& m_dialogs;
    std::vector<ViewMeasurement> m_before;
    std::vector<ViewMeasurement> m_after;
    std::vector<JudgedDip> m_dips;
    bool m_dipsGiven = false;

    QComboBox* m_view = nullptr;
    QComboBox* m_smoothing = nullptr;
    QCheckBox* m_unwrap = nullptr;
    QCheckBox* m_db = nullptr;
    QCheckBox* m_sideBySide = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_text = nullptr;
    MeasurementPlot* m_plot = nullptr;
    QLabel* m_status = nullptr;
};

}  // namespace vantrel
