/*
 * Fits the channel's EQ to measurements and shows the result. m_sources holds one named curve per
 * row of m_list, in the same order. Every control change calls Recompute, which builds a
 * FitRequest from the checked rows and the option boxes, runs FitEq and draws the measured,
 * predicted and target traces along with the figures and fitted points. A target is a TargetKind
 * entry, a loaded file, or a drawn curve in m_drawn that is edited as plot handles offset by
 * DrawnShift. m_targetIndex holds the last accepted target entry, so a refused choice can be
 * undone under a QSignalBlocker.
 */
#include "ui/app/AutoEqDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <complex>

#include "core/analysis/ViewMeasurement.h"
#include "core/autoeq/AmpEq.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/model/Scales.h"
#include "core/model/TuneExchange.h"
#include "core/platform/FileText.h"
#include "ui/app/AutoEqPlot.h"
#include "ui/curves/MeasurementWindow.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel {

namespace {

const QString kMeasurementFiles = QStringLiteral("Measurements (*.txt *.frd *.csv);;All files (*)");
const QString kTargetFiles = QStringLiteral("Target curves (*.txt *.csv);;All files (*)");
const QColor kMeasuredColour{175, 175, 175};
const QColor kTargetColour{90, 200, 130};
const QColor kPredictedColour{255, 160, 0};
// The target box's entry for the target drawn on the plot (beside the TargetKind entries).
constexpr int kDrawnTarget = 100;
// Where a target drawn from another one gets its points.
constexpr double kHandleHz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
// A file's target keeps its own points as handles up to this many.
constexpr std::size_t kMaxHandles = 40;

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// WithinShare is a fraction, so 0.874 prints as 87%.
QString FigureText(const char* name, const FitFigures& figures) {
    return QStringLiteral("%1 RMS %2 dB, %3% within \u00b11 dB, max %4 dB")
        .arg(QString::fromLatin1(name))
        .arg(figures.RmsDb, 0, 'f', 2)
        .arg(std::lround(figures.WithinShare * 100.0))
        .arg(figures.MaxDb, 0, 'f', 2);
}

// The range is set before the value because setValue clamps to the range in force; under the spin
// box's initial range of 0 to 99.99, a tilt of -3.0 would become 0.
QDoubleSpinBox* DbBox(QWidget* parent, double low, double high, double value,
                      const QString& suffix) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(low, high);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

// Frequencies run from 10 to 24000 Hz; as in DbBox, the range comes first because the initial
// range stops at 99.
QSpinBox* HzBox(QWidget* parent, int value) {
    auto* box = new QSpinBox(parent);
    box->setRange(10, 24000);
    box->setSuffix(QStringLiteral(" Hz"));
    box->setValue(value);
    return box;
}

}  // namespace

