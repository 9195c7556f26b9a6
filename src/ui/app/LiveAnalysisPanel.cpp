/*
 * Builds and runs the live analysis's tool window: the constructor lays out the boxes and wires
 * each change to Apply, which copies every box into a LiveChoices and hands it to the analysis.
 * Open refills the boxes from the analysis's current choices, channels and devices, with m_filling
 * set so the refill is not taken as a choice of the user's. Refresh only reads back what the
 * analysis found (arrivals and figures) and needs calling whenever that changes. Stop, Escape and
 * closing the window all end in LiveAnalysis::Stop.
 */
#include "ui/app/LiveAnalysisPanel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app/AutoTuneSetupPage.h"
#include "ui/app/LiveAnalysis.h"

namespace vantrel {

namespace {

// Picks the entry carrying `data`, or the first entry when none does: a stored sink no longer
// listed shows the first device rather than an empty box.
void Select(QComboBox* box, const QVariant& data) {
    const int index = box->findData(data);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

LiveAnalysisPanel::LiveAnalysisPanel(LiveAnalysis& live, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_live(live) {
    setObjectName(QStringLiteral("LivePanel"));
    // The keyboard stays with the window: its keys (L, Escape, Ctrl+Z) and its edit boxes.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Live analysis"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto box = [this](const char* name, const QString& tip) {
        auto* b = new QComboBox(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        return b;
    };
    // Its entries come only in Open, since the channels that can play alone depend on the tune at
    // that moment.
    m_plays = box("LivePlays", QStringLiteral("The whole system as heard, or one channel alone "
                                              "(the others muted, put back afterwards)"));
    form->addRow(QStringLiteral("Plays"), m_plays);
    m_noise = box("LiveNoise", QStringLiteral("Periodic pink noise needs no window; random "
                                              "noise sounds less repetitive"));
    m_noise->addItem(QStringLiteral("Pink, periodic"), int(NoiseKind::PeriodicPink));
    m_noise->addItem(QStringLiteral("Pink, random"), int(NoiseKind::Pink));
    m_noise->addItem(QStringLiteral("White, random"), int(NoiseKind::White));
    form->addRow(QStringLiteral("Noise"), m_noise);
    m_view = box("LiveView", QStringLiteral("The transfer function needs the loopback wire; the "
                                            "bands show the microphone alone"));
    m_view->addItem(QStringLiteral("Transfer function (loopback)"), false);
    m_view->addItem(QStringLiteral("Microphone bands, no loopback"), true);
    form->addRow(QStringLiteral("View"), m_view);
    m_averaging = box("LiveAveraging", QStringLiteral("Fast, medium and slow follow the sound "
                                                      "within about 0.25, 1 and 4 s; until reset "
                                                      "for a microphone moved around the head"));
    // The item data is the enum's integer value, which Apply casts back, so the order here is only
    // what the user sees.
    for (const LiveAveraging a : {LiveAveraging::Fast, LiveAveraging::Medium, LiveAveraging::Slow,
                                  LiveAveraging::UntilReset}) {
        m_averaging->addItem(QString::fromLatin1(AveragingName(a)), int(a));
    }
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("LiveReset"));
    reset->setToolTip(QStringLiteral("Start the average again"));
    auto* averagingRow = new QHBoxLayout;
    averagingRow->addWidget(m_averaging, 1);
    averagingRow->addWidget(reset);
    form->addRow(QStringLiteral("Averaging"), averagingRow);
    m_smoothing = box("LiveSmoothing", QStringLiteral("Fractional-octave smoothing of the curve"));
    for (const int s : {3, 6, 12, 0}) {
        m_smoothing->addItem(s > 0 ? QStringLiteral("1/%1 octave").arg(s) : QStringLiteral("None"),
                             s);
    }
    form->addRow(QStringLiteral("Smoothing"), m_smoothing);
    m_threshold = new QDoubleSpinBox(this);
    m_threshold->setObjectName(QStringLiteral("LiveThreshold"));
    // Coherence runs from 0 to 1; with a step of 0.05, one arrow press moves 0.80 to 0.85.
    m_threshold->setRange(0.0, 1.0);
    m_threshold->setSingleStep(0.05);
    m_threshold->setDecimals(2);
    m_threshold->setToolTip(QStringLiteral("Below this coherence the curve is drawn faded"));
    form->addRow(QStringLiteral("Coherence threshold"), m_threshold);
    m_sink = box("LiveSink", QStringLiteral("Output 1 feeds the amplifier, output 2 the loopback"));
    m_source = box("LiveSource", QStringLiteral("Input 1 the microphone, input 2 the loopback"));
    form->addRow(QStringLiteral("Sound card output"), m_sink);
    form->addRow(QStringLiteral("Sound card input"), m_source);

    m_arrival = new QLabel(this);
    m_arrival->setObjectName(QStringLiteral("LiveArrival"));
    m_arrival->setWordWrap(true);
    layout->addWidget(m_arrival);
    auto* alignRow = new QHBoxLayout;
    m_reference = box("LiveReference", QStringLiteral("The channel to arrive with"));
    m_align = new QPushButton(QStringLiteral("Set delay"), this);
    m_align->setObjectName(QStringLiteral("LiveAlign"));
    m_align->setToolTip(
        QStringLiteral("Set the delay of the channel playing alone so that it "
                       "arrives with the chosen one (one undoable edit)"));
    alignRow->addWidget(new QLabel(QStringLiteral("Arrive with"), this));
    alignRow->addWidget(m_reference, 1);
    alignRow->addWidget(m_align);
    layout->addLayout(alignRow);
    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("LiveFigures"));
    m_figures->setWordWrap(true);
    layout->addWidget(m_figures);
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    stop->setObjectName(QStringLiteral("LiveStop"));
    stop->setToolTip(QStringLiteral("Stop the noise and put the amplifier back (Escape, L)"));
    layout->addWidget(stop);

    // The connections come after every fixed entry is added, so filling the boxes here, which
    // moves their current index from -1 to 0, never calls Apply on a half-built panel.
    for (QComboBox* b : {m_plays, m_noise, m_view, m_averaging, m_smoothing, m_sink, m_source}) {
        QObject::connect(b, &QComboBox::currentIndexChanged, this, [this] { Apply(); });
    }
    QObject::connect(m_threshold, &QDoubleSpinBox::valueChanged, this, [this] { Apply(); });
    QObject::connect(reset, &QPushButton::clicked, this, [this] { m_live.ResetAverage(); });
    QObject::connect(stop, &QPushButton::clicked, this, [this] { m_live.Stop(); });
    // The channel aligned is the one playing alone, not a box's; with the whole system playing it
    // is -1, and AlignDelay then fails with its own prompt, so the result is not checked here.
    QObject::connect(m_align, &QPushButton::clicked, this, [this] {
        const LiveChoices& choices = m_live.Choices();
        m_live.AlignDelay(choices.channel, m_reference->currentData().toInt());
    });
}

void LiveAnalysisPanel::Open() {
    // Clearing and refilling the boxes fires currentIndexChanged and valueChanged many times;
    // without this flag each would send Apply the half-filled boxes, restarting the analysis or
    // playing the wrong channel.
    m_filling = true;
    const LiveChoices& choices = m_live.Choices();
    const std::vector<QString> channels = m_live.ChannelNames();
    m_plays->clear();
    m_reference->clear();
    // The data -1 matches LiveChoices::channel for the whole system; channel c gets c, so m_plays
    // and m_reference share channel numbers.
    m_plays->addItem(QStringLiteral("Whole system"), -1);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        m_plays->addItem(channels[c] + QStringLiteral(" alone"), int(c));
        m_reference->addItem(channels[c], int(c));
    }
    Select(m_plays, choices.channel);
    Select(m_noise, int(choices.noise));
    // The view box's data is the bool itself (false for the transfer function), so choices.bands
    // matches directly.
    Select(m_view, choices.bands);
    Select(m_averaging, int(choices.averaging));
    Select(m_smoothing, choices.smoothing);
    m_threshold->setValue(choices.coherenceThreshold);
    m_sink->clear();
    m_source->clear();
    FillDevices(m_sink, m_live.Devices(), false);
    // Both lists come from the same device list; the last argument tells the sink list from the
    // source list.
    FillDevices(m_source, m_live.Devices(), true);
    Select(m_sink, QString::fromStdString(choices.sink));
    Select(m_source, QString::fromStdString(choices.source));
    m_filling = false;
    // Refresh runs after the flag drops and before showing, so the arrival text and the button
    // state match the channels just listed.
    Refresh();
    show();
}

void LiveAnalysisPanel::Refresh() {
    const LiveChoices& choices = m_live.Choices();
    QString arrivals;
    // Looks only at the channels listed in the reference box; each with a known arrival adds e.g.
    // "CH 2 2.500 ms  " for channel 1 at 2.5 ms, and trimmed drops the last separator.
    for (int c = 0; c < m_reference->count(); ++c) {
        if (const auto ms = m_live.ArrivalMs(c)) {
            arrivals += QStringLiteral("CH %1 %2 ms  ").arg(c + 1).arg(*ms, 0, 'f', 3);
        }
    }
    m_arrival->setText(arrivals.isEmpty()
                           ? QStringLiteral("Arrival: play a channel alone to find it")
                           : QStringLiteral("Arrival after the loopback: ") + arrivals.trimmed());
    // Set delay needs a channel playing alone whose own arrival has been found; the reference's
    // arrival is checked only by AlignDelay.
    m_align->setEnabled(choices.channel >= 0 && m_live.ArrivalMs(choices.channel).has_value());
    const auto& figures = m_live.Figures();
    // The text is the overlay's, shown only while the analysis also holds figures, so the bands
    // view or a not yet measured curve leaves the label empty.
    m_figures->setText(figures && m_live.Overlay() ? m_live.Overlay()->Figures : QString());
}

void LiveAnalysisPanel::Apply() {
    // Box changes made by Open are not the user's choices.
    if (m_filling) return;
    LiveChoices choices = m_live.Choices();
    choices.channel = m_plays->currentData().toInt();
    choices.noise = static_cast<NoiseKind>(m_noise->currentData().toInt());
    choices.bands = m_view->currentData().toBool();
    choices.averaging = static_cast<LiveAveraging>(m_averaging->currentData().toInt());
    choices.smoothing = m_smoothing->currentData().toInt();
    choices.coherenceThreshold = m_threshold->value();
    choices.sink = m_sink->currentData().toString().toStdString();
    choices.source = m_source->currentData().toString().toStdString();
    m_live.SetChoices(choices);
}

void LiveAnalysisPanel::closeEvent(QCloseEvent* event) {
    // Stop goes only to a running analysis; closing an idle panel just hides it.
    if (m_live.Running()) m_live.Stop();
    QWidget::closeEvent(event);
}

void LiveAnalysisPanel::keyPressEvent(QKeyEvent* event) {
    // Escape stops even when nothing runs and is accepted, so it goes no further than this window.
    if (event->key() == Qt::Key_Escape) {
        m_live.Stop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vantrel
