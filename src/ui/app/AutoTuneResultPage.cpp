/*
 * Builds the result page: a read-only table with a row per channel and a last row for the whole
 * tune, a box choosing which curves to plot, notes, a verify progress bar, Apply and Verify
 * buttons and the verify figures. Show stores the result, names and pair sums and fills the table,
 * notes and box. ShowCurves, OpenViews and ShowVerify all read that stored copy, so Show must come
 * first, and OpenViews also needs SetMeasurements to have given it the request and setup. Each box
 * entry carries a table row index, or -1-i for pair i, and both ShowCurves and OpenViews decode
 * it.
 */
#include "ui/app/AutoTuneResultPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <complex>

#include "core/analysis/ViewMeasurement.h"
#include "core/autoeq/AmpEq.h"
#include "ui/app/AutoEqPlot.h"
#include "ui/app/AutoTuneMeasurePage.h"
#include "ui/curves/MeasurementWindow.h"

namespace vantrel {

namespace {

const QColor kBeforeColour{175, 175, 175};
// Used only for a pair's predicted sum after; a single channel's after curve takes the channel
// colour instead.
const QColor kAfterColour{255, 160, 0};
const QColor kTargetColour{90, 200, 130};

// The column order matches the header labels set in the constructor; kColumns is their count,
// seven, and sizes the table.
enum Column { kName, kDelay, kTrim, kEq, kBefore, kAfter, kVerify, kColumns };

// Counts only points and band gains above 0.05 dB in size, those that would show as other than
// 0.0, so gains {0.04, -1.2} count as 1 band; an EQ left unset reads unchanged.
QString EqSummary(const ChannelTune& ch) {
    if (!ch.EqSet) return QStringLiteral("unchanged");
    int points = 0;
    for (const PeakingFilter& p : ch.Eq.Points) points += std::abs(p.GainDb) > 0.05;
    int bands = 0;
    for (const double g : ch.Eq.BandGainsDb) bands += std::abs(g) > 0.05;
    return QStringLiteral("%1 points, %2 bands").arg(points).arg(bands);
}

// Two decimals: an RmsDb of 1.234 reads 1.23 dB.
QString Rms(const FitFigures& f) { return QStringLiteral("%1 dB").arg(f.RmsDb, 0, 'f', 2); }

const QColor kMissedColour{200, 30, 30};

// A verdict cell; a miss in red, so that it cannot be overlooked.
QTableWidgetItem* Verdict(const QString& text, bool ok) {
    auto* item = new QTableWidgetItem(text);
    if (!ok) item->setForeground(kMissedColour);
    return item;
}

// The switch names every enumerator; the empty string after it covers a value outside them.
QString CheckName(TuneCheck check) {
    switch (check) {
        case TuneCheck::Level:
            return QStringLiteral("level");
        case TuneCheck::Arrival:
            return QStringLiteral("arrival");
        case TuneCheck::Residual:
            return QStringLiteral("residual");
    }
    return {};
}

}  // namespace

AutoTuneResultPage::AutoTuneResultPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName(QStringLiteral("TuneResult"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Delay"),
                                        QStringLiteral("Trim"), QStringLiteral("EQ"),
                                        QStringLiteral("RMS before"), QStringLiteral("RMS after"),
                                        QStringLiteral("Verify")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->verticalHeader()->hide();
    // Cells cannot be edited by the user.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Capped at 150 pixels so that the plot, added with stretch, takes the rest of the height.
    m_table->setMaximumHeight(150);
    layout->addWidget(m_table);
    auto* curveRow = new QHBoxLayout;
    curveRow->addWidget(new QLabel(QStringLiteral("Curves of"), this));
    m_curveBox = new QComboBox(this);
    curveRow->addWidget(m_curveBox, 1);
    m_views = new QPushButton(QStringLiteral("Views..."), this);
    m_views->setToolTip(QStringLiteral("Phase, group delay, impulse, decay and more of these "
                                       "measurements, before and after the new EQ"));
    curveRow->addWidget(m_views);
    connect(m_views, &QPushButton::clicked, this, [this] { OpenViews(); });
    layout->addLayout(curveRow);
    m_plot = new AutoEqPlot(this);
    layout->addWidget(m_plot, 1);
    m_notes = new QPlainTextEdit(this);
    m_notes->setReadOnly(true);
    m_notes->setMaximumHeight(70);
    layout->addWidget(m_notes);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("VerifyProgress"));
    m_progress->setTextVisible(true);
    m_progress->hide();  // shown while Verify measures
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    buttons->addWidget(m_status, 1);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QStringLiteral("TuneApply"));
    m_verify = new QPushButton(QStringLiteral("Verify"), this);
    m_verify->setObjectName(QStringLiteral("TuneVerify"));
    // Starts disabled; this page never enables it itself.
    m_verify->setEnabled(false);
    m_verify->setToolTip(QStringLiteral("Measure the first position again with the new tune"));
    buttons->addWidget(m_apply);
    buttons->addWidget(m_verify);
    layout->addLayout(buttons);
    m_verifyText = new QLabel(this);
    m_verifyText->setWordWrap(true);
    // Room for a line per channel without squeezing the plot away.
    m_verifyText->setMinimumHeight(m_verifyText->fontMetrics().lineSpacing() * kImageChannelCount);
    layout->addWidget(m_verifyText);
    // Each pick in the box replots the curves.
    connect(m_curveBox, &QComboBox::currentIndexChanged, this, [this] { ShowCurves(); });
}