AutoEqDlg::AutoEqDlg(const ChannelRecord& channel, const QString& channels, const Dialogs& dialogs,
                     QWidget* parent)
    : QDialog(parent), m_channel(channel), m_dialogs(dialogs) {
    setWindowTitle(QStringLiteral("Auto EQ of %1").arg(channels));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);

    auto* measured = new QGroupBox(QStringLiteral("Measurements (one per mic position)"), this);
    auto* measuredLayout = new QVBoxLayout(measured);
    m_list = new QListWidget(measured);
    m_list->setMinimumWidth(260);
    m_list->setMaximumHeight(110);
    measuredLayout->addWidget(m_list);
    auto* listButtons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add..."), measured);
    auto* remove = new QPushButton(QStringLiteral("Remove"), measured);
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    listButtons->addStretch();
    measuredLayout->addLayout(listButtons);
    left->addWidget(measured);
    connect(add, &QPushButton::clicked, this, [this] { ChooseMeasurementFile(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    // Checking or unchecking a row changes which measurements Request takes, so itemChanged
    // recomputes.
    connect(m_list, &QListWidget::itemChanged, this, [this] { Recompute(); });

    auto* options = new QGroupBox(QStringLiteral("Fit"), this);
    auto* form = new QFormLayout(options);
    m_target = new QComboBox(options);
    m_target->addItem(QStringLiteral("Car curve"), int(TargetKind::Car));
    m_target->addItem(QStringLiteral("Flat"), int(TargetKind::Flat));
    m_target->addItem(QStringLiteral("Trend of the measurement"), int(TargetKind::Trend));
    m_target->addItem(QStringLiteral("File"), int(TargetKind::File));
    // The drawn entry carries kDrawnTarget instead of a TargetKind, and Request maps it to a file
    // target.
    m_target->addItem(QStringLiteral("Drawn on the plot"), kDrawnTarget);
    // The file entry asks for a file the first time; the button picks another one.
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(m_target, 1);
    m_targetFileButton = new QPushButton(QStringLiteral("File..."), options);
    m_targetFileButton->setToolTip(QStringLiteral("Aim at a target curve from a file"));
    targetRow->addWidget(m_targetFileButton);
    form->addRow(QStringLiteral("Target"), targetRow);
    connect(m_targetFileButton, &QPushButton::clicked, this, [this] { ChooseTargetFile(); });
    auto* drawRow = new QHBoxLayout;
    m_editTarget = new QPushButton(QStringLiteral("Edit on the plot"), options);
    m_editTarget->setCheckable(true);
    m_editTarget->setToolTip(QStringLiteral(
        "Drag the target's points on the plot; double click adds one, right click removes one"));
    m_saveTarget = new QPushButton(QStringLiteral("Save..."), options);
    m_saveTarget->setToolTip(QStringLiteral("Save the target in use as a target file"));
    drawRow->addWidget(m_editTarget);
    drawRow->addWidget(m_saveTarget);
    drawRow->addStretch();
    form->addRow(QString(), drawRow);
    connect(m_editTarget, &QPushButton::toggled, this, [this](bool on) { SetEditingTarget(on); });
    connect(m_saveTarget, &QPushButton::clicked, this, [this] { ChooseTargetSave(); });
    m_bass = DbBox(options, -kMaxCarShapeDb, kMaxCarShapeDb, 6.0, QStringLiteral(" dB"));
    form->addRow(QStringLiteral("Bass below 100 Hz"), m_bass);
    m_tilt = DbBox(options, -kMaxCarShapeDb, kMaxCarShapeDb, -3.0, QStringLiteral(" dB/decade"));
    form->addRow(QStringLiteral("Tilt above 1 kHz"), m_tilt);
    auto* range = new QHBoxLayout;
    m_low = HzBox(options, static_cast<int>(kDefaultFitLowHz));
    m_high = HzBox(options, static_cast<int>(kDefaultFitHighHz));
    range->addWidget(m_low);
    range->addWidget(new QLabel(QStringLiteral("to"), options));
    range->addWidget(m_high);
    form->addRow(QStringLiteral("Match range"), range);
    m_controls = new QComboBox(options);
    m_controls->addItem(QStringLiteral("EQ points and graphic bands"), int(FitControls::Both));
    m_controls->addItem(QStringLiteral("EQ points"), int(FitControls::Points));
    m_controls->addItem(QStringLiteral("Graphic bands"), int(FitControls::Bands));
    form->addRow(QStringLiteral("Fit"), m_controls);
    m_maxBoost = DbBox(options, 0.0, kEqGainMaxDb, kDefaultMaxBoostDb, QStringLiteral(" dB"));
    form->addRow(QStringLiteral("Maximum boost"), m_maxBoost);
    m_smoothing = new QComboBox(options);
    for (const int fraction : {3, 6, 12}) {
        m_smoothing->addItem(QStringLiteral("1/%1 octave").arg(fraction), fraction);
    }
    // Index 1 starts the smoothing at 1/6 octave.
    m_smoothing->setCurrentIndex(1);
    form->addRow(QStringLiteral("Smoothing"), m_smoothing);
    m_measuredWith = new QComboBox(options);
    // Request reads these data values: 0 gives the fit no EQ response, 1 gives it the channel's
    // current EQ, and 2, added by FollowMeasuredWith, gives it the EQ recorded with the
    // measurement.
    m_measuredWith->addItem(QStringLiteral("EQ flat"), 0);
    m_measuredWith->addItem(QStringLiteral("the current EQ"), 1);
    form->addRow(QStringLiteral("Measured with"), m_measuredWith);
    left->addWidget(options);
    left->addStretch();
    // The room goes to the plot.
    measured->setMaximumWidth(360);
    options->setMaximumWidth(360);

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    m_plot = new AutoEqPlot(this);
    right->addWidget(m_plot, 1);
    m_plot->HandleMoved = [this](std::size_t index, QPointF value, bool done) {
        OnHandleMoved(index, value, done);
    };
    m_plot->HandleAdded = [this](QPointF value) {
        // A new handle is inserted where its frequency keeps Hz ascending, and a click on a
        // frequency already present is ignored. Its level is stored without the display shift:
        // with a shift of 3 dB, a handle placed at 5 dB is stored as 2 dB.
        if (!m_drawn) return;
        Curve& drawn = *m_drawn;
        const auto at = std::upper_bound(drawn.Hz.begin(), drawn.Hz.end(), value.x());
        if ((at != drawn.Hz.end() && *at == value.x()) ||
            (at != drawn.Hz.begin() && *(at - 1) == value.x())) {
            return;
        }
        const auto index = at - drawn.Hz.begin();
        // The shift is taken before the insert, because it reads m_drawn at the fit target's
        // middle frequency and the new point could change that reading.
        const double shift = DrawnShift();
        drawn.Hz.insert(at, value.x());
        drawn.Db.insert(drawn.Db.begin() + index, value.y() - shift);
        Recompute();
    };
    m_plot->HandleRemoved = [this](std::size_t index) {
        // A target needs two points.
        if (!m_drawn || m_drawn->Size() <= 2 || index >= m_drawn->Size()) return;
        m_drawn->Hz.erase(m_drawn->Hz.begin() + static_cast<std::ptrdiff_t>(index));
        m_drawn->Db.erase(m_drawn->Db.begin() + static_cast<std::ptrdiff_t>(index));
        Recompute();
    };
    m_figures = new QLabel(this);
    m_figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(m_figures);
    m_rules = new QPlainTextEdit(this);
    m_rules->setReadOnly(true);
    m_rules->setMaximumHeight(120);
    right->addWidget(m_rules);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_views = buttons->addButton(QStringLiteral("Views..."), QDialogButtonBox::ActionRole);
    m_views->setToolTip(QStringLiteral("Phase, group delay, impulse, decay and more of the "
                                       "measurements, before and after the EQ"));
    connect(m_views, &QPushButton::clicked, this, [this] { OpenViews(); });
    m_apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(buttons);

    connect(m_target, &QComboBox::currentIndexChanged, this, [this] {
        // A target file asked for and not read leaves the target as it was.
        if (m_target->currentData().toInt() == int(TargetKind::File) && !m_targetFile &&
            !ChooseTargetFile()) {
            const QSignalBlocker block(m_target);
            m_target->setCurrentIndex(m_targetIndex);
        }
        // Drawing starts from the target that was in use.
        if (m_target->currentData().toInt() == kDrawnTarget && !m_drawn) {
            // The box is set back to the previous entry while TargetPoints runs, because
            // TargetPoints reads the target through Request(), which follows the box; the blocker
            // keeps this handler from running again.
            const int chosen = m_target->currentIndex();
            {
                const QSignalBlocker block(m_target);
                m_target->setCurrentIndex(m_targetIndex);
            }
            m_drawn = TargetPoints();
            const QSignalBlocker block(m_target);
            m_target->setCurrentIndex(chosen);
        }
        // Only a choice that stands is remembered; both reverts above restore the entry at
        // m_targetIndex.
        m_targetIndex = m_target->currentIndex();
        Recompute();
    });
    for (QDoubleSpinBox* box : {m_bass, m_tilt, m_maxBoost}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { Recompute(); });
    }
    for (QSpinBox* box : {m_low, m_high}) {
        connect(box, &QSpinBox::valueChanged, this, [this] { Recompute(); });
    }
    for (QComboBox* box : {m_controls, m_smoothing, m_measuredWith}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
    }
    // Recompute returns at once while m_building is set, so the signals fired while the boxes were
    // filled above fit nothing; this first call does.
    m_building = false;
    Recompute();
}

// The source is appended to both m_sources and m_list, which keeps row and index equal, and it
// starts checked; one Recompute follows.
void AutoEqDlg::AddSource(const QString& name, Curve curve) {
    m_sources.push_back({name, std::move(curve)});
    auto* item = new QListWidgetItem(name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const QSignalBlocker block(m_list);
    item->setCheckState(Qt::Checked);
    m_list->addItem(item);
    Recompute();
}

void AutoEqDlg::FollowMeasuredWith(const MeasuredThrough& through) {
    // Choice 0 is used when the measurement was taken with the EQ bypassed and 1 when it was taken
    // with EQ. A recorded EQ whose exact response on a 20 Hz to 20 kHz log grid differs from the
    // channel's is kept in m_measuredEq and chosen as 2; its box entry is added only once.
    int choice = through.EqBypassed ? 0 : 1;
    if (!through.EqBypassed && through.Record) {
        const std::vector<double> grid = LogFrequencyGrid(20.0, 20000.0, 12.0);
        if (ChannelEqExactDb(*through.Record, grid) != ChannelEqExactDb(m_channel, grid)) {
            m_measuredEq = *through.Record;
            if (m_measuredWith->count() < 3) {
                m_measuredWith->addItem(QStringLiteral("the EQ it was measured with"), 2);
            }
            choice = 2;
        }
    }
    // Selecting a different entry fires currentIndexChanged, and so a Recompute.
    m_measuredWith->setCurrentIndex(m_measuredWith->findData(choice));
}

void AutoEqDlg::AddOverlay(const Measurement& measurement,
                           const std::optional<MeasuredThrough>& through) {
    // The measured-with box is set before the source is added, so the Recompute inside AddSource
    // already uses it.
    if (through) FollowMeasuredWith(*through);
    AddSource(QStringLiteral("The curve's loaded measurement"), CurveFromMeasurement(measurement));
    // Offered first: it is what the installer is looking at.
    if (m_sources.size() > 1) {
        std::rotate(m_sources.begin(), m_sources.end() - 1, m_sources.end());
        const QSignalBlocker block(m_list);
        m_list->insertItem(0, m_list->takeItem(m_list->count() - 1));
    }
}

bool AutoEqDlg::AddMeasurementFile(const std::filesystem::path& path) {
    // The file is read with a size cap, and a read failure and a parse failure both end in the
    // same warning, with the path in front of the message.
    const TextRead text = ReadTextFile(path, kMaxMeasurementFileBytes);
    const MeasurementResult read =
        text.text ? ParseMeasurement(*text.text) : MeasurementResult{std::nullopt, text.error};
    if (!read.Data) {
        m_dialogs.Warn(
            QStringLiteral("%1: %2").arg(PathText(path), QString::fromStdString(read.Error)),
            QStringLiteral("Auto EQ"));
        return false;
    }
    // The measured-with state is looked up in the same text and applied before the source is
    // added, as in AddOverlay.
    if (const auto through = ReadMeasuredThrough(path, *text.text)) FollowMeasuredWith(*through);
    AddSource(QString::fromStdString(path.filename().string()), CurveFromMeasurement(*read.Data));
    return true;
}

void AutoEqDlg::ChooseMeasurementFile() {
    const auto path = m_dialogs.ChooseFile(false, QStringLiteral("Add a measurement"),
                                           kMeasurementFiles, FileKind::Measurement);
    if (path) AddMeasurementFile(*path);
}

bool AutoEqDlg::ChooseTargetFile() {
    // Returns false when the dialog is cancelled or the file does not load, leaving m_targetFile
    // as it was. On success the File entry is renamed after the file and selected under a blocker,
    // so the change handler does not ask again, and Recompute runs here.
    const auto path =
        m_dialogs.ChooseFile(false, QStringLiteral("Target curve"), kTargetFiles, FileKind::Target);
    if (!path) return false;
    const TargetFileResult read = LoadTargetFile(*path);
    if (!read.Target) {
        m_dialogs.Warn(
            QStringLiteral("%1: %2").arg(PathText(*path), QString::fromStdString(read.Error)),
            QStringLiteral("Auto EQ"));
        return false;
    }
    m_targetFile = *read.Target;
    const int file = m_target->findData(int(TargetKind::File));
    const QSignalBlocker block(m_target);
    m_target->setItemText(
        file, QStringLiteral("File: %1").arg(QString::fromStdString(path->filename().string())));
    m_target->setCurrentIndex(file);
    m_targetIndex = file;
    Recompute();
    return true;
}

void AutoEqDlg::RemoveSelected() {
    // currentRow is -1 when nothing is selected; the row is removed from both lists together to
    // keep them in step.
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_sources.size())) return;
    m_sources.erase(m_sources.begin() + row);
    delete m_list->takeItem(row);
    Recompute();
}

