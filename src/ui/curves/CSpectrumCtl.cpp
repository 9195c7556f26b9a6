/*
 * Implements the response curve widget: it maps pixels to and from a plot with a logarithmic
 * frequency axis and a linear gain axis, computes each channel's response row in classic or exact
 * mode, shows the hover readout, drags custom EQ points and runs the right-click menu and
 * measurement loading. Mouse events feed UpdateReadout and the drag sequence StartDrag, DragTo,
 * EndDrag. A drag never writes the setup; it fills m_proposal and notifies the host. Exact rows
 * read m_exact, so DecodeExact must run before Row, which ChannelRow and UpdateReadout both do.
 */
#include "ui/curves/CSpectrumCtl.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "ui/controls/ControlHost.h"
#include "ui/curves/MeasurementWindow.h"
#include "core/analysis/ViewMeasurement.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/platform/FileText.h"
#include "core/response/ChannelResponse.h"

namespace vantrel {

namespace {

// Fallback plot edges for SetPlotRange; they match the member initialisers in the header.
constexpr float kDefaultMinFrequency = 12.6f;
constexpr float kDefaultMaxFrequency = 25119.0f;
constexpr float kDefaultMinGain = -27.0f;
constexpr float kDefaultMaxGain = 9.0f;

// A dragged point near 0 dB keeps its frequency until the pointer has moved this far, in
// decades, so that a point pulled along the 0 dB line does not creep sideways.
constexpr double kDeadZoneDecades = 0.01;
// Absolute gain, in dB, below which the frequency dead zone applies; from 0.1 dB up the frequency
// always follows the pointer.
constexpr double kDeadZoneGainDb = 0.1;

// `value` held to lo..hi; not-a-number gives lo, so nothing undefined reaches an int.
double Hold(double value, double lo, double hi) {
    // Comparisons with NaN are false, so the first test catches it; examples: Hold(5, 0, 3) gives
    // 3 and Hold(-1, 0, 3) gives 0.
    if (!(value > lo)) return lo;
    if (!(value < hi)) return hi;
    return value;
}

// Adds 0.5 and floors, so 99.5 gives 100 and -2.5 gives -2; holding to the int range first keeps
// the cast defined.
int RoundHalfUp(double value) {
    return static_cast<int>(std::floor(
        Hold(value + 0.5, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

// The frequency axis is mapped through log10, so both ends must be finite and positive, and equal
// ends would make ColumnOf divide by zero; a reversed pair is accepted.
bool FrequencyAxisUsable(float left, float right) {
    return std::isfinite(left) && std::isfinite(right) && left > 0.0f && right > 0.0f &&
           left != right;
}

// Gains may be negative; only equal ends are rejected, since RowOf divides by their difference.
bool GainAxisUsable(float top, float bottom) {
    return std::isfinite(top) && std::isfinite(bottom) && top != bottom;
}

const QString kMeasurementCaption = QStringLiteral("Load measurement");

}  // namespace

// The tip starts with a 10 ms delay; UpdateReadout replaces it on the first move.
CSpectrumCtl::CSpectrumCtl(QWidget* parent, int id) : QWidget(parent), m_id(id), m_tip(this) {
    m_tip.SetDelay(kCreateTipDelayMs);
    m_tip.SetActive(true);
    // The readout follows the pointer without a button held.
    setMouseTracking(true);
}

// Each axis is checked on its own, so SetPlotRange(0, -30, 20000, 10) keeps the default
// 12.6..25119 Hz but takes -30..10 dB; `top` becomes m_gmin, the gain at the bottom edge.
void CSpectrumCtl::SetPlotRange(float left, float top, float right, float bottom) {
    const bool frequencies = FrequencyAxisUsable(left, right);
    m_fmin = frequencies ? left : kDefaultMinFrequency;
    m_fmax = frequencies ? right : kDefaultMaxFrequency;
    const bool gains = GainAxisUsable(top, bottom);
    m_gmin = gains ? top : kDefaultMinGain;
    m_gmax = gains ? bottom : kDefaultMaxGain;
    update();
}

void CSpectrumCtl::SetChannelColor(int c, const QColor& color) {
    if (c < 0 || c >= kChannelCount) return;
    m_colors[static_cast<std::size_t>(c)] = color;
    update();
}

QColor CSpectrumCtl::ChannelColor(int c) const {
    if (c < 0 || c >= kChannelCount) return {};
    return m_colors[static_cast<std::size_t>(c)];
}

void CSpectrumCtl::SetSetup(const SetupRecord* setup) {
    // A drag belongs to the points of one setup.
    if (setup != m_setup) m_dragging = false;
    m_setup = setup;
    update();
}

void CSpectrumCtl::SetSelectionOverride(std::optional<std::uint8_t> mask) {
    m_selectionOverride = mask;
    update();
}

void CSpectrumCtl::SetChannelCount(int count) {
    // A count of 0 means no channel is selected, read or dragged.
    m_channelCount = std::clamp(count, 0, kChannelCount);
    update();
}

// Interpolates linearly in log10 from m_fmin at x = 0 to m_fmax at x = width: with width 300 and
// the default edges, x = 150 gives 10^2.750, about 563 Hz. A zero width gives m_fmin, and the hold
// keeps x outside the client area from extrapolating, for either axis direction.
float CSpectrumCtl::FrequencyAt(int x) const {
    const double left = 0.0;
    const double right = width();
    const double fraction = right > left ? (x - left) / (right - left) : 0.0;
    const double lo = std::log10(static_cast<double>(m_fmin));
    const double hi = std::log10(static_cast<double>(m_fmax));
    const double f = std::pow(10.0, lo + (hi - lo) * fraction);
    return static_cast<float>(
        Hold(f, std::min(m_fmin, m_fmax), static_cast<double>(std::max(m_fmin, m_fmax))));
}

// y = height gives m_gmin and y = 0 gives m_gmax; with height 360 and -27..9 dB, y = 90 gives
// fraction 0.75, so 0 dB. The result is held to the point gain range, not the plot's.
float CSpectrumCtl::GainAt(int y) const {
    const double top = 0.0;
    const double bottom = height();
    const double fraction = bottom > top ? (bottom - y) / (bottom - top) : 0.0;
    const double g = m_gmin + (static_cast<double>(m_gmax) - m_gmin) * fraction;
    return static_cast<float>(Hold(g, kMinPointGain, kMaxPointGain));
}

// Inverse of GainAt, with 0.5 added for rounding: height 360, -27..9 dB and 0 dB give 360 - 270 +
// 0.5 = 90.5, so row 90; a NaN gain gives row 0.
int CSpectrumCtl::RowOf(float gain) const {
    const int top = 0;
    const int bottom = height();
    const double row = bottom -
                       (static_cast<double>(gain) - m_gmin) * (bottom - top) /
                           (static_cast<double>(m_gmax) - m_gmin) +
                       0.5;
    // Held first, so the truncation only ever sees values of the client area.
    return static_cast<int>(Hold(row, top, bottom));
}

// A frequency of 0 or below gives an infinite or NaN logarithm, which the hold turns into column
// 0; with width 300 and the default edges, 563 Hz gives about 150.5, so column 150.
int CSpectrumCtl::ColumnOf(float freq) const {
    const int left = 0;
    const int right = width();
    const double lo = std::log10(static_cast<double>(m_fmin));
    const double hi = std::log10(static_cast<double>(m_fmax));
    const double column =
        (std::log10(static_cast<double>(freq)) - lo) * (right - left) / (hi - lo) + 0.5;
    return static_cast<int>(std::floor(Hold(column, left, right)));
}

void CSpectrumCtl::SetCurveMode(CurveMode mode) {
    m_mode = mode;
    update();
}

void CSpectrumCtl::SetShowPairSum(bool show) {
    m_showPairSum = show;
    update();
}

void CSpectrumCtl::SetLiveOverlay(std::shared_ptr<const LiveOverlay> overlay) {
    m_live = std::move(overlay);
    update();
}

// The measured-through data is kept only with a measurement; the name is cleared here, so
// LoadMeasurementFile must set it after this call.
void CSpectrumCtl::SetMeasurement(std::optional<Measurement> measurement,
                                  std::optional<MeasuredThrough> through) {
    m_measurement = std::move(measurement);
    m_measuredThrough = m_measurement ? std::move(through) : std::nullopt;
    m_measurementName.clear();
    update();
}

// Exact, pair sum and LIVE show the current state, and Clear measurement depends on whether one is
// loaded; the chosen command goes straight to RunMenuCommand.
void CSpectrumCtl::ShowContextMenu(QPoint screenPoint) {
    m_tip.Hide();
    std::vector<MenuItem> items = {
        {kMenuExact, QStringLiteral("Exact response"), true, true, m_mode == CurveMode::Exact},
        {kMenuPairSum, QStringLiteral("Show pair sum"), true, true, m_showPairSum},
        {kMenuLoadMeasurement, QStringLiteral("Load measurement..."), true},
        {kMenuClearMeasurement, QStringLiteral("Clear measurement"), m_measurement.has_value()},
        {kMenuMeasurementViews, QStringLiteral("Measurement views..."), true},
    };
    if (m_liveToggle) {
        items.push_back({kMenuLive, QStringLiteral("LIVE\tL"), true, true,
                         m_liveRunning && m_liveRunning()});
    }
    items.insert(items.end(), m_extraItems.begin(), m_extraItems.end());
    RunMenuCommand(m_dialogs.PopupMenu(items, screenPoint));
}

// Only the view settings are copied: not the setup, plot range, colours, selection override or
// live overlay. m_viewChanged is not called, so two controls mirroring each other do not call back
// and forth.
void CSpectrumCtl::CopyViewFrom(const CSpectrumCtl& other) {
    m_mode = other.m_mode;
    m_showPairSum = other.m_showPairSum;
    m_measurement = other.m_measurement;
    m_measuredThrough = other.m_measuredThrough;
    m_measurementName = other.m_measurementName;
    update();
}

// Commands that end with break reach m_viewChanged; LIVE, the measurement window and extra entries
// return before it. A value below kFirstExtraCommand that matches no case, or any value when
// m_extraRun is unset, does nothing.
void CSpectrumCtl::RunMenuCommand(int command) {
    switch (command) {
        case kMenuExact:
            SetCurveMode(m_mode == CurveMode::Exact ? CurveMode::Classic : CurveMode::Exact);
            break;
        case kMenuPairSum:
            SetShowPairSum(!m_showPairSum);
            break;
        case kMenuLoadMeasurement: {
            const auto path = m_dialogs.ChooseFile(
                false, kMeasurementCaption, QStringLiteral("Measurement text (*.txt *.frd *.csv)"),
                FileKind::Measurement);
            // The chosen path is decoded into a QString here and encoded back to a native path in
            // LoadMeasurementFile.
            if (path) LoadMeasurementFile(QFile::decodeName(path->string().c_str()));
            break;
        }
        case kMenuClearMeasurement:
            SetMeasurement(std::nullopt);
            break;
        case kMenuLive:
            // The live analysis feeds every curve; it is no view of this one.
            if (m_liveToggle) m_liveToggle();
            return;
        case kMenuMeasurementViews:
            OpenMeasurementViews();
            return;
        default:
            if (command >= kFirstExtraCommand && m_extraRun) m_extraRun(command);
            return;
    }
    // Whoever shows the same view (the enlarged window and its curve) follows the change.
    if (m_viewChanged) m_viewChanged();
}

// On failure the current measurement stays untouched. Whether the read or the parse fails, the
// error ends up in result.Error; on success read.text is present, so it can be dereferenced, and
// the name is set only after SetMeasurement has cleared it.
bool CSpectrumCtl::LoadMeasurementFile(const QString& path) {
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    const TextRead read = ReadTextFile(file, kMaxMeasurementFileBytes);
    MeasurementResult result =
        read.text ? ParseMeasurement(*read.text) : MeasurementResult{std::nullopt, read.error};
    if (!result.Data) {
        m_dialogs.Warn(QString::fromStdString(result.Error), kMeasurementCaption);
        return false;
    }
    SetMeasurement(std::move(result.Data), ReadMeasuredThrough(file, *read.text));
    m_measurementName = QFileInfo(path).fileName();
    return true;
}

// Works on a copy of the setup with channel c replaced by ChannelAsMeasured. The exact path is
// tried only when the last decode of the real setup held channel c, and it decodes the copy;
// otherwise the classic row is used. Without a setup or measured-through data the row is all 0 dB.
void CSpectrumCtl::MeasuredRow(int c, const float* freqs, std::size_t count, float* out) const {
    if (!m_setup || !m_measuredThrough || c < 0 || c >= kChannelCount) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    SetupRecord heard = *m_setup;
    ChannelRecord& channel = heard.Channels[static_cast<std::size_t>(c)];
    channel = ChannelAsMeasured(*m_measuredThrough, channel);
    if (m_mode == CurveMode::Exact && c < m_exact.Count) {
        const ExactSetup exact = DecodeExactSetup(heard, m_channelCount);
        if (c < exact.Count) {
            ExactResponseRow(exact.Channels[static_cast<std::size_t>(c)], freqs, count, out);
            return;
        }
    }
    ChannelResponseRow(channel, freqs, count, out);
}

MeasurementWindow* CSpectrumCtl::Views() const { return m_views; }

// Each call creates a new window owned by this control. Earlier ones stay open, and the QPointer
// m_views tracks only the latest, turning null once it is destroyed. A measurement without a file
// name is labelled "Measurement".
MeasurementWindow* CSpectrumCtl::OpenMeasurementViews() {
    m_views = new MeasurementWindow(m_dialogs, this);
    if (m_measurement) {
        const QString name =
            m_measurementName.isEmpty() ? QStringLiteral("Measurement") : m_measurementName;
        m_views->SetMeasurements(
            {ViewFromResponse(name.toStdString(), CurveFromMeasurement(*m_measurement))});
    }
    m_views->show();
    m_views->raise();
    return m_views;
}

// m_exact is reset first, so a failed decode leaves Count at 0 and Row draws the classic curves.
// The scratch image is created and zero-filled once, then reused.
bool CSpectrumCtl::DecodeExact() {
    m_exact = ExactSetup{};
    if (!m_setup) return false;
    if (!m_scratch) {
        m_scratch = std::make_unique<DeviceImage>();
        m_scratch->fill(0);
    }
    m_exact = DecodeExactSetup(*m_setup, m_channelCount, *m_scratch);
    return m_exact.Count > 0;
}

void CSpectrumCtl::Row(int c, const float* freqs, std::size_t count, float* out) const {
    if (!m_setup || c < 0 || c >= kChannelCount) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    if (m_mode == CurveMode::Exact && c < m_exact.Count) {
        ExactResponseRow(m_exact.Channels[static_cast<std::size_t>(c)], freqs, count, out);
        return;
    }
    // Classic mode, and channels 5 and 6, which the image has no place for.
    ChannelResponseRow(m_setup->Channels[static_cast<std::size_t>(c)], freqs, count, out);
}

// Decodes again on every call in exact mode, so the row follows the setup as it is now.
void CSpectrumCtl::ChannelRow(int c, const float* freqs, std::size_t count, float* out) {
    if (m_mode == CurveMode::Exact) DecodeExact();
    Row(c, freqs, count, out);
}

int CSpectrumCtl::FirstSelectedChannel() const {
    for (int c = 0; c < m_channelCount; ++c) {
        if (IsSelected(c)) return c;
    }
    return -1;
}

// Bit c of the mask decides: mask 0b00000101 selects channels 0 and 2. Without a setup nothing is
// selected.
bool CSpectrumCtl::IsSelected(int c) const {
    if (!m_setup) return false;
    const std::uint8_t mask = m_selectionOverride.value_or(m_setup->GroupEQFlag);
    return ((mask >> c) & 1u) != 0;
}

void CSpectrumCtl::UpdateReadout(QPoint pos) {
    if (!m_setup) {
        m_tip.SetActive(false);
        return;
    }
    const float f = FrequencyAt(pos.x());
    // The last selected channel decides whether the tip shows; the text is that of the last
    // one the pointer was near.
    bool near = false;
    if (m_mode == CurveMode::Exact) DecodeExact();
    for (int c = 0; c < m_channelCount; ++c) {
        if (!IsSelected(c)) continue;
        // m_lastResponse is overwritten for each selected channel, so it ends holding the last
        // one's value at the pointer.
        Row(c, &f, 1, &m_lastResponse);
        near = std::abs(RowOf(m_lastResponse) - pos.y()) <= kNearRows;
        if (near) {
            m_readoutText = QString::asprintf("%.2fdB , %dHz", static_cast<double>(m_lastResponse),
                                              RoundHalfUp(static_cast<double>(f)));
        }
    }
    // The 1000 ms delay applies near a curve and the 100 ms delay away from the curves.
    m_tip.SetDelay(near ? kNearTipDelayMs : kAwayTipDelayMs);
    m_tip.SetActive(near);
    // The text is pushed only when the pointer has moved, and m_readoutText keeps the last near
    // reading while the tip is inactive.
    if (pos != m_lastPointerPos) {
        m_tip.SetText(m_readoutText);
        m_lastPointerPos = pos;
    }
    m_tip.PointerMoved(pos);
}

bool CSpectrumCtl::StartDrag(QPoint pos) {
    // Needs a setup and editing switched on; with no hit, m_dragChannel and m_dragPoint keep their
    // old values.
    if (!m_setup || !m_editable) return false;
    bool hit = false;
    for (int c = 0; c < m_channelCount; ++c) {
        if (!IsSelected(c)) continue;
        const ChannelRecord& channel = m_setup->Channels[static_cast<std::size_t>(c)];
        // Bypassed points count: they are invisible, not out of reach. Within a channel the
        // first point hit wins; a later channel's hit replaces an earlier one.
        for (int j = 0; j < kCustomPointCount; ++j) {
            const EqPoint& point = channel.CustomEQ[static_cast<std::size_t>(j)];
            if (std::abs(pos.x() - ColumnOf(point.Freq)) <= kHitPixels &&
                std::abs(pos.y() - RowOf(point.Gain)) <= kHitPixels) {
                hit = true;
                m_dragChannel = c;
                m_dragPoint = j;
                // The proposal starts at the point's own place, unmoved, so a plain click reports
                // that place.
                m_proposal = {j, point.Freq, point.Gain, false};
                break;
            }
        }
    }
    m_dragging = hit;
    return hit;
}

// Example: a point at 1000 Hz, 0 dB dragged to 1010 Hz, 0.05 dB shifts by 0.0043 decades at under
// 0.1 dB, so only the gain changes and it returns true; at 1030 Hz the shift is 0.0128 decades and
// the frequency follows.
bool CSpectrumCtl::MovePoint(EqPoint& point, float freq, float gain) {
    bool changed = point.Gain != gain;
    point.Gain = gain;
    const double shift = std::abs(std::log10(static_cast<double>(point.Freq)) -
                                  std::log10(static_cast<double>(freq)));
    // A frequency that is not a number or not above 0 always moves.
    if (!(shift < kDeadZoneDecades) || std::abs(static_cast<double>(gain)) >= kDeadZoneGainDb) {
        changed = changed || point.Freq != freq;
        point.Freq = freq;
    }
    return changed;
}

// Each selected channel's point is moved on a copy, so the setup is untouched; the loop stops at
// the first channel where MovePoint reports a change. With no change anywhere, there is no message
// and no repaint.
void CSpectrumCtl::DragTo(QPoint pos) {
    if (!m_setup || !m_editable) return;
    const float gain = GainAt(pos.y());
    // The plot reaches a little beyond the custom point range; the point stays inside it.
    const float freq = std::clamp(FrequencyAt(pos.x()), kMinPointFreq, kMaxPointFreq);
    bool changes = false;
    for (int c = 0; c < m_channelCount && !changes; ++c) {
        if (!IsSelected(c)) continue;
        EqPoint point = m_setup->Channels[static_cast<std::size_t>(c)]
                            .CustomEQ[static_cast<std::size_t>(m_dragPoint)];
        changes = MovePoint(point, freq, gain);
    }
    if (!changes) return;
    m_proposal = {m_dragPoint, freq, gain, true};
    ControlMessage message;
    message.message = UM_CURVE_POINT_MOVED;
    message.id = m_id;
    message.wParam = m_dragChannel;
    message.lParam = m_dragPoint;
    NotifyHost(this, message);
    update();
}

// DragTo sets m_proposal.moved, so only a press without any reported move sends the message here.
void CSpectrumCtl::EndDrag() {
    m_dragging = false;
    // Every move was reported as it came; a press that moved nothing still reports its point.
    if (m_proposal.moved) return;
    ControlMessage message;
    message.message = UM_CURVE_POINT_MOVED;
    message.id = m_id;
    message.wParam = m_dragChannel;
    message.lParam = m_dragPoint;
    NotifyHost(this, message);
}

void CSpectrumCtl::mousePressEvent(QMouseEvent* event) {
    m_tip.Hide();
    // Taken even when nothing is hit, so that the moves of this press stay with the control.
    event->accept();
    // A second left press during a drag does not start another one.
    if (event->button() == Qt::LeftButton && !m_dragging) {
        StartDrag(event->position().toPoint());
    }
}

void CSpectrumCtl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The readout follows every move, whether a drag is running or not.
    UpdateReadout(pos);
    if (!m_dragging) return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere: the move is over where it was let go.
        EndDrag();
        return;
    }
    DragTo(pos);
}

void CSpectrumCtl::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Releases of other buttons leave a drag running.
    if (event->button() == Qt::LeftButton && m_dragging) EndDrag();
}

void CSpectrumCtl::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    ShowContextMenu(event->globalPos());
}

void CSpectrumCtl::leaveEvent(QEvent* event) {
    m_tip.Hide();
    QWidget::leaveEvent(event);
}

void CSpectrumCtl::hideEvent(QHideEvent* event) {
    m_tip.Hide();
    // Hidden mid-drag (a page switch), the release never comes; the point stays where it was
    // pulled and the host hears of it.
    if (m_dragging) EndDrag();
    QWidget::hideEvent(event);
}

}  // namespace vantrel
