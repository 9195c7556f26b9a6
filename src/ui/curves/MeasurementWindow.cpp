/*
 * Builds a top-level window in which every change to the view box, the smoothing, the check boxes
 * or the list ticks calls Rebuild. Rebuild reads the controls, takes the ticked measurements,
 * computes a scene with ComputeScene, hands it to the MeasurementPlot and writes notes to the
 * status line. Measurements are held as a before list and an optional after list of the same
 * length, and list row i stands for entry i of both. Dips either come from the caller or, when
 * none were given, are judged again from the first ticked measurement on each rebuild. Files are
 * read with LoadViewMeasurement and written with QImageWriter or WriteFileAtomic, and failures are
 * reported through Dialogs.
 */
#include "ui/curves/MeasurementWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/analysis/ViewText.h"
#include "core/platform/FileText.h"
#include "ui/curves/MeasurementPlot.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel {

namespace {

const QString kOpenFilter = QStringLiteral(
    "Measurements (*.txt *.frd *.csv *.wav);;Impulse responses (*.wav);;All files (*)");
const QString kCaption = QStringLiteral("Measurement views");

// Names each view for the view box and, lower-cased, for status notes; an unlisted value gives an
// empty string.
QString ViewLabel(ViewKind kind) {
    switch (kind) {
        case ViewKind::Magnitude:
            return QStringLiteral("Magnitude");
        case ViewKind::Phase:
            return QStringLiteral("Phase");
        case ViewKind::ExcessPhase:
            return QStringLiteral("Excess phase");
        case ViewKind::GroupDelay:
            return QStringLiteral("Group delay");
        case ViewKind::Impulse:
            return QStringLiteral("Impulse");
        case ViewKind::Step:
            return QStringLiteral("Step");
        case ViewKind::Waterfall:
            return QStringLiteral("Waterfall");
        case ViewKind::Spectrogram:
            return QStringLiteral("Spectrogram");
    }
    return {};
}

}  // namespace

