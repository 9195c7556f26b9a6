/*
 * Builds the guided-tuning set-up form from two group boxes placed side by side. "What to tune"
 * holds a checkable channel list, a position count and a target; "How to measure" holds the
 * devices, loopback wiring, sweep length and level, the EQ bypass and a level-check row. Every
 * combo box keeps its meaning in item data, not in its text: Choices reads that data back, and
 * SetChoices selects entries by the same data. Problem validates by building Choices and handing
 * its settings to CheckMeasureSettings. No signal is connected to the level-check button here; its
 * result is shown through ShowLevelCheck.
 */
#include "ui/app/AutoTuneSetupPage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace vantrel {

namespace {

// Microphone on input 1; the loopback wire from output 2 to input 2, or none.
enum LoopbackChoice { kLoopbackWired = 0, kLoopbackNone = 1 };

// Picks the entry holding `data`; leaves the box as it is when none does.
void SelectData(QComboBox* box, const QVariant& data) {
    if (const int index = box->findData(data); index >= 0) box->setCurrentIndex(index);
}

}  // namespace

// The "Default" entry carries an empty QString, which Choices turns into an empty device id.
void FillDevices(QComboBox* box, const std::vector<AudioDevice>& devices, bool input) {
    box->addItem(QStringLiteral("Default"), QString());
    std::vector<AudioDevice> shown;
    for (const AudioDevice& d : devices) {
        if (d.Input == input) shown.push_back(d);
    }
    // Labels are made from the filtered list, so labels[i] names shown[i] by index.
    const std::vector<std::string> labels = DeviceLabels(shown);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        box->addItem(QString::fromStdString(labels[i]), QString::fromStdString(shown[i].Id));
    }
}

QString ChannelMarkName(const ParameterModel& model, int channel) {
    // There is no bounds check, so channel must be a valid index into MarkIndex.
    const int mark = model.MarkIndex[static_cast<std::size_t>(channel)];
    // Mark 0 means unmarked. Out-of-range marks fall back to the plain name as well, so
    // ChannelMarkList is only read at 1 to kChannelMarkCount-1; channel 0 with mark 0 gives "CH
    // 1".
    if (mark <= 0 || mark >= kChannelMarkCount) return QStringLiteral("CH %1").arg(channel + 1);
    return QStringLiteral("CH %1 %2")
        .arg(channel + 1)
        .arg(QString::fromLatin1(ChannelMarkList[static_cast<std::size_t>(mark)]));
}