FitRequest AutoEqDlg::Request() const {
    // Unchecked rows are left out, so the fit sees only the checked measurements, in row order.
    FitRequest request;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->checkState() == Qt::Checked) {
            request.Measurements.push_back(m_sources[static_cast<std::size_t>(row)].curve);
        }
    }
    if (const int with = m_measuredWith->currentData().toInt(); with != 0) {
        // The init-capture copies the chosen record into the function, so the request does not
        // depend on later changes to the dialog's records; choice 0 leaves CurrentEq empty.
        request.CurrentEq = [channel = with == 2 ? m_measuredEq : m_channel](
                                const std::vector<double>& hz) {
            return ChannelEqExactDb(channel, hz);
        };
    }
    const int target = m_target->currentData().toInt();
    // A drawn target is sent as a file target carrying m_drawn's points; otherwise any loaded
    // target file is attached, whatever kind is selected.
    request.Target.Kind =
        target == kDrawnTarget ? TargetKind::File : static_cast<TargetKind>(target);
    request.Target.BassDb = m_bass->value();
    request.Target.TiltDbPerDecade = m_tilt->value();
    if (target == kDrawnTarget && m_drawn) {
        request.Target.File = *m_drawn;
    } else if (m_targetFile) {
        request.Target.File = *m_targetFile;
    }
    request.LowHz = m_low->value();
    request.HighHz = m_high->value();
    request.Crossovers = ChannelPassband(m_channel);
    request.MaxBoostDb = m_maxBoost->value();
    request.SmoothingFraction = m_smoothing->currentData().toInt();
    request.Controls = static_cast<FitControls>(m_controls->currentData().toInt());
    return request;
}

