#pragma once

// Measuring from the window with the amplifier in the loop: for each channel the amplifier plays
// that output alone (every other output muted through the normal live path, the channel's EQ
// active or bypassed), the sweep plays and is recorded on a thread of its own, and afterwards
// every word changed is put back, on success, failure, cancel and a lost link alike. None of it
// touches the model, so nothing becomes an undo step or an unsaved change.

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/measure/MeasurementRun.h"
#include "core/model/SoloImage.h"
#include "core/response/ExactResponse.h"

namespace vantrel {

class EditSink;

// One pass of measurements: each channel once, at one microphone position.
struct TuneMeasureJob {
    std::vector<int> channels;  // 0-based image channels, in the order measured
    int position = 0;           // 0-based, for the caller's bookkeeping
    int setup = 0;              // the setup the amplifier plays
    int imageChannels = 4;      // outputs the amplifier runs from its memory
    bool bypassEq = false;
    MeasureSettings settings;
    ChannelMap map;
};

struct TuneMeasureOutcome {
    enum class End { Done, Failed, Cancelled, LinkLost };
    End end = End::Done;
    // The amplifier holds every word as before. False only when the link was down when the words
    // were to go back: they go as soon as it is up again (RestoreOwed).
    bool restored = true;
    QString message;  // why it ended early, for the user
};

class TuneMeasureRunner : public QObject {
public:
    using AudioFactory = std::function<std::unique_ptr<AudioIo>()>;

    // `sink` is the window's live path; `audio` makes the backend a pass plays through (called on
    // the window thread when a pass starts, used on the audio thread). Both outlive this.
    TuneMeasureRunner(EditSink& sink, AudioFactory audio, QObject* parent = nullptr);
    // Stops a sweep under way; whoever holds the runner lets a pass end (Cancel, then `finished`)
    // before it goes, so that the amplifier is put back.
    ~TuneMeasureRunner() override;

    // The backend the passes from now on play through.
    void SetAudio(AudioFactory audio) { m_audioFactory = std::move(audio); }

    // Starts a pass; false when one is under way, the job is empty or a channel is out of range.
    bool Start(const TuneMeasureJob& job);
    // Stops the sweep at once; the amplifier is put back before `finished` is called.
    void Cancel();
    bool Running() const { return m_phase != Phase::Idle; }
    // Words still to be put back once the link is up again.
    bool RestoreOwed() const { return !m_backup.Empty(); }

    // Called on the window thread.
    std::function<void(int done, int total, const QString& what)> progress;
    std::function<void(int channel, int position, const MeasureResult& result)> measured;
    std::function<void(const std::vector<float>& peaks)> meter;
    std::function<void(const TuneMeasureOutcome& outcome)> finished;
    // Words owed after a lost link reached the amplifier later (or, false, did not settle).
    std::function<void(bool restored)> restoredLater;

    // How long the amplifier may take to play what was sent, before the pass fails.
    std::chrono::milliseconds settleLimit{15000};

    // For the report of a pass: its wall time and the time the measurements themselves took.
    struct Timing {
        double wallSeconds = 0.0;
        double measureSeconds = 0.0;
    };
    const Timing& LastTiming() const { return m_timing; }

private:
    enum class Phase { Idle, Settling, Sweeping, Restoring };

    void Tick();
    void EnterPhase(Phase phase,
                    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now());
    // Sends the words that make the amplifier play the job's channel `index` alone.
    void SendSolo(std::size_t index);
    // Makes the amplifier play the next channel alone; `sentAt`: its words went out already then
    // (with the last recording).
    void SoloNext(std::optional<std::chrono::steady_clock::time_point> sentAt = {});
    void StartSweep();
    // The sweep's recording is complete: what follows it is sent while it is analysed.
    void OnRecorded();
    // The time recorded after this sweep: the job's, or less once an earlier sweep has shown
    // when the sound arrives.
    double TailMs() const;
    void OnSweepDone(MeasureResult result, double seconds);
    // `sentAt`: the words went out already then (with the last recording).
    void BeginRestore(TuneMeasureOutcome outcome,
                      std::optional<std::chrono::steady_clock::time_point> sentAt = {});
    bool SendRestore();
    void Finish();
    void JoinThread();

    EditSink& m_sink;
    AudioFactory m_audioFactory;
    std::unique_ptr<AudioIo> m_audio;
    QTimer m_timer;
    TuneMeasureJob m_job;
    std::size_t m_next = 0;
    Phase m_phase = Phase::Idle;
    ImageBackup m_backup;
    std::optional<ExactChannel> m_played;  // the channel sweeping, as the amplifier filters it
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_phaseStart{};
    // When the words for what follows the sweep under way went out, if they did.
    std::optional<std::chrono::steady_clock::time_point> m_aheadSent;
    std::chrono::steady_clock::time_point m_passStart{};
    TuneMeasureOutcome m_outcome;
    bool m_lateRestore = false;  // restoring words owed from an earlier pass
    Timing m_timing;
    // The noise of the position under way, captured with its first channel and kept for the SNR
    // of the others.
    AudioBuffer m_noise;
    // When the last good sweep's sound arrived in its recording (latency and distance), the
    // longest decay after it seen, and the tail the sweep under way records.
    std::optional<double> m_arrivalMs;
    bool m_arrivalThisPass = false;  // seen on the backend of the pass under way
    std::optional<double> m_decayMs;
    double m_tailMs = 0.0;
};

}  // namespace vantrel
