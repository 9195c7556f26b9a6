#pragma once

#include <QColor>
#include <QPen>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/response/ExactResponse.h"
#include "core/response/Measurement.h"
#include "core/tune/TuneFolder.h"
#include "core/model/DeviceImage.h"
#include "core/model/ParameterModel.h"
#include "ui/curves/CurveTip.h"
#include "ui/curves/LiveOverlay.h"
#include "ui/dialogs/Dialogs.h"

namespace vantrel {

class MeasurementWindow;

// Which response the curves show: the analog display model of the parameters (ChannelResponse)
// or the 48 kHz filters the amplifier runs, decoded from the image the setup gives (ExactResponse).
enum class CurveMode : std::uint8_t { Classic, Exact };

// The response curve control: the magnitude response of each channel of one setup over the
// skin's plot (which carries the grid), frequency on a logarithmic axis. Channels in the setup's
// GroupEQFlag are drawn thin in full colour over the others, dimmed and thick; their custom EQ
// points get square markers and, when editing is on, can be dragged. The control never changes
// the setup: a drag proposes where the point goes (Proposal) and reports UM_CURVE_POINT_MOVED
// (wParam: channel of the held point, lParam: point index 0..3) at every move, or at the release
// when nothing moved; the EQ editor applies the proposal to the channels it edits.
//
// A right-click menu switches between the classic and the exact curves, adds the summed response
// of the selected channel's pair (dashed white; from the exact responses, as only they carry the
// phase), loads or clears a measurement and opens the measurement window on it. A measurement is drawn in grey, shifted so that its
// mean level within 200 Hz .. 2 kHz sits at 0 dB, together with the predicted result: the
// measurement plus the first selected channel's response (as the mode draws it), in orange.
// Channels 5 and 6 have no place in the amplifier's image; the exact mode draws them the classic
// way.
class CSpectrumCtl : public QWidget {
public:
    // Commands of the right-click menu.
    enum MenuCommand : int {
        kMenuExact = 1,
        kMenuPairSum,
        kMenuLoadMeasurement,
        kMenuClearMeasurement,
        kMenuLive,
        kMenuMeasurementViews,
    };
    static inline const QColor kMeasurementColor{160, 160, 160};
    static inline const QColor kPredictionColor{255, 160, 0};
    static inline const QColor kPairSumColor{255, 255, 255};
    static inline const QColor kLiveColor{80, 220, 255};
    static inline const QColor kTargetColor{90, 200, 90};

    // Where a dragged point may go: the custom point range, which lies inside the plot edges.
    static constexpr float kMinPointFreq = static_cast<float>(param::PointFreq.Low);
    static constexpr float kMaxPointFreq = static_cast<float>(param::PointFreq.High);
    static constexpr float kMinPointGain = static_cast<float>(param::PointGain.Low);
    static constexpr float kMaxPointGain = static_cast<float>(param::PointGain.High);
    // The readout's tooltip delays, in ms: at creation, near a curve, away from the curves.
    static constexpr int kCreateTipDelayMs = 10;
    static constexpr int kNearTipDelayMs = 1000;
    static constexpr int kAwayTipDelayMs = 100;
    static constexpr int kNearRows = 4;   // how far from a curve the pointer still reads it
    static constexpr int kHitPixels = 5;  // how far from a point marker a press still holds it

    CSpectrumCtl(QWidget* parent, int id);

    int Id() const { return m_id; }

    // Plot edges as the skin names them: "ValLeft" is the frequency at the left edge, "ValRigth"
    // the one at the right edge, "ValTop" the gain drawn at the bottom edge and "ValBottom" the
    // gain drawn at the top edge. An axis that cannot be drawn (a frequency of 0 or below, equal
    // edges, a value that is not a number) keeps the default edges 12.6..25119 Hz or -27..9 dB.
    void SetPlotRange(float left, float top, float right, float bottom);
    float MinFrequency() const { return m_fmin; }
    float MaxFrequency() const { return m_fmax; }
    float MinGain() const { return m_gmin; }
    float MaxGain() const { return m_gmax; }

