/*
 * Builds one row per channel, up to `count`. Each row has the channel's name, a distance box in cm
 * and a label with the delay that AlignDelays computes from all the boxes. A change to any box
 * recomputes every label. Channels beyond `count` keep their starting distances, which Distances
 * returns unchanged beside the edited ones. Ask wraps a whole run: it constructs the dialog, runs
 * exec and returns the distances only on OK.
 */
#include "ui/dialogs/TimeAlignmentDlg.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "core/model/Scales.h"
#include "core/model/TimeAlignment.h"

namespace vantrel {

namespace {

// A distance box that reads typed text as every box of the window does: the whole text, a
// decimal comma as a decimal point, "cm" after it if wanted. Anything else is no distance, so
// the box keeps its value ("87,5" is 87.5 cm, never 875).
class DistanceSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    double valueFromText(const QString& text) const override {
        // Text that does not parse keeps the box's current value instead of turning into 0.
        return Parse(text).value_or(value());
    }
    QValidator::State validate(QString& input, int&) const override {
        // The special text stands for the minimum, 0, so "not measured" is accepted as it is
        // shown.
        if (input == specialValueText()) return QValidator::Acceptable;
        const std::optional<double> typed = Parse(input);
        // A number outside the range is only Intermediate, so it cannot be committed; with a range
        // starting at 0, "-5" is never accepted.
        if (typed && *typed >= minimum() && *typed <= maximum()) return QValidator::Acceptable;
        // Typing goes through texts that are no number yet ("", "-", "87,").
        return QValidator::Intermediate;
    }

private:
    static std::optional<double> Parse(const QString& text) {
        return ParseTypedNumber(text.toStdString(), TypedUnit::Cm);
    }
};

}  // namespace

TimeAlignmentDlg::TimeAlignmentDlg(const std::array<float, kChannelCount>& distances, int count,
                                   const std::array<std::int32_t, kChannelCount>& marks,
                                   QWidget* parent)
    : QDialog(parent), m_count(std::clamp(count, 0, kChannelCount)), m_start(distances) {
    setWindowTitle(QStringLiteral("Time alignment"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Distance from each speaker to the listening position.\n"
                       "The farthest speaker gets no delay; leave 0 for a channel not to align."),
        this));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (int c = 0; c < m_count; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // The mark is clamped before it indexes ChannelMarkList. Mark 0 adds no name, so channel 3
        // with mark 0 is just "CH 3".
        const int mark = std::clamp<std::int32_t>(marks[i], 0, kChannelMarkCount - 1);
        QString name = QStringLiteral("CH %1").arg(c + 1);
        if (mark > 0)
            name += QStringLiteral("  ") + ChannelMarkList[static_cast<std::size_t>(mark)];
        grid->addWidget(new QLabel(name, this), c, 0);
        auto* box = new DistanceSpinBox(this);
        box->setRange(0.0, kMaxDistanceCm);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" cm"));
        box->setSpecialValueText(QStringLiteral("not measured"));
        // The start value is clamped into the box's range, so a stored negative distance shows as
        // 0, "not measured".
        box->setValue(std::clamp(distances[i], 0.0f, kMaxDistanceCm));
        grid->addWidget(box, c, 1);
        m_boxes[i] = box;
        m_delays[i] = new QLabel(this);
        m_delays[i]->setMinimumWidth(90);
        grid->addWidget(m_delays[i], c, 2);
        // Each box's change recomputes the delays of all channels, since one distance can shift
        // every other channel's delay.
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { ShowDelays(); });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Called once after all boxes exist, so the labels show delays before any edit.
    ShowDelays();
}

std::array<float, kChannelCount> TimeAlignmentDlg::Distances() const {
    // Starts from m_start, so channels from m_count onward pass through as given.
    std::array<float, kChannelCount> d = m_start;
    for (int c = 0; c < m_count; ++c) {
        const auto i = static_cast<std::size_t>(c);
        d[i] = static_cast<float>(m_boxes[i]->value());
    }
    return d;
}

QString TimeAlignmentDlg::DelayText(int c) const {
    // A channel outside the shown rows has no label, so an empty text comes back.
    if (c < 0 || c >= m_count) return {};
    return m_delays[static_cast<std::size_t>(c)]->text();
}

void TimeAlignmentDlg::ShowDelays() {
    const Alignment alignment = AlignDelays(Distances(), m_count);
    for (int c = 0; c < m_count; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const auto& delay = alignment.delayMs[i];
        // A channel that AlignDelays gives no delay shows "-"; a delay of 1.236 shows as "1.24
        // ms".
        QString text = delay ? QString::asprintf("%.2f ms", static_cast<double>(*delay)) : "-";
        // Channels listed in alignment.limited get " (limit)" after their delay.
        if (std::find(alignment.limited.begin(), alignment.limited.end(), c) !=
            alignment.limited.end()) {
            text += QStringLiteral(" (limit)");
        }
        m_delays[i]->setText(text);
    }
}

std::optional<std::array<float, kChannelCount>> TimeAlignmentDlg::Ask(
    QWidget* parent, const std::array<float, kChannelCount>& distances, int count,
    const std::array<std::int32_t, kChannelCount>& marks) {
    TimeAlignmentDlg dialog(distances, count, marks, parent);
    // Any result but Accepted, including closing the window, counts as Cancel.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Distances();
}

}  // namespace vantrel
