#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/autoeq/Fitter.h"
#include "core/model/ParameterModel.h"
#include "core/response/Measurement.h"
#include "core/tune/TuneFolder.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace vantrel {

class AutoEqPlot;
class Dialogs;
class MeasurementWindow;

// The auto EQ dialog: measurements of one speaker (one per microphone position), a target and
// the fit's options; it fits again on every change and shows the averaged measurement, the
// target and the predicted result with the figures before and after and the rules applied. The
// caller applies Fit().Eq once the dialog is accepted (Apply).
class AutoEqDlg : public QDialog {
public:
    // `channel` is the channel shown on the EQ page: its current EQ is what is taken out of
    // measurements made with it. `channels` names the channels Apply reaches. File dialogs and
    // warnings go through `dialogs`, which outlives the dialog.
    AutoEqDlg(const ChannelRecord& channel, const QString& channels, const Dialogs& dialogs,
              QWidget* parent = nullptr);

    // The response curve's loaded measurement, offered first and ticked.
    // `through`: what the measurement went through when this tool took it; "Measured with"
    // then follows it.
    void AddOverlay(const Measurement& measurement,
                    const std::optional<MeasuredThrough>& through = std::nullopt);
    // Reads a measurement file into the list, ticked; false, with a warning, when it cannot.
    bool AddMeasurementFile(const std::filesystem::path& path);
    // Asks for a measurement file (the Add button).
    void ChooseMeasurementFile();
    // Asks for a target file and aims at it; false when none was read.
    bool ChooseTargetFile();

    // The target drawn on the plot: started from the target in use (its shape at a few
    // frequencies), its points dragged, added (double click) and removed (right click) while
    // editing is on. Saved as a target file, which File... reads back.
    void SetEditingTarget(bool editing);
    const std::optional<Curve>& DrawnTarget() const { return m_drawn; }
    void SetDrawnTarget(Curve target);
    // The target in use as a target file's text, written by an atomic replace; false, with a
    // warning, when it cannot be.
    bool SaveTargetFile(const std::filesystem::path& path);
    void ChooseTargetSave();

    // The measurement window over the measurements ticked, before and after the EQ found, with
    // the dips the fit judged marked; nothing without a fit.
    MeasurementWindow* OpenViews();

    // What the options ask for, and the fit of it as last computed.
    FitRequest Request() const;
    const FitResult& Fit() const { return m_fit; }

    // The controls, for tests and screenshots.
    QListWidget* MeasurementList() const { return m_list; }
    QComboBox* TargetBox() const { return m_target; }
    QPushButton* TargetFileButton() const { return m_targetFileButton; }
    QPushButton* EditTargetButton() const { return m_editTarget; }
    QPushButton* SaveTargetButton() const { return m_saveTarget; }
    QDoubleSpinBox* BassBox() const { return m_bass; }
    QDoubleSpinBox* TiltBox() const { return m_tilt; }
    QSpinBox* LowBox() const { return m_low; }
    QSpinBox* HighBox() const { return m_high; }
    QComboBox* ControlsBox() const { return m_controls; }
    QDoubleSpinBox* MaxBoostBox() const { return m_maxBoost; }
    QComboBox* SmoothingBox() const { return m_smoothing; }
    QComboBox* MeasuredWithBox() const { return m_measuredWith; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* ViewsButton() const { return m_views; }
    AutoEqPlot* Plot() const { return m_plot; }
    QString FiguresText() const;
    QString RulesText() const;

private:
    struct Source {
        QString name;
        Curve curve;
    };

    void AddSource(const QString& name, Curve curve);
    void RemoveSelected();
    void Recompute();
    // The target in use at `hz` as unaligned levels: a file's or drawn target's own points when
    // there are few, else its levels at the given frequencies.
    Curve TargetPoints() const;
    // The drawn target's shift on the plot (the fit aligns a target to the response).
    double DrawnShift() const;
    void ShowHandles();
    void OnHandleMoved(std::size_t index, QPointF value, bool done);

    // A measurement of this tool says how it was measured: "Measured with" is set from it, with
    // the EQ of the tune it was measured with when that is kept and is not the current one.
    void FollowMeasuredWith(const MeasuredThrough& through);

    ChannelRecord m_channel;
    ChannelRecord m_measuredEq;  // the EQ taken out for "the EQ it was measured with"
    const Dialogs& m_dialogs;
    std::vector<Source> m_sources;  // in the list's order
    std::optional<Curve> m_targetFile;
    std::optional<Curve> m_drawn;
    int m_targetIndex = 0;  // the target box's entry in use
    FitResult m_fit;
    bool m_building = true;  // no fits while the controls are made

    QListWidget* m_list = nullptr;
    QComboBox* m_target = nullptr;
    QPushButton* m_targetFileButton = nullptr;
    QPushButton* m_editTarget = nullptr;
    QPushButton* m_saveTarget = nullptr;
    QDoubleSpinBox* m_bass = nullptr;
    QDoubleSpinBox* m_tilt = nullptr;
    QSpinBox* m_low = nullptr;
    QSpinBox* m_high = nullptr;
    QComboBox* m_controls = nullptr;
    QDoubleSpinBox* m_maxBoost = nullptr;
    QComboBox* m_smoothing = nullptr;
    QComboBox* m_measuredWith = nullptr;
    AutoEqPlot* m_plot = nullptr;
    QLabel* m_figures = nullptr;
    QPlainTextEdit* m_rules = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_views = nullptr;
};

}  // namespace vantrel