Curve AutoEqDlg::TargetPoints() const {
    const FitRequest request = Request();
    const TargetSpec& spec = request.Target;
    // A file target of at most kMaxHandles points is taken point for point; any other target is
    // sampled at the ten kHandleHz frequencies.
    if (spec.Kind == TargetKind::File && spec.File.Size() <= kMaxHandles) {
        Curve points;
        points.Hz = spec.File.Hz;
        points.Db = spec.File.Db;
        return points;
    }
    Curve points;
    points.Hz.assign(std::begin(kHandleHz), std::end(kHandleHz));
    // The trend is a line through the response: read it where the fit drew it, and on beyond.
    std::vector<double> response;
    for (const double hz : points.Hz) {
        // Frequencies outside the fitted measurement are clamped to its edges, so 20 kHz on a
        // measurement that ends at 18 kHz reads the 18 kHz level; a frequency with no value reads
        // 0 dB.
        const double inside = std::clamp(hz, m_fit.Measured.LowHz(), m_fit.Measured.HighHz());
        response.push_back(CurveDbAt(m_fit.Measured, inside).value_or(0.0));
    }
    points.Db = TargetDb(spec, points.Hz, response);
    return points;
}

// Gives the level offset between the fit's target and the drawn curve, taken at the middle point
// of the fit's target. If the fit draws 2 dB at that frequency where m_drawn holds 0 dB, the shift
// is 2 and every handle is shown 2 dB higher. Returns 0 when there is no drawn curve or no good
// fit.
double AutoEqDlg::DrawnShift() const {
    if (!m_drawn || !m_fit.Ok || m_fit.Target.Empty()) return 0.0;
    const std::size_t middle = m_fit.Target.Size() / 2;
    const double hz = m_fit.Target.Hz[middle];
    const double own = CurveDbAt(*m_drawn, std::clamp(hz, m_drawn->LowHz(), m_drawn->HighHz()))
                           .value_or(0.0);
    return m_fit.Target.Db[middle] - own;
}