AutoTuneSetupPage::AutoTuneSetupPage(const ParameterModel& model, int imageChannels,
                                     const std::vector<AudioDevice>& devices, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    auto* tune = new QGroupBox(QStringLiteral("What to tune"), this);
    auto* tuneForm = new QFormLayout(tune);
    m_channels = new QListWidget(tune);
    m_channels->setObjectName(QStringLiteral("TuneChannels"));
    bool anyMarked = false;
    // A first pass decides the tick rule. With marks {0,3,0}, only the second channel is ticked;
    // with all marks 0, every channel is ticked.
    for (int c = 0; c < imageChannels; ++c) anyMarked |= model.MarkIndex[std::size_t(c)] > 0;
    for (int c = 0; c < imageChannels; ++c) {
        auto* item = new QListWidgetItem(ChannelMarkName(model, c), m_channels);
        // The 0-based channel index is kept in UserRole, so Choices and SetChoices never parse the
        // row text.
        item->setData(Qt::UserRole, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool ticked = !anyMarked || model.MarkIndex[std::size_t(c)] > 0;
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_channels->setMaximumHeight(110);
    tuneForm->addRow(QStringLiteral("Channels"), m_channels);
    m_positions = new QSpinBox(tune);
    m_positions->setRange(1, kMaxTunePositions);
    m_positions->setValue(kDefaultTunePositions);
    m_positions->setToolTip(
        QStringLiteral("The first at the listener's head, the others around it"));
    tuneForm->addRow(QStringLiteral("Microphone positions"), m_positions);
    m_target = new QComboBox(tune);
    // The item data is the TargetKind as an int, which Choices casts back.
    m_target->addItem(QStringLiteral("Car curve"), int(TargetKind::Car));
    m_target->addItem(QStringLiteral("Flat"), int(TargetKind::Flat));
    m_target->addItem(QStringLiteral("Trend of the measurement"), int(TargetKind::Trend));
    tuneForm->addRow(QStringLiteral("Target"), m_target);
    layout->addWidget(tune);

    auto* audio = new QGroupBox(QStringLiteral("How to measure"), this);
    auto* audioForm = new QFormLayout(audio);
    m_sink = new QComboBox(audio);
    FillDevices(m_sink, devices, false);
    audioForm->addRow(QStringLiteral("Play to"), m_sink);
    m_source = new QComboBox(audio);
    FillDevices(m_source, devices, true);
    audioForm->addRow(QStringLiteral("Record from"), m_source);
    m_loopback = new QComboBox(audio);
    m_loopback->addItem(QStringLiteral("Mic on input 1, loopback output 2 to input 2"),
                        kLoopbackWired);
    m_loopback->addItem(QStringLiteral("Mic on input 1, no loopback (no delays)"), kLoopbackNone);
    audioForm->addRow(QStringLiteral("Channels"), m_loopback);
    m_length = new QComboBox(audio);
    // There are six lengths, from 1<<15 = 32768 to 1<<20 = 1048576 samples. Each label also gives
    // the duration as samples / kDefaultMeasureSampleRate, to one decimal.
    for (int bits = 15; bits <= 20; ++bits) {
        const int samples = 1 << bits;
        m_length->addItem(QStringLiteral("%1 samples (%2 s)")
                              .arg(samples)
                              .arg(samples / double(kDefaultMeasureSampleRate), 0, 'f', 1),
                          samples);
    }
    // kDefaultSweepLength must be one of these six values; otherwise findData gives -1 and the box
    // shows no selection.
    m_length->setCurrentIndex(m_length->findData(int(kDefaultSweepLength)));
    audioForm->addRow(QStringLiteral("Sweep length"), m_length);
    m_level = new QDoubleSpinBox(audio);
    m_level->setRange(-60.0, 0.0);
    m_level->setDecimals(1);
    m_level->setSuffix(QStringLiteral(" dBFS"));
    m_level->setValue(-12.0);
    audioForm->addRow(QStringLiteral("Sweep level"), m_level);
    m_eq = new QComboBox(audio);
    // The item data is the bypass flag itself, so "Bypassed" yields bypassEq = true and "Active"
    // yields false.
    m_eq->addItem(QStringLiteral("Bypassed (flat)"), true);
    m_eq->addItem(QStringLiteral("Active"), false);
    audioForm->addRow(QStringLiteral("Channel EQ while sweeping"), m_eq);
    auto* checkRow = new QHBoxLayout;
    m_check = new QPushButton(QStringLiteral("Level check"), audio);
    m_check->setToolTip(QStringLiteral("A short sweep of the first channel: headroom and noise"));
    m_checkText = new QLabel(QStringLiteral("Not checked yet"), audio);
    m_checkText->setWordWrap(true);
    checkRow->addWidget(m_check);
    // The stretch of 1 gives the label the spare width so long results can wrap.
    checkRow->addWidget(m_checkText, 1);
    audioForm->addRow(checkRow);
    layout->addWidget(audio);
}

AutoTuneChoices AutoTuneSetupPage::Choices() const {
    // Fields the form does not show keep AutoTuneChoices' defaults.
    AutoTuneChoices c;
    // Rows were added in channel order, so the ticked channels come out ascending.
    for (int i = 0; i < m_channels->count(); ++i) {
        const QListWidgetItem* item = m_channels->item(i);
        if (item->checkState() == Qt::Checked)
            c.channels.push_back(item->data(Qt::UserRole).toInt());
    }
    c.positions = m_positions->value();
    c.target = static_cast<TargetKind>(m_target->currentData().toInt());
    c.sink = m_sink->currentData().toString().toStdString();
    c.source = m_source->currentData().toString().toStdString();
    c.bypassEq = m_eq->currentData().toBool();
    // The int round trip holds every offered length, since the largest is 1048576.
    c.settings.Sweep.Length = static_cast<std::size_t>(m_length->currentData().toInt());
    c.settings.Sweep.LevelDbfs = m_level->value();
    // Only the no-loopback choice changes map; the wired choice leaves ChannelMap's defaults.
    if (m_loopback->currentData().toInt() == kLoopbackNone) {
        c.map.LoopbackInput = -1;
        c.map.LoopbackOutput = -1;
    }
    return c;
}

void AutoTuneSetupPage::SetChoices(const AutoTuneChoices& c) {
    // A channel listed in c but not offered here is ignored; an offered channel missing from the
    // list is unticked.
    for (int i = 0; i < m_channels->count(); ++i) {
        QListWidgetItem* item = m_channels->item(i);
        const bool ticked = std::find(c.channels.begin(), c.channels.end(),
                                      item->data(Qt::UserRole).toInt()) != c.channels.end();
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    // QSpinBox clamps an out-of-range count into 1..kMaxTunePositions, just as QDoubleSpinBox
    // clamps the level into -60..0.
    m_positions->setValue(c.positions);
    SelectData(m_target, int(c.target));
    SelectData(m_sink, QString::fromStdString(c.sink));
    SelectData(m_source, QString::fromStdString(c.source));
    SelectData(m_length, int(c.settings.Sweep.Length));
    m_level->setValue(c.settings.Sweep.LevelDbfs);
    SelectData(m_eq, c.bypassEq);
    // The wiring choice is derived from the map, so a map without a loopback selects the
    // no-loopback entry.
    SelectData(m_loopback, c.map.HasLoopback() ? kLoopbackWired : kLoopbackNone);
}

QString AutoTuneSetupPage::Problem() const {
    // The channel rule is checked before the settings, so no ticked channel reports that message
    // even when the settings are also wrong.
    const AutoTuneChoices c = Choices();
    if (c.channels.empty()) return QStringLiteral("Tick at least one channel to tune.");
    if (const std::string p = CheckMeasureSettings(c.settings); !p.empty()) {
        return QString::fromStdString(p);
    }
    return {};
}

void AutoTuneSetupPage::ShowLevelCheck(const QString& text, bool good) {
    m_checkText->setText(text);
    // A bad result gets a text colour; a good one clears the style sheet, so an earlier bad colour
    // does not linger.
    m_checkText->setStyleSheet(good ? QString() : QStringLiteral("color: #c0392b;"));
}

}  // namespace vantrel
