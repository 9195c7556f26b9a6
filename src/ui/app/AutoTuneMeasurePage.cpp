/*
 * Shows a measuring pass as it runs: a source label, a prompt and a status line, a progress bar
 * with Measure and Cancel, a peak meter and a plot of the curves gathered so far. Each incoming
 * curve is resampled onto a log-spaced grid and smoothed, then stored by channel and position, so
 * a repeat of the same pair replaces the earlier curve. Every change to the stored set redraws the
 * whole plot from it.
 */
#include "ui/app/AutoTuneMeasurePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/autoeq/Smoothing.h"
#include "ui/app/AutoEqPlot.h"
#include "ui/skin/SkinColours.h"

namespace vantrel {

namespace {

// The density handed to LogFrequencyGrid when a curve is thinned for display.
constexpr double kShownPerOctave = 48.0;
constexpr double kShownSmoothing = 24.0;  // 1/24 octave: the detail a person reads off a curve

}  // namespace

// Clamps the channel into the table, so a negative channel gets the first colour and one past the
// end gets the last rather than reading outside it.
QColor TuneChannelColour(int channel) {
    const auto& colours = skincolour::kChannelColours;
    return colours[static_cast<std::size_t>(std::clamp(channel, 0, int(colours.size()) - 1))];
}

AutoTuneMeasurePage::AutoTuneMeasurePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("TuneSource"));
    m_source->setWordWrap(true);
    layout->addWidget(m_source);
    m_prompt = new QLabel(this);
    m_prompt->setWordWrap(true);
    m_prompt->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(m_prompt);
    auto* row = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    // A range of 0..1 at value 0 leaves the bar empty until the first SetProgress.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    row->addWidget(m_progress, 1);
    m_measure = new QPushButton(QStringLiteral("Measure"), this);
    m_measure->setObjectName(QStringLiteral("TuneMeasure"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("TuneCancel"));
    m_cancel->setEnabled(false);
    row->addWidget(m_measure);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(this);
    m_meter = new QLabel(this);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_meter);
    layout->addLayout(statusRow);
    m_plot = new AutoEqPlot(this);
    m_plot->ShowMessage(QStringLiteral("Each curve appears here as it is measured."));
    layout->addWidget(m_plot, 1);
}

void AutoTuneMeasurePage::SetProgress(int done, int total) {
    // Total is raised to at least 1, since a 0..0 range turns a QProgressBar into a busy
    // indicator; done is clamped into range, so done 5 of total 0 shows a full bar at 1 of 1.
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(std::clamp(done, 0, std::max(total, 1)));
}

void AutoTuneMeasurePage::SetStatus(const QString& text) { m_status->setText(text); }

void AutoTuneMeasurePage::SetSource(const QString& text) { m_source->setText(text); }

void AutoTuneMeasurePage::SetPrompt(const QString& text) {
    m_prompt->setText(text);
    // Hidden when empty, so no blank bold line keeps its space.
    m_prompt->setVisible(!text.isEmpty());
}

void AutoTuneMeasurePage::AddCurve(int channel, int position, const Curve& curve) {
    // A measurement has a point per transform bin, tens of thousands: drawn as they are, a few
    // of them keep the window thread painting while the next sweep waits to start.
    std::vector<double> hz = LogFrequencyGrid(std::max(curve.LowHz(), 20.0),
                                              std::min(curve.HighHz(), 20000.0), kShownPerOctave);
    // Keyed by channel and position, so measuring the same position again replaces its curve; a
    // curve whose span leaves the grid empty is stored unsmoothed.
    m_curves[{channel, position}] = hz.empty() ? curve : SmoothCurveAt(curve, kShownSmoothing, hz);
    Redraw();
}

void AutoTuneMeasurePage::ClearCurves() {
    m_curves.clear();
    Redraw();
}

void AutoTuneMeasurePage::ShowMeter(float microphone, float loopback) {
    const auto dbfs = [](float peak) {
        // Silence or a non-positive peak reads -120 instead of the minus infinity of log10(0); a
        // peak of 0.5 reads about -6.0.
        return peak > 0.0f ? 20.0 * std::log10(double(peak)) : -120.0;
    };
    m_meter->setText(QStringLiteral("mic %1 dBFS, loopback %2 dBFS")
                         .arg(dbfs(microphone), 0, 'f', 1)
                         .arg(dbfs(loopback), 0, 'f', 1));
}

void AutoTuneMeasurePage::Redraw() {
    if (m_curves.empty()) {
        m_plot->ShowMessage(QStringLiteral("Each curve appears here as it is measured."));
        return;
    }
    std::vector<AutoEqPlot::Trace> traces;
    // The map is ordered by channel and then position, so traces come channel by channel with
    // position 0 first.
    for (const auto& [key, curve] : m_curves) {
        // The legend names the first position and the others once per channel.
        traces.push_back({curve, TuneChannelColour(key.first),
                          key.second == 0
                              ? QStringLiteral("CH %1 pos 1").arg(key.first + 1)
                              : QStringLiteral("CH %1 other positions").arg(key.first + 1),
                          key.second > 0});
    }
    m_plot->SetTraces(std::move(traces), 0.0, 0.0);
}

}  // namespace vantrel