void AutoEqDlg::ShowHandles() {
    const bool drawn = m_target->currentData().toInt() == kDrawnTarget && m_drawn;
    // Handles appear only with the drawn target selected, the edit button down and a good fit; any
    // other state clears them.
    if (!drawn || !m_editTarget->isChecked() || !m_fit.Ok) {
        m_plot->SetHandles({}, kTargetColour);
        return;
    }
    const double shift = DrawnShift();
    std::vector<QPointF> handles;
    for (std::size_t i = 0; i < m_drawn->Size(); ++i) {
        handles.emplace_back(m_drawn->Hz[i], m_drawn->Db[i] + shift);
    }
    m_plot->SetHandles(std::move(handles), kTargetColour);
}

void AutoEqDlg::OnHandleMoved(std::size_t index, QPointF value, bool done) {
    // Only a finished drag changes the curve and recomputes; the moves before it are ignored here.
    if (!done || !m_drawn || index >= m_drawn->Size()) return;
    const double shift = DrawnShift();
    m_drawn->Hz[index] = value.x();
    m_drawn->Db[index] = value.y() - shift;
    Recompute();
}

// The blocker keeps the change handler out, so only the Recompute at the end runs; m_targetIndex
// is updated by hand in its place.
void AutoEqDlg::SetDrawnTarget(Curve target) {
    m_drawn = std::move(target);
    const QSignalBlocker block(m_target);
    m_target->setCurrentIndex(m_target->findData(kDrawnTarget));
    m_targetIndex = m_target->currentIndex();
    Recompute();
}

