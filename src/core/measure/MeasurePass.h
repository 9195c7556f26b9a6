#pragma once

// One pass of measurements with the amplifier in the loop, for the window and the command line
// alike: for each channel the amplifier plays that output alone (every other output muted, the
// channel's EQ active or bypassed), the sweep plays and is recorded on a thread of its own, and
// afterwards every word changed is put back, on success, failure, cancel and a lost link alike.
// The amplifier is reached through PassAmplifier; the pass is moved on by Poll(), called often
// from one thread, which is also the thread every callback is called on.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/measure/MeasurementRun.h"
#include "core/model/SoloImage.h"
#include "core/platform/Clock.h"
#include "core/response/ExactResponse.h"

namespace vantrel {

// The amplifier end of a pass.
class PassAmplifier {
public:
    virtual ~PassAmplifier() = default;
    // The link is up: what is sent reaches the amplifier.
    virtual bool Online() = 0;
    // Runs `change` on the image the amplifier plays and sends every range it returns, at once.
    virtual void Send(const std::function<std::vector<ImageRange>(DeviceImage&)>& change) = 0;
    // Everything sent has been taken by the amplifier.
    virtual bool Settled() = 0;
};

struct MeasurePassJob {
    std::vector<int> Channels;  // 0-based image channels, in the order measured
    int Position = 0;           // 0-based, for the caller's bookkeeping
    int Setup = 0;              // the setup the amplifier plays
    int ImageChannels = 4;      // outputs the amplifier runs from its memory
    bool BypassEq = false;
    MeasureSettings Settings;
    ChannelMap Map;
    // The sound server: one connection and its streams kept for the whole pass (fewer stream
    // starts; the noise captured once, with the first channel), or a new one for each channel,
    // each capturing the noise again (a subwoofer's start then wanders less from one run to the
    // next).
    enum class Connection { PerPass, PerChannel };
    Connection Server = Connection::PerPass;
    // After the first sweep, record only as much tail as the arrival and the decay seen need
    // (a sweep whose sound comes later is measured again with the whole tail); else always the
    // whole Settings.TailMs.
    bool ShortenTail = true;
};

struct MeasurePassOutcome {
    enum class End { Done, Failed, Cancelled, LinkLost };
    End Result = End::Done;
    // The amplifier took every word back. False when the link was down or the words were not
    // taken in time: they are owed (RestoreOwed) and go as soon as the link is up.
    bool Restored = true;
    std::string Message;  // why it ended early, for the user
};

class MeasurePass {
public:
    using AudioFactory = std::function<std::unique_ptr<AudioIo>()>;

    // Both outlive the pass; `audio` makes the backend (called on the polling thread, used on the
    // audio thread).
    MeasurePass(PassAmplifier& amplifier, AudioFactory audio, Clock& clock = SystemClock());
    // Stops a sweep under way. Whoever holds the pass lets it end (Cancel, then Poll until
    // `finished`) before it goes, so that the amplifier is put back.
    ~MeasurePass();
    MeasurePass(const MeasurePass&) = delete;
    MeasurePass& operator=(const MeasurePass&) = delete;

    void SetAudio(AudioFactory audio) { m_audioFactory = std::move(audio); }

    // Starts a pass; false when one is under way, words are owed, the job is empty or a channel is
    // out of range, or there is no audio backend (`finished` then says so).
    bool Start(const MeasurePassJob& job);
    // Stops the sweep at once; the amplifier is put back before `finished` is called.
    void Cancel();
    // Moves the pass on; calls the callbacks.
    void Poll();
    // Milliseconds until the next Poll is worth making; 0 when there is nothing to do.
    int PollIntervalMs() const;
    bool Running() const { return m_phase != Phase::Idle; }
    bool RestoreOwed() const { return !m_backup.Empty(); }

    std::function<void(int done, int total, const std::string& what)> progress;
    std::function<void(int channel, int position, const MeasureResult& result)> measured;
    std::function<void(const std::vector<float>& peaks)> meter;
    std::function<void(const MeasurePassOutcome& outcome)> finished;
    // Words owed after a lost link reached the amplifier later (or, false, did not settle).
    std::function<void(bool restored)> restoredLater;

    // How long the amplifier may take to play what was sent, before the pass fails.
    std::int64_t settleLimitMs = 15000;

    struct Timing {
        double wallSeconds = 0.0;
        double measureSeconds = 0.0;
    };
    const Timing& LastTiming() const { return m_timing; }

private:
    enum class Phase { Idle, Settling, Sweeping, Restoring };

    void EnterPhase(Phase phase, std::optional<std::int64_t> since = std::nullopt);
    void SendSolo(std::size_t index);
    // `sentAt`: the words went out already then (with the last recording).
    void SoloNext(std::optional<std::int64_t> sentAt = std::nullopt);
    void StartSweep();
    void OnRecorded();
    double TailMs() const;
    void OnSweepDone(MeasureResult result, double seconds);
    void BeginRestore(MeasurePassOutcome outcome, std::optional<std::int64_t> sentAt = std::nullopt);
    bool SendRestore();
    void Finish();
    void JoinThread();
    void Progress(const std::string& what);

    PassAmplifier& m_amplifier;
    AudioFactory m_audioFactory;
    Clock& m_clock;
    std::unique_ptr<AudioIo> m_audio;
    MeasurePassJob m_job;
    std::size_t m_next = 0;
    Phase m_phase = Phase::Idle;
    ImageBackup m_backup;
    std::optional<ExactChannel> m_played;  // the channel sweeping, as the amplifier filters it
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
    std::int64_t m_phaseStart = 0;
    std::optional<std::int64_t> m_aheadSent;
    std::int64_t m_passStart = 0;
    MeasurePassOutcome m_outcome;
    bool m_lateRestore = false;
    Timing m_timing;
    AudioBuffer m_noise;
    std::optional<double> m_arrivalMs;
    bool m_arrivalThisPass = false;
    bool m_audioUsed = false;  // a sweep has played through m_audio
    std::optional<double> m_decayMs;
    double m_tailMs = 0.0;

    // What the audio thread hands over to Poll.
    std::atomic<bool> m_recorded{false};
    bool m_sweepRecorded = false;  // the sweep under way has all it needs of the amplifier
    std::mutex m_handoverMutex;
    std::optional<std::pair<MeasureResult, double>> m_done;
    std::optional<std::vector<float>> m_peaks;
};

}  // namespace vantrel