    // Colour of channel c (0..5); other indices are ignored.
    void SetChannelColor(int c, const QColor& color);
    QColor ChannelColor(int c) const;

    void SetEditable(bool editable) { m_editable = editable; }
    bool IsEditable() const { return m_editable; }

    // The setup whose channels are drawn; not owned, none at creation. A different setup ends a
    // drag in progress.
    void SetSetup(const SetupRecord* setup);
    const SetupRecord* Setup() const { return m_setup; }
    // Channels drawn as selected instead of the setup's GroupEQFlag (a view of its own, as the
    // spectrum window's channel labels choose); nothing goes back to the flag.
    void SetSelectionOverride(std::optional<std::uint8_t> mask);
    std::optional<std::uint8_t> SelectionOverride() const { return m_selectionOverride; }

    // Where the dragged point should go. `moved` is false until the pointer has moved it.
    struct PointProposal {
        int point = 0;
        float freq = 0.0f;
        float gain = 0.0f;
        bool moved = false;
    };
    const PointProposal& Proposal() const { return m_proposal; }
    // Moves `point` as a drag to `freq` and `gain` does: the gain always, the frequency unless the
    // gain stays near 0 dB and the pointer near the point's frequency (so a small vertical drag
    // does not shift it). True when something changed.
    static bool MovePoint(EqPoint& point, float freq, float gain);

    // Channels considered, held to 0..6.
    void SetChannelCount(int count);
    int ChannelCount() const { return m_channelCount; }

    // The mappings between the client area and the plot. FrequencyAt is held to the plot's
    // frequencies, GainAt to the custom point gains (-24..+6 dB), RowOf and ColumnOf to the
    // client area (right and bottom edge included).
    float FrequencyAt(int x) const;
    float GainAt(int y) const;
    int RowOf(float gain) const;
    int ColumnOf(float freq) const;

    // The hover readout: its text ("%.2fdB , %dHz") and its tooltip.
    QString ReadoutText() const { return m_readoutText; }
    float LastResponse() const { return m_lastResponse; }
    CurveTip& Readout() { return m_tip; }
    const CurveTip& Readout() const { return m_tip; }

    void SetCurveMode(CurveMode mode);
    CurveMode Mode() const { return m_mode; }
    void SetShowPairSum(bool show);
    bool ShowsPairSum() const { return m_showPairSum; }
    // `through`: what the measurement was taken through when this tool measured it, so that the
    // predicted result does not count the channel's filters twice.
    void SetMeasurement(std::optional<Measurement> measurement,
                        std::optional<MeasuredThrough> through = std::nullopt);
    const std::optional<Measurement>& CurrentMeasurement() const { return m_measurement; }
    const std::optional<MeasuredThrough>& CurrentMeasuredThrough() const {
        return m_measuredThrough;
    }
    // Answers to the menu and the dialogs instead of the real ones (tests).
    void SetHooks(DialogHooks hooks) { m_hooks = std::move(hooks); }
    // Where the measurement dialog starts and what it remembers (not owned; may be null).
    void SetFileFolders(const FileFolders* folders) { m_dialogs.SetFolders(folders); }
    // Entries the owner adds at the end of the right-click menu (commands from
    // kFirstExtraCommand on) and what runs when one is chosen.
    static constexpr int kFirstExtraCommand = 100;
    void SetExtraMenu(std::vector<MenuItem> items, std::function<void(int command)> run) {
        m_extraItems = std::move(items);
        m_extraRun = std::move(run);
    }

    // The live analysis drawn over the channels; null: none.
    void SetLiveOverlay(std::shared_ptr<const LiveOverlay> overlay);
    const std::shared_ptr<const LiveOverlay>& Live() const { return m_live; }
    // The menu's LIVE entry: what it runs, and whether it shows checked.
    void SetLiveEntry(std::function<void()> toggle, std::function<bool()> running) {
        m_liveToggle = std::move(toggle);
        m_liveRunning = std::move(running);
    }