void AutoEqDlg::SetEditingTarget(bool editing) {
    if (m_editTarget->isChecked() != editing) {
        m_editTarget->setChecked(editing);  // comes back here through toggled
        return;
    }
    // Starting to edit any other target first copies its points into a drawn target; the Recompute
    // in SetDrawnTarget then shows the handles.
    if (editing && m_target->currentData().toInt() != kDrawnTarget) {
        SetDrawnTarget(TargetPoints());
        return;
    }
    ShowHandles();
}

bool AutoEqDlg::SaveTargetFile(const std::filesystem::path& path) {
    // A drawn target is saved as its own points, without the display shift; any other target is
    // saved as the points TargetPoints gives.
    const Curve points =
        m_target->currentData().toInt() == kDrawnTarget && m_drawn ? *m_drawn : TargetPoints();
    // A header line comes first, then one line per point with the frequency and the level
    // separated by a space.
    std::string text = "* Target curve saved by Vantrel: frequency (Hz) and level (dB)\n";
    for (std::size_t i = 0; i < points.Size(); ++i) {
        text += DecimalText(points.Hz[i], 2) + " " + DecimalText(points.Db[i], 2) + "\n";
    }
    if (!WriteFileAtomic(path, text)) {
        m_dialogs.Warn(QStringLiteral("%1 could not be written").arg(PathText(path)),
                       QStringLiteral("Auto EQ"));
        return false;
    }
    return true;
}

void AutoEqDlg::ChooseTargetSave() {
    const auto path =
        m_dialogs.ChooseFile(true, QStringLiteral("Save the target"), kTargetFiles, FileKind::Target);
    if (path) SaveTargetFile(*path);
}

MeasurementWindow* AutoEqDlg::OpenViews() {
    if (!m_fit.Ok) return nullptr;
    const FitRequest request = Request();
    ChannelRecord fitted = m_channel;
    // The fitted EQ is applied to a copy, so m_channel stays unchanged.
    ApplyEqSettings(fitted, m_fit.Eq);
    // The EQs alone, the channel's level aside. Measured with the EQ that plays now: the new one
    // takes its place.
    const ExactChannel after = EqualizerOf(ChannelEqExactChannel(fitted));
    const std::optional<ExactChannel> before =
        request.CurrentEq ? std::optional(EqualizerOf(ChannelEqExactChannel(m_channel)))
                          : std::nullopt;
    // change is the new EQ's response divided by the old one's. Without a measured-with EQ the old
    // response is 1, so the whole new EQ applies; with one, only the difference applies. An old
    // response below 1e-9 in magnitude is taken as 1 so it is never divided by.
    const auto change = [after, before](double hz) {
        const std::complex<double> now = before ? ExactResponseAt(*before, hz) : 1.0;
        return ExactResponseAt(after, hz) / (std::abs(now) > 1e-9 ? now : 1.0);
    };
    std::vector<ViewMeasurement> measured;
    std::vector<ViewMeasurement> equalised;
    // Only checked rows are shown, each with an equalised copy under the same name, paired by
    // position.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->checkState() != Qt::Checked) continue;
        const Source& source = m_sources[static_cast<std::size_t>(row)];
        measured.push_back(ViewFromResponse(source.name.toStdString(), source.curve));
        equalised.push_back(WithFilter(measured.back(), change, measured.back().Name));
    }
    // The window is returned so callers can reach it; without a good fit nothing opens and nullptr
    // comes back.
    auto* window = new MeasurementWindow(m_dialogs, this);
    window->SetMeasurements(std::move(measured), std::move(equalised), m_fit.Dips);
    window->show();
    return window;
}