void AutoTuneResultPage::SetProgress(int done, int total) {
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(std::clamp(done, 0, std::max(total, 1)));
    // Reads as, for example, 2 of 4 channels; total is raised to at least 1 as on the measure
    // page, and showing the bar here is what makes it appear during Verify.
    m_progress->setFormat(QStringLiteral("%v of %m channels"));
    m_progress->show();
}

void AutoTuneResultPage::HideProgress() { m_progress->hide(); }

void AutoTuneResultPage::Show(const AutoTuneResult& result, const std::vector<QString>& names,
                              const std::vector<std::pair<int, int>>& pairs,
                              const std::vector<std::pair<Curve, Curve>>& pairSums) {
    // Copies kept for ShowCurves, OpenViews and ShowVerify, which run after Show returns.
    m_result = result;
    m_names = names;
    m_pairs = pairs;
    m_pairSums = pairSums;
    // A row per channel, then the whole tune's verdict.
    m_table->setRowCount(static_cast<int>(result.Channels.size()) + 1);
    QString notes;
    for (std::size_t row = 0; row < result.Channels.size(); ++row) {
        const ChannelTune& ch = result.Channels[row];
        const int r = static_cast<int>(row);
        const QString name =
            row < names.size() ? names[row] : QStringLiteral("CH %1").arg(ch.Channel + 1);
        m_table->setItem(r, kName, new QTableWidgetItem(name));
        // A failed channel shows its error in the Delay cell and gets no figures, rule notes or
        // entry in the curve box.
        if (!ch.Ok) {
            m_table->setItem(r, kDelay, new QTableWidgetItem(QString::fromStdString(ch.Error)));
            continue;
        }
        m_table->setItem(
            r, kDelay,
            new QTableWidgetItem(ch.DelaySet ? QStringLiteral("%1 ms").arg(ch.DelayMs, 0, 'f', 2)
                                             : QStringLiteral("unchanged")));
        // Trims are attenuation: shown as the level change they make.
        const QString trim = ch.TrimDb > 0.05f ? QStringLiteral("-%1 dB").arg(ch.TrimDb, 0, 'f', 1)
                                               : QStringLiteral("0.0 dB");
        // A TrimDb of 3.0 reads -3.0 dB; anything up to 0.05 reads 0.0 dB, so no -0.0 appears.
        m_table->setItem(r, kTrim, new QTableWidgetItem(trim));
        m_table->setItem(r, kEq, new QTableWidgetItem(EqSummary(ch)));
        m_table->setItem(r, kBefore, new QTableWidgetItem(Rms(ch.FiguresBefore)));
        m_table->setItem(r, kAfter, new QTableWidgetItem(Rms(ch.FiguresAfter)));
        // What the tune already knows it cannot reach, before any Verify.
        if (!ch.Shortfalls.empty()) {
            // Lists each failed check in red, for example NOT within goal: level, arrival.
            QStringList missed;
            for (const TuneShortfall& shortfall : ch.Shortfalls)
                missed << CheckName(shortfall.Check);
            m_table->setItem(
                r, kVerify,
                Verdict(QStringLiteral("NOT within goal: %1").arg(missed.join(", ")), false));
        }
        // Each rule becomes a note prefixed with the channel's name.
        for (const std::string& rule : ch.Rules) {
            notes += name + QStringLiteral(": ") + QString::fromStdString(rule) + "\n";
        }
    }
    // Notes run in this order: the per-channel rules, then the shortfall lines, the result's own
    // notes and, for a failed result, its error.
    for (const std::string& line : ShortfallLines(result)) {
        notes += QString::fromStdString(line) + "\n";
    }
    for (const std::string& note : result.Notes) notes += QString::fromStdString(note) + "\n";
    if (!result.Ok) notes += QString::fromStdString(result.Error) + "\n";
    // The whole-tune row shows the prediction here; ShowVerify later overwrites it with the
    // measured verdict.
    ShowSummary(result.Good(), result.Good() ? QStringLiteral("within goal as predicted; Verify "
                                                              "measures it")
                                             : QStringLiteral("NOT within goal"));
    m_notes->setPlainText(notes.trimmed());

    // Signals are blocked while the box is refilled, so clearing and adding items does not replot
    // from a half-built list; ShowCurves is called once at the end instead.
    const QSignalBlocker block(m_curveBox);
    m_curveBox->clear();
    for (std::size_t row = 0; row < result.Channels.size(); ++row) {
        // Only channels that tuned are offered, with their table row as data; the name is read
        // back from the table, whose name cell Show set for every row.
        if (result.Channels[row].Ok)
            m_curveBox->addItem(m_table->item(int(row), kName)->text(), int(row));
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Pair i gets data -1-i, so pair 0 is -1 and pair 1 is -2, never clashing with a row
        // index.
        m_curveBox->addItem(QStringLiteral("Sum of CH %1 and CH %2")
                                .arg(pairs[i].first + 1)
                                .arg(pairs[i].second + 1),
                            -1 - int(i));
    }
    // Figures verified against an earlier result no longer apply.
    m_verifyText->clear();
    ShowCurves();
}

