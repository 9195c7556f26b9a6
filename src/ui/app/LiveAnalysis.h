#pragma once

// Live mode of the response curves: noise plays through the sound card into the amplifier, the
// core's live analysis measures the microphone against the loopback, and each update is drawn
// over the channels of the main page's, the EQ page's and the spectrum window's curves. The
// amplifier plays the whole system as tuned, or one channel alone: the others are muted through
// the normal live path, edits keep reaching the amplifier meanwhile (the muted words stay muted,
// the tune's new words are kept for later), and every word goes back on Stop, Escape, a dropped
// link (once it is up again) and closing the window. None of it is an undo step or an unsaved
// change. The average restarts once an edit has reached the amplifier, so the curve shows the
// edit rather than a blend.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/autoeq/Figures.h"
#include "core/live/LiveRun.h"
#include "core/model/SoloImage.h"
#include "core/response/ExactResponse.h"
#include "ui/app/EditorContext.h"
#include "ui/curves/LiveOverlay.h"

class QWidget;

namespace vantrel {

class CSpectrumCtl;
class LiveAnalysisPanel;

// What the user chose for the live analysis.
struct LiveChoices {
    int channel = -1;  // 0-based image channel played alone; -1 the whole system
    LiveAveraging averaging = LiveAveraging::Fast;
    int smoothing = 6;  // 1/N octave, 0 none
    NoiseKind noise = NoiseKind::PeriodicPink;
    // The microphone alone, in bands (no loopback wire); otherwise the transfer function.
    bool bands = false;
    double coherenceThreshold = 0.8;
    std::string sink;  // empty: the server's default
    std::string source;
    bool operator==(const LiveChoices&) const = default;
};

class LiveAnalysis : public QObject, public AmplifierBorrower {
public:
    using AudioFactory = std::function<std::unique_ptr<AudioIo>(const LiveChoices&)>;

    // Where the curve's figures are taken and what they aim at: the automatic EQ's defaults (for
    // one channel alone, within its passband).
    static constexpr double kMatchLowHz = 100.0;
    static constexpr double kMatchHighHz = 10000.0;

    // `curves` (null ones skipped) show the analysis; everything outlives this.
    LiveAnalysis(QWidget& window, EditorContext& ctx, std::vector<CSpectrumCtl*> curves);
    ~LiveAnalysis() override;

    // Starts with the choices made; false, with the reason in the prompt, when it cannot.
    bool Start();
    // Stops the noise; the amplifier gets its words back (as soon as the link is up, if down).
    void Stop();
    // The LIVE entry of the curves' menu and its key.
    void Toggle();
    bool Running() const { return m_run != nullptr; }
    // Stops and waits (the window painting) until the amplifier holds its words again, at most
    // `ms`; true when it does. Closing the window calls it before the worker goes.
    bool StopAndWait(int ms);

    const LiveChoices& Choices() const { return m_choices; }
    // New choices; while running, what they change takes effect at once (a different channel,
    // noise, view or device starts the analysis anew).
    void SetChoices(const LiveChoices& choices);
    // Restarts the average now.
    void ResetAverage();

    // The amplifier plays something other than the tune, or is owed words: a reconnect then keeps
    // the window's tune and sends it.
    bool AmplifierBorrowed() const { return !m_backup.Empty() || m_solo != Solo::Off; }
    bool RestoreOwed() const { return m_solo == Solo::Owed; }

    // The delay finder's last arrival of `channel` (0-based), while it was played alone; nothing
    // when none was found this session.
    std::optional<double> ArrivalMs(int channel) const;
    // Sets `channel`'s delay so that it arrives with `reference`, both found by the delay finder,
    // as one undoable edit sent like any edit; false, with the reason in the prompt, when it
    // cannot (not both found, or `channel` arrives later than `reference`: delay that one).
    bool AlignDelay(int channel, int reference);

    // What the curves draw now; null while nothing has been measured.
    const std::shared_ptr<const LiveOverlay>& Overlay() const { return m_overlay; }
    // "CH 1 FL Tweeter"... for the channels that can play alone.
    std::vector<QString> ChannelNames() const;
    // The sound card's devices, as last listed.
    const std::vector<AudioDevice>& Devices() const { return m_devices; }
    // The residual figures over the match range, while the transfer function is shown.
    const std::optional<FitFigures>& Figures() const { return m_figures; }
    LiveAnalysisPanel* Panel() const { return m_panel; }

    // The audio backend for the choices; PulseAudio unless a test gives another.
    AudioFactory audio;
    // The devices the panel offers; PulseAudio's unless a test gives others.
    std::function<std::vector<AudioDevice>()> devices;
    // Someone else has the amplifier play something other than the tune (a measurement, or its
    // words still owed): no channel is played alone meanwhile.
    std::function<bool()> amplifierBusy;

    // AmplifierBorrower.
    void AfterUpdate(DeviceImage& image, const ImagePosts& posts) override;
    void BeforeWholeChange(WholeChange change) override;
    void PutBackLent(DeviceImage& image) const override { m_backup.PutBack(image); }

private:
    // Who plays: nobody alone; words on their way; one channel alone; put back for a change of
    // whole setups (played alone again once it has settled); words on their way back; words owed
    // to an amplifier that is not there.
    enum class Solo { Off, Settling, Playing, Suspended, Restoring, Owed };

    // No unprotected tweeter plays, or the user said it may.
    bool TweetersAllowed() const;
    bool StartRun();
    void StopRun();
    void Tick();
    // Sends the words that make the amplifier play m_soloChannel alone in the current setup.
    void SendSolo();
    // Sends every word kept back (ours; the tune's newest).
    void SendPutBack();
    void EndBorrowing();
    void ShowCurve(const std::shared_ptr<const LiveCurve>& curve);
    void Publish(std::shared_ptr<const LiveOverlay> overlay);
    // The channel's response as the curves draw it, at `hz`.
    std::vector<double> ChannelDb(int channel, const std::vector<double>& hz) const;
    double DelayOf(int channel) const;

    QWidget& m_window;
    EditorContext& m_ctx;
    std::vector<QPointer<CSpectrumCtl>> m_curves;  // the spectrum window's goes before this
    LiveAnalysisPanel* m_panel = nullptr;
    QTimer m_timer;
    LiveChoices m_choices;
    bool m_restarting = false;  // new choices start the analysis anew
    std::vector<AudioDevice> m_devices;
    bool m_devicesListed = false;
    std::unique_ptr<AudioIo> m_audio;
    std::unique_ptr<LiveRun> m_run;
    // The amplifier's side.
    Solo m_solo = Solo::Off;
    int m_soloSetup = 0;
    int m_soloChannel = -1;
    ImageBackup m_backup;
    bool m_sending = false;  // our own words go out: not an edit
    bool m_editPending = false;
    std::optional<ExactChannel> m_played;  // the channel alone, as the amplifier filters it
    bool m_playedChanged = false;
    // What is drawn.
    std::uint64_t m_shownUpdates = 0;
    std::optional<double> m_offsetDb;  // fixed once per choice of what plays
    // The channel's curve as it played for the average drawn, and for the one restarted since.
    std::vector<double> m_playedRow;
    std::vector<double> m_nextPlayedRow;
    std::uint64_t m_lastAveraged = 0;
    std::shared_ptr<const LiveOverlay> m_overlay;
    std::optional<FitFigures> m_figures;
    // The delay finder's arrivals, with the delay each channel had then.
    struct Arrival {
        double ms = 0.0;
        double delayMs = 0.0;
    };
    std::array<std::optional<Arrival>, kImageChannelCount> m_arrivals{};
};

}  // namespace vantrel