QString AutoEqDlg::FiguresText() const { return m_figures->text(); }
QString AutoEqDlg::RulesText() const { return m_rules->toPlainText(); }

void AutoEqDlg::Recompute() {
    if (m_building) return;
    // Bass and tilt are enabled only with the car curve as target, the one case they are meant to
    // shape.
    const bool car = m_target->currentData().toInt() == int(TargetKind::Car);
    m_bass->setEnabled(car);
    m_tilt->setEnabled(car);
    const FitRequest request = Request();
    if (request.Measurements.empty()) {
        // The fit is reset so that OpenViews, ShowHandles and DrawnShift see no good fit while
        // nothing is measured.
        m_fit = FitResult{};
        m_fit.Error = "no measurement given";
        m_plot->ShowMessage(QStringLiteral(
            "Add a measurement of the speaker: a text export of Room EQ Wizard or a similar tool"));
        m_figures->setText(QStringLiteral("No measurement"));
        m_rules->clear();
        m_apply->setEnabled(false);
        m_views->setEnabled(false);
        return;
    }
    // Fast enough to run on every change (tens of ms at most).
    m_fit = FitEq(request, AmplifierEqCapabilities());
    m_apply->setEnabled(m_fit.Ok);
    m_views->setEnabled(m_fit.Ok);
    if (!m_fit.Ok) {
        m_plot->ShowMessage(QStringLiteral("No fit: %1").arg(QString::fromStdString(m_fit.Error)));
        m_figures->setText(QStringLiteral("No fit"));
        m_rules->clear();
        return;
    }
    // The target last, dashed: it stays visible where the prediction meets it.
    m_plot->SetTraces({{m_fit.Measured, kMeasuredColour, QStringLiteral("Measured"), false},
                       {m_fit.Predicted, kPredictedColour, QStringLiteral("Predicted"), false},
                       {m_fit.Target, kTargetColour, QStringLiteral("Target"), true}},
                      m_fit.LowHz, m_fit.HighHz);
    ShowHandles();
    // Before and After line up because "After: " carries a trailing space.
    m_figures->setText(
        QStringLiteral("Fitted over %1..%2 Hz\n%3\n%4")
            .arg(std::lround(m_fit.LowHz))
            .arg(std::lround(m_fit.HighHz))
            .arg(FigureText("Before:", m_fit.Before), FigureText("After: ", m_fit.After)));
    QStringList lines;
    for (const PeakingFilter& point : m_fit.Eq.Points) {
        // Points left at exactly 0 dB are not listed, and graphic bands are only counted.
        if (point.GainDb == 0.0) continue;
        lines << QStringLiteral("Point %1 Hz %2 dB Q %3")
                     .arg(point.Hz, 0, 'f', 0)
                     .arg(point.GainDb, 0, 'f', 1)
                     .arg(point.Q, 0, 'f', 2);
    }
    int bands = 0;
    for (const double gain : m_fit.Eq.BandGainsDb) bands += gain != 0.0 ? 1 : 0;
    if (bands > 0) lines << QStringLiteral("%1 graphic band(s) set").arg(bands);
    // Rules from the fit follow the points, one per line.
    for (const std::string& rule : m_fit.Rules) lines << QString::fromStdString(rule);
    m_rules->setPlainText(lines.join('\n'));
}

}  // namespace vantrel