void AutoTuneResultPage::ShowCurves() {
    // Empty when no channel tuned and there are no pairs.
    if (m_curveBox->count() == 0) {
        m_plot->ShowMessage(QStringLiteral("Nothing could be tuned."));
        return;
    }
    const int which = m_curveBox->currentData().toInt();
    std::vector<AutoEqPlot::Trace> traces;
    // A non-negative value picks a channel: its before, target and after in the channel's colour,
    // with its fit band passed to the plot.
    if (which >= 0 && std::size_t(which) < m_result.Channels.size()) {
        const ChannelTune& ch = m_result.Channels[std::size_t(which)];
        traces.push_back({ch.Before, kBeforeColour, QStringLiteral("before"), false});
        traces.push_back({ch.Target, kTargetColour, QStringLiteral("target"), true});
        traces.push_back({ch.After, TuneChannelColour(ch.Channel), QStringLiteral("after"), false});
        m_plot->SetTraces(std::move(traces), ch.FitLowHz, ch.FitHighHz);
        return;
    }
    // Otherwise the value is a pair index: data -2 gives pair 1, and one out of range leaves the
    // plot as it was.
    const std::size_t pair = std::size_t(-1 - which);
    if (pair >= m_pairSums.size()) return;
    const auto& [before, after] = m_pairSums[pair];
    if (before.Empty() && after.Empty()) {
        m_plot->ShowMessage(QStringLiteral("No phase measured: the sum cannot be predicted."));
        return;
    }
    traces.push_back({before, kBeforeColour, QStringLiteral("sum before"), false});
    traces.push_back({after, kAfterColour, QStringLiteral("sum after"), false});
    m_plot->SetTraces(std::move(traces), 0.0, 0.0);
}

void AutoTuneResultPage::ShowVerify(const std::vector<VerifiedChannel>& verified) {
    QString text;
    for (const VerifiedChannel& v : verified) {
        int row = -1;
        // Finds the table row by channel number, not by place in verified; a channel with no row
        // still gets a line of text below.
        for (std::size_t r = 0; r < m_result.Channels.size(); ++r) {
            if (m_result.Channels[r].Channel == v.Channel) row = int(r);
        }
        QString line;
        // A miss the tune had said it could not avoid is marked so.
        const QString said =
            v.MissedUnannounced() || v.Ok() ? QString() : QStringLiteral(" (as the tune said)");
        // A channel that was not measured again gets no figures, only its verdict.
        if (!v.Measured) {
            line = QStringLiteral("not measured");
        } else {
            line = QStringLiteral("RMS %1 dB (goal %2 dB), arrival %3, level %4 dB%5")
                       .arg(v.Figures.RmsDb, 0, 'f', 2)
                       .arg(v.ResidualGoalDb, 0, 'f', 2)
                       .arg(v.ArrivalOffMs ? QStringLiteral("%1 ms (goal %2 ms)%3")
                                                 .arg(*v.ArrivalOffMs, 0, 'f', 3)
                                                 .arg(v.ArrivalGoalMs, 0, 'f', 2)
                                                 .arg(v.ArrivalOk ? "" : " (off)")
                                           : QStringLiteral("-"))
                       // a level that rounds to nothing reads 0.0, not -0.0
                       .arg(std::abs(v.LevelOffDb) < 0.05 ? 0.0 : v.LevelOffDb, 0, 'f', 1)
                       .arg(v.LevelOk ? "" : " (off)");
        }
        const QString verdict = QString::fromStdString(VerifyVerdict(v)) + said;
        if (row >= 0) {
            m_table->setItem(row, kVerify, Verdict(verdict, v.Ok()));
        }
        // Each line reads CH n: verdict: figures, with n 1-based.
        text += QStringLiteral("CH %1: %2: %3\n").arg(v.Channel + 1).arg(verdict, line);
    }
    // An empty list counts as a miss, not as all within goal.
    const bool all =
        !verified.empty() && std::all_of(verified.begin(), verified.end(),
                                         [](const VerifiedChannel& v) { return v.Ok(); });
    ShowSummary(all, all ? QStringLiteral("within goal, verified")
                         : QStringLiteral("NOT within goal, verified"));
    m_verifyText->setText(text.trimmed());
}