MeasurementWindow::MeasurementWindow(const Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_dialogs(dialogs) {
    // The window deletes itself on close, so any pointer held to it goes stale then. Qt::Window
    // makes it top-level even with a parent.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    m_view = new QComboBox(this);
    // Each item carries the enum as int data, and View and SetView go through that data, so
    // kViewKinds only sets the order.
    for (const ViewKind kind : kViewKinds) m_view->addItem(ViewLabel(kind), int(kind));
    m_view->setToolTip(QStringLiteral("What to see of the measurements"));
    bar->addWidget(m_view);
    m_smoothing = new QComboBox(this);
    m_smoothing->addItem(QStringLiteral("Unsmoothed"), 0);
    // The item data is the octave fraction, with 0 for none; 1/12 is selected by finding its data.
    for (const int fraction : {48, 24, 12, 6, 3, 1}) {
        m_smoothing->addItem(QStringLiteral("1/%1 octave").arg(fraction), fraction);
    }
    m_smoothing->setCurrentIndex(m_smoothing->findData(12));
    m_smoothing->setToolTip(QStringLiteral("Smoothing of the magnitude and the group delay"));
    bar->addWidget(m_smoothing);
    m_unwrap = new QCheckBox(QStringLiteral("Unwrapped"), this);
    m_unwrap->setToolTip(QStringLiteral("Phase continuous instead of within +-180 degrees"));
    bar->addWidget(m_unwrap);
    m_db = new QCheckBox(QStringLiteral("dB"), this);
    m_db->setToolTip(QStringLiteral("Impulse and step in dB instead of linear"));
    bar->addWidget(m_db);
    m_sideBySide = new QCheckBox(QStringLiteral("Before and after"), this);
    m_sideBySide->setToolTip(QStringLiteral("Before and after the tune side by side"));
    bar->addWidget(m_sideBySide);
    bar->addStretch();
    auto* open = new QPushButton(QStringLiteral("Open..."), this);
    open->setToolTip(QStringLiteral("Add a measurement: text with a phase column, or an impulse "
                                    "response as WAV"));
    auto* picture = new QPushButton(QStringLiteral("Save PNG..."), this);
    m_text = new QPushButton(QStringLiteral("Save text..."), this);
    m_text->setToolTip(QStringLiteral("The view as Room EQ Wizard text (not the waterfall or the "
                                      "spectrogram)"));
    bar->addWidget(open);
    bar->addWidget(picture);
    bar->addWidget(m_text);

    auto* middle = new QHBoxLayout;
    layout->addLayout(middle, 1);
    m_list = new QListWidget(this);
    m_list->setMaximumWidth(220);
    m_list->setToolTip(QStringLiteral("Tick the measurements to show"));
    middle->addWidget(m_list);
    m_plot = new MeasurementPlot(this);
    middle->addWidget(m_plot, 1);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    connect(open, &QPushButton::clicked, this, [this] { ChooseFile(); });
    connect(picture, &QPushButton::clicked, this, [this] { ExportPicture(); });
    connect(m_text, &QPushButton::clicked, this, [this] { ExportText(); });
    // Changes to the view, unwrap and dB reset the axes. Changes to smoothing, side by side and
    // the ticks keep them, as long as the view kind is unchanged.
    connect(m_view, &QComboBox::currentIndexChanged, this, [this] { Rebuild(false); });
    connect(m_smoothing, &QComboBox::currentIndexChanged, this, [this] { Rebuild(true); });
    for (QCheckBox* box : {m_unwrap, m_db}) {
        connect(box, &QCheckBox::toggled, this, [this] { Rebuild(false); });
    }
    connect(m_sideBySide, &QCheckBox::toggled, this, [this] { Rebuild(true); });
    connect(m_list, &QListWidget::itemChanged, this, [this] { Rebuild(true); });
    resize(1100, 620);
    // A first rebuild with no data sets the control states and gives the plot a scene.
    Rebuild(false);
}

void MeasurementWindow::SetMeasurements(std::vector<ViewMeasurement> before,
                                        std::vector<ViewMeasurement> after,
                                        std::vector<JudgedDip> dips) {
    m_before = std::move(before);
    m_after = std::move(after);
    // A non-empty after list is cut, or padded with default entries, to the length of before, so
    // row i matches in both. For example, 3 before and 2 after leaves the third after entry
    // default.
    m_after.resize(m_after.empty() ? 0 : m_before.size());
    m_dips = std::move(dips);
    // Empty dips mean none were given, and Rebuild then judges them itself.
    m_dipsGiven = !m_dips.empty();
    {
        // Blocking stops the clearing, the new items and the checkbox change from each firing
        // Rebuild. A single rebuild follows once the blockers are gone.
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const ViewMeasurement& m : m_before) {
            auto* item = new QListWidgetItem(QString::fromStdString(m.Name), m_list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Every measurement starts ticked.
            item->setCheckState(Qt::Checked);
        }
        const QSignalBlocker blockSide(m_sideBySide);
        m_sideBySide->setChecked(!m_after.empty());
    }
    Rebuild(false);
}

void MeasurementWindow::AddMeasurement(ViewMeasurement measurement) {
    // Given dips carry over; judged ones are dropped, so they stay judged.
    std::vector<ViewMeasurement> before = m_before;
    before.push_back(std::move(measurement));
    // A measurement of its own has no after: the side by side ends.
    SetMeasurements(std::move(before), {}, m_dipsGiven ? m_dips : std::vector<JudgedDip>{});
}

bool MeasurementWindow::OpenFile(const std::filesystem::path& path) {
    const ViewMeasurementRead read = LoadViewMeasurement(path);
    if (!read.Data) {
        m_dialogs.Warn(QStringLiteral("%1: %2").arg(QFile::decodeName(path.string().c_str()),
                                                    QString::fromStdString(read.Error)),
                       kCaption);
        return false;
    }
    AddMeasurement(*read.Data);
    // The note is appended after AddMeasurement because its Rebuild replaces the status text; the
    // next rebuild drops the note again.
    if (!read.Note.empty()) {
        m_status->setText(m_status->text() + QStringLiteral(" %1: %2")
                                                 .arg(QString::fromStdString(read.Data->Name),
                                                      QString::fromStdString(read.Note)));
    }
    return true;
}

void MeasurementWindow::ChooseFile() {
    const auto path =
        m_dialogs.ChooseFile(false, QStringLiteral("Open a measurement"), kOpenFilter,
                             FileKind::Measurement);
    if (path) OpenFile(*path);
}

void MeasurementWindow::SetView(ViewKind kind) { m_view->setCurrentIndex(m_view->findData(int(kind))); }

ViewKind MeasurementWindow::View() const {
    return static_cast<ViewKind>(m_view->currentData().toInt());
}

// All controls are read, enabled or not, and the scene uses what suits the view. Wrapped phase is
// the unwrap box negated.
ViewOptions MeasurementWindow::Options() const {
    ViewOptions options;
    options.SmoothingFraction = m_smoothing->currentData().toInt();
    options.WrappedPhase = !m_unwrap->isChecked();
    options.TimeDb = m_db->isChecked();
    return options;
}

std::vector<ViewMeasurement> MeasurementWindow::Shown(
    const std::vector<ViewMeasurement>& all) const {
    std::vector<ViewMeasurement> shown;
    // Rows and entries pair by index, up to the shorter of the two, so the same ticks select from
    // the after list.
    for (int row = 0; row < m_list->count() && std::size_t(row) < all.size(); ++row) {
        if (m_list->item(row)->checkState() == Qt::Checked) shown.push_back(all[std::size_t(row)]);
    }
    return shown;
}

void MeasurementWindow::UpdateControls() {
    const ViewKind kind = View();
    // Each control is enabled only for the views it affects. Side by side needs an after list, and
    // saving text excludes the waterfall and the spectrogram.
    m_smoothing->setEnabled(kind == ViewKind::Magnitude || kind == ViewKind::GroupDelay);
    m_unwrap->setEnabled(kind == ViewKind::Phase || kind == ViewKind::ExcessPhase);
    m_db->setEnabled(kind == ViewKind::Impulse || kind == ViewKind::Step);
    m_sideBySide->setEnabled(!m_after.empty());
    m_text->setEnabled(kind != ViewKind::Waterfall && kind != ViewKind::Spectrogram);
}

void MeasurementWindow::Rebuild(bool keepAxes) {
    // Control states come first. Then the ticked before set is taken and, when no dips were given,
    // the dips of its first entry, or none when nothing is ticked.
    UpdateControls();
    const std::vector<ViewMeasurement> before = Shown(m_before);
    if (!m_dipsGiven) {
        m_dips = before.empty() ? std::vector<JudgedDip>{} : MeasurementDips(before.front());
    }
    std::vector<std::vector<ViewMeasurement>> panels{before};
    std::vector<QString> titles;
    // A second, titled panel appears only when there is an after list and the box is ticked;
    // otherwise there is one untitled panel.
    if (!m_after.empty() && m_sideBySide->isChecked()) {
        panels.push_back(Shown(m_after));
        titles = {QStringLiteral("Before"), QStringLiteral("After")};
    }
    m_plot->SetScene(ComputeScene(panels, titles, View(), Options(), m_dips), keepAxes);
    QStringList notes;
    for (const ViewMeasurement& m : before) {
        if (!m.HasPhase()) {
            notes << QStringLiteral("%1 has no phase: only its magnitude can be seen.")
                         .arg(QString::fromStdString(m.Name));
        }
    }
    // With more than one measurement ticked, a note says that these two views show only the first.
    if (ViewNeedsPhase(View()) && (View() == ViewKind::Waterfall || View() == ViewKind::Spectrogram) &&
        before.size() > 1) {
        notes << QStringLiteral("The %1 shows the first measurement ticked.")
                     .arg(ViewLabel(View()).toLower());
    }
    // Replaces the whole status line with the notes joined by spaces; the line is empty when there
    // are no notes.
    m_status->setText(notes.join(' '));
}

QString MeasurementWindow::Status() const { return m_status->text(); }

bool MeasurementWindow::SavePicture(const std::filesystem::path& png) {
    // Always written as PNG whatever the extension; a failed write warns with the writer's reason.
    QImageWriter writer(QFile::decodeName(png.string().c_str()), "png");
    if (!writer.write(m_plot->Picture())) {
        m_dialogs.Warn(QStringLiteral("Cannot write %1: %2")
                           .arg(QFile::decodeName(png.string().c_str()), writer.errorString()),
                       kCaption);
        return false;
    }
    return true;
}

bool MeasurementWindow::SaveText(const std::filesystem::path& file) {
    const std::vector<ViewMeasurement> shown = Shown(m_before);
    // Only the first ticked measurement is written. With none ticked, or a view ViewText has no
    // text for, the status line says so and nothing is written.
    const std::optional<std::string> text =
        shown.empty() ? std::nullopt : ViewText(shown.front(), View(), Options());
    if (!text) {
        m_status->setText(QStringLiteral("The %1 has no text form; save it as PNG.")
                              .arg(ViewLabel(View()).toLower()));
        return false;
    }
    // A failed write warns through the dialogs and returns false.
    if (!WriteFileAtomic(file, *text)) {
        m_dialogs.Warn(
            QStringLiteral("Cannot write %1").arg(QFile::decodeName(file.string().c_str())),
            kCaption);
        return false;
    }
    return true;
}

void MeasurementWindow::ExportPicture() {
    const auto path = m_dialogs.ChooseFile(true, QStringLiteral("Save the view as PNG"),
                                           QStringLiteral("PNG pictures (*.png)"),
                                           FileKind::Picture);
    // A cancelled dialog saves nothing.
    if (path) SavePicture(*path);
}

void MeasurementWindow::ExportText() {
    const auto path = m_dialogs.ChooseFile(true, QStringLiteral("Save the view as text"),
                                           QStringLiteral("Text (*.txt)"), FileKind::ViewText);
    if (path) SaveText(*path);
}

}  // namespace vantrel
