#pragma once

// The third step of guided tuning: per channel the delay, trim and EQ found, the figures before
// and after, the curves of a channel or the sum of a pair before and after; then Apply and
// Verify with the figures of what the amplifier does now.

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "core/autoeq/AutoTune.h"
#include "core/autoeq/TuneVerify.h"
#include "ui/dialogs/Dialogs.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vantrel {

class AutoEqPlot;
class MeasurementWindow;

class AutoTuneResultPage : public QWidget {
public:
    explicit AutoTuneResultPage(QWidget* parent = nullptr);

    // The result to show; `pairs` are the pairs whose sums there are curves of (`pairSums`
    // before and after, in the same order). `names` name the channels by their marks.
    void Show(const AutoTuneResult& result, const std::vector<QString>& names,
              const std::vector<std::pair<int, int>>& pairs,
              const std::vector<std::pair<Curve, Curve>>& pairSums);
    // What the result was analysed from, for the measurement window: the positions of each
    // channel and the setup they were measured with.
    void SetMeasurements(const AutoTuneRequest& request, const SetupRecord& setup);
    // The measurement window over the channel (all its positions) or the pair (the first
    // position of each) the curve box shows, before and after the new EQ side by side.
    MeasurementWindow* OpenViews();
    void ShowVerify(const std::vector<VerifiedChannel>& verified);
    void SetStatus(const QString& text);
    // Verify's progress: `done` of `total` channels measured again; hidden when it ends.
    void SetProgress(int done, int total);
    void HideProgress();

    QTableWidget* Table() const { return m_table; }
    QComboBox* CurveBox() const { return m_curveBox; }
    AutoEqPlot* Plot() const { return m_plot; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* ViewsButton() const { return m_views; }
    QPushButton* VerifyButton() const { return m_verify; }
    QLabel* StatusLabel() const { return m_status; }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* VerifyLabel() const { return m_verifyText; }
    // The verify figures as shown, one line per channel.
    QString VerifyText() const;

private:
    void ShowCurves();
    // The last row: the whole tune's verdict, red when it misses.
    void ShowSummary(bool ok, const QString& verdict);

    AutoTuneRequest m_request;
    SetupRecord m_setup;
    DialogHooks m_hooks;
    Dialogs m_dialogs{this, m_hooks};
    AutoTuneResult m_result;
    std::vector<QString> m_names;
    std::vector<std::pair<int, int>> m_pairs;
    std::vector<std::pair<Curve, Curve>> m_pairSums;
    QTableWidget* m_table = nullptr;
    QComboBox* m_curveBox = nullptr;
    AutoEqPlot* m_plot = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_verifyText = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_verify = nullptr;
    QPushButton* m_views = nullptr;
};

}  // namespace vantrel