void AutoTuneResultPage::ShowSummary(bool ok, const QString& verdict) {
    // The last row is the whole-tune row Show made; before any Show the table has no rows and
    // nothing is written.
    const int row = m_table->rowCount() - 1;
    if (row < 0) return;
    m_table->setItem(row, kName, new QTableWidgetItem(QStringLiteral("Whole tune")));
    m_table->setItem(row, kVerify, Verdict(verdict, ok));
}

void AutoTuneResultPage::SetMeasurements(const AutoTuneRequest& request, const SetupRecord& setup) {
    m_request = request;
    m_setup = setup;
}

MeasurementWindow* AutoTuneResultPage::OpenViews() {
    // Nothing to open when the box is empty; the caller gets null, as it also does when no
    // measurement is found below.
    if (m_curveBox->count() == 0) return nullptr;
    const int which = m_curveBox->currentData().toInt();
    // The channels shown, and how many positions of each.
    std::vector<std::pair<int, std::size_t>> shown;
    const bool oneChannel = which >= 0 && std::size_t(which) < m_result.Channels.size();
    if (oneChannel) {
        // A single channel takes all its positions: size_t(-1) is the largest count, so the loop
        // below never stops early on it.
        shown.emplace_back(m_result.Channels[std::size_t(which)].Channel, std::size_t(-1));
    } else if (std::size_t(-1 - which) < m_pairs.size()) {
        const auto& [a, b] = m_pairs[std::size_t(-1 - which)];
        // A pair takes the first position of each channel; an out-of-range pair leaves the list
        // empty and the window unopened.
        shown = {{a, 1}, {b, 1}};
    }
    std::vector<ViewMeasurement> before;
    std::vector<ViewMeasurement> after;
    for (const auto& [channel, count] : shown) {
        const ChannelTune* tune = nullptr;
        for (const ChannelTune& ch : m_result.Channels) {
            // Only a tuned channel counts; in both lookups the last match wins.
            if (ch.Channel == channel && ch.Ok) tune = &ch;
        }
        const TuneChannelInput* input = nullptr;
        for (const TuneChannelInput& in : m_request.Channels) {
            if (in.Channel == channel) input = &in;
        }
        // Skips a channel without both a tuned result and its measured input.
        if (!tune || !input) continue;
        // The EQ found in place of the one heard in the sweep.
        const ExactChannel oldEq =
            EqualizerOf(ChannelEqExactChannel(m_setup.Channels[std::size_t(channel)]));
        const ExactChannel newEq = EqualizerOf(ChannelEqExactChannel(tune->Record));
        const bool heard = input->MeasuredWithEq;
        // The factor handed to WithFilter for the after view: the new EQ divided by the old one
        // when the sweep already had the old EQ in it, else the new EQ alone. Heard, with an old
        // gain of 2 and a new gain of 1 at a frequency, it gives 0.5; an old response under 1e-9
        // in size is not divided by.
        const auto change = [oldEq, newEq, heard](double hz) {
            const std::complex<double> old = heard ? ExactResponseAt(oldEq, hz) : 1.0;
            return ExactResponseAt(newEq, hz) / (std::abs(old) > 1e-9 ? old : 1.0);
        };
        for (std::size_t p = 0; p < input->Positions.size() && p < count; ++p) {
            const TunePosition& position = input->Positions[p];
            before.push_back(ViewFromResponse(
                QStringLiteral("CH %1 position %2").arg(channel + 1).arg(p + 1).toStdString(),
                position.Response, position.ArrivalMs));
            after.push_back(WithFilter(before.back(), change, before.back().Name));
        }
    }
    if (before.empty()) return nullptr;
    // Parented to the page and shown without blocking it; the pointer is also returned to the
    // caller.
    auto* window = new MeasurementWindow(m_dialogs, this);
    // Judged dips go with a single channel only; a pair's window gets none.
    const std::vector<JudgedDip> dips =
        oneChannel ? m_result.Channels[std::size_t(which)].Dips : std::vector<JudgedDip>{};
    window->SetMeasurements(std::move(before), std::move(after), dips);
    window->show();
    return window;
}

// Returns the label text, already trimmed by ShowVerify.
QString AutoTuneResultPage::VerifyText() const { return m_verifyText->text(); }

void AutoTuneResultPage::SetStatus(const QString& text) { m_status->setText(text); }

}  // namespace vantrel