    // Takes over `other`'s view: the mode, the pair sum and the measurement.
    void CopyViewFrom(const CSpectrumCtl& other);
    // Runs after the menu changed the view (not after the setters).
    void SetViewChanged(std::function<void()> changed) { m_viewChanged = std::move(changed); }
    // Where the last paint put the legend; empty when only the channels were drawn.
    QRect LegendRect() const { return m_legendRect; }

    // The right-click menu at `screenPoint`, and what its commands do.
    void ShowContextMenu(QPoint screenPoint);
    void RunMenuCommand(int command);
    // Reads a measurement file; false, and a warning with the reader's message, when it fails.
    bool LoadMeasurementFile(const QString& path);
    // The measurement window over the loaded measurement (empty when none is loaded), a window of
    // its own that closes with this control; the one last opened while it is open.
    MeasurementWindow* OpenMeasurementViews();
    MeasurementWindow* Views() const;

    // The response of channel c at the frequencies given, as the mode draws it: dB per point.
    void ChannelRow(int c, const float* freqs, std::size_t count, float* out);
    // The channel whose pair sum and predicted result are drawn: the first selected one, or -1.
    int FirstSelectedChannel() const;

    bool IsDragging() const { return m_dragging; }
    int DragChannel() const { return m_dragChannel; }
    int DragPoint() const { return m_dragPoint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool IsSelected(int c) const;
    void UpdateReadout(QPoint pos);
    bool StartDrag(QPoint pos);
    void DragTo(QPoint pos);
    void EndDrag();
    // Decodes the setup's image channels for the exact mode; true when there are any.
    bool DecodeExact();
    // ChannelRow from the exact responses as last decoded.
    void Row(int c, const float* freqs, std::size_t count, float* out) const;
    // Channel c as the loaded measurement heard it, as the mode draws it.
    void MeasuredRow(int c, const float* freqs, std::size_t count, float* out) const;
    void DrawOverlays(QPainter& painter, std::size_t columns);
    // One line per curve drawn besides the channels: its pen and its name.
    struct LegendEntry {
        QPen pen;
        QString name;
    };
    void DrawLegend(QPainter& painter, const std::vector<LegendEntry>& entries);
    // The live curve with its coherence (or the microphone's bands), target and prediction.
    void DrawLive(QPainter& painter, std::size_t columns, std::vector<LegendEntry>& legend);

    int m_id;
    float m_fmin = 12.6f;
    float m_fmax = 25119.0f;
    float m_gmin = -27.0f;
    float m_gmax = 9.0f;
    std::array<QColor, kChannelCount> m_colors{};
    bool m_editable = false;
    const SetupRecord* m_setup = nullptr;
    std::optional<std::uint8_t> m_selectionOverride;
    PointProposal m_proposal;
    int m_channelCount = kChannelCount;

    float m_lastResponse = 0.0f;
    QString m_readoutText;
    QPoint m_lastPointerPos{0, 0};
    CurveTip m_tip;

    bool m_dragging = false;
    int m_dragPoint = 0;
    int m_dragChannel = 0;

    // Reused by every paint: the frequency of each column and one channel's response there.
    std::vector<float> m_columnFreqs;
    std::vector<float> m_columnResponse;

    CurveMode m_mode = CurveMode::Classic;
    bool m_showPairSum = false;
    std::optional<Measurement> m_measurement;
    std::optional<MeasuredThrough> m_measuredThrough;
    QString m_measurementName;  // its file's name, for the measurement window
    QPointer<MeasurementWindow> m_views;
    std::vector<MenuItem> m_extraItems;
    std::function<void(int)> m_extraRun;
    std::function<void()> m_viewChanged;
    std::shared_ptr<const LiveOverlay> m_live;
    std::function<void()> m_liveToggle;
    std::function<bool()> m_liveRunning;
    QRect m_legendRect;
    DialogHooks m_hooks;
    Dialogs m_dialogs{this, m_hooks};
    // The exact responses of the last paint or readout, from a scratch image of our own.
    std::unique_ptr<DeviceImage> m_scratch;
    ExactSetup m_exact;
};

}  // namespace vantrel
