#include "core/measure/MeasurePass.h"

#include <algorithm>
#include <utility>

#include "core/measure/Decay.h"

namespace vantrel {

namespace {

constexpr int kSweepPollMs = 10;
// While the amplifier takes words: each poll until it has them is time the pass waits.
constexpr int kSettlePollMs = 2;
// While words are owed to an amplifier that is not there, how often to look for it.
constexpr int kOwedPollMs = 250;
// What a sweep's tail holds beyond the arrival seen before: the room's decay as the impulses
// showed it (this long while none has been read, at least the floor), and room for the latency to
// grow: from one stream to the next on a busy machine, or, on the streams kept open for a pass,
// by the server's jitter alone.
constexpr double kUnknownDecayMs = 150.0;
constexpr double kDecayFloorMs = 50.0;
constexpr double kNewStreamMarginMs = 60.0;
constexpr double kKeptStreamMarginMs = 30.0;

// When the sound arrived in the recording: the later of the loopback and the microphone.
std::optional<double> ArrivalInRecordingMs(const MeasureResult& result) {
    if (!result.Ok || !result.ReferenceSample || !result.ArrivalSample || result.SampleRate <= 0) {
        return std::nullopt;
    }
    return std::max(*result.ReferenceSample, *result.ArrivalSample) * 1000.0 / result.SampleRate;
}

// `ranges`, each once.
std::vector<ImageRange> Unique(const std::vector<ImageRange>& ranges) {
    std::vector<ImageRange> unique;
    for (const ImageRange& r : ranges) {
        if (std::find(unique.begin(), unique.end(), r) == unique.end()) unique.push_back(r);
    }
    return unique;
}

std::string ChannelText(int channel) { return "CH " + std::to_string(channel + 1); }

}  // namespace

MeasurePass::MeasurePass(PassAmplifier& amplifier, AudioFactory audio, Clock& clock)
    : m_amplifier(amplifier), m_audioFactory(std::move(audio)), m_clock(clock) {}

// The amplifier is not touched here: the window's pass goes with the window, after its link.
MeasurePass::~MeasurePass() {
    m_cancel = true;
    JoinThread();
}

bool MeasurePass::Start(const MeasurePassJob& job) {
    // A pass waits for words owed from the last one: it would take them as the tune.
    if (Running() || !m_backup.Empty() || job.Channels.empty() || job.ImageChannels < 1 ||
        job.ImageChannels > kImageChannelCount || job.Setup < 0 || job.Setup >= kSetupCount) {
        return false;
    }
    for (const int c : job.Channels) {
        if (c < 0 || c >= job.ImageChannels) return false;
    }
    m_job = job;
    m_next = 0;
    m_cancel = false;
    m_outcome = {};
    m_timing = {};
    m_noise = {};
    m_arrivalThisPass = false;
    m_audioUsed = false;
    m_passStart = m_clock.NowMs();
    JoinThread();
    m_audio = m_audioFactory ? m_audioFactory() : nullptr;
    if (!m_audio) {
        m_outcome.Result = MeasurePassOutcome::End::Failed;
        m_outcome.Message = "No audio device to measure with.";
        if (finished) finished(m_outcome);
        return false;
    }
    SoloNext();
    return true;
}

void MeasurePass::Cancel() {
    if (!Running()) return;
    m_cancel = true;
    if (m_outcome.Result == MeasurePassOutcome::End::Done) {
        m_outcome.Result = MeasurePassOutcome::End::Cancelled;
        m_outcome.Message = "Cancelled.";
    }
}

int MeasurePass::PollIntervalMs() const {
    switch (m_phase) {
        case Phase::Idle:
            return m_backup.Empty() ? 0 : kOwedPollMs;
        case Phase::Sweeping:
            return kSweepPollMs;
        case Phase::Settling:
        case Phase::Restoring:
            return kSettlePollMs;
    }
    return kSweepPollMs;
}

void MeasurePass::EnterPhase(Phase phase, std::optional<std::int64_t> since) {
    m_phase = phase;
    m_phaseStart = since.value_or(m_clock.NowMs());
}

void MeasurePass::Progress(const std::string& what) {
    if (progress) {
        progress(static_cast<int>(m_next), static_cast<int>(m_job.Channels.size()), what);
    }
}

void MeasurePass::SendSolo(std::size_t index) {
    const int channel = m_job.Channels[index];
    // The previous channel's changes go back first; the backup keeps the words as they were
    // before the pass, whichever channel changed them first.
    m_amplifier.Send([&](DeviceImage& image) {
        std::vector<ImageRange> ranges = m_backup.PutBack(image);
        const std::vector<ImageRange> solo =
            SoloChannel(image, m_backup, m_job.Setup, m_job.ImageChannels, channel, m_job.BypassEq);
        ranges.insert(ranges.end(), solo.begin(), solo.end());
        m_played = PlayedShape(image, m_job.Setup, channel);
        return Unique(ranges);
    });
}

void MeasurePass::SoloNext(std::optional<std::int64_t> sentAt) {
    if (!sentAt) {
        if (!m_amplifier.Online()) {
            BeginRestore({MeasurePassOutcome::End::LinkLost, false,
                          "The amplifier is not connected."});
            return;
        }
        SendSolo(m_next);
    }
    Progress(ChannelText(m_job.Channels[m_next]) + ": the amplifier plays it alone");
    EnterPhase(Phase::Settling, sentAt);
    if (sentAt) Poll();  // it may have settled while the sweep was analysed
}

void MeasurePass::Poll() {
    switch (m_phase) {
        case Phase::Idle:
            // Words owed to an amplifier whose link went down go as soon as it is back.
            if (!m_backup.Empty() && m_amplifier.Online() && SendRestore()) {
                m_lateRestore = true;
                EnterPhase(Phase::Restoring);
            }
            return;
        case Phase::Settling:
            if (!m_amplifier.Online()) {
                BeginRestore({MeasurePassOutcome::End::LinkLost, false,
                              "The link to the amplifier was lost."});
            } else if (m_cancel) {
                BeginRestore(m_outcome);
            } else if (m_amplifier.Settled()) {
                StartSweep();
            } else if (m_clock.NowMs() - m_phaseStart > settleLimitMs) {
                BeginRestore({MeasurePassOutcome::End::Failed, false,
                              "The amplifier did not take the changes."});
            }
            return;
        case Phase::Sweeping: {
            if (m_recorded.exchange(false)) {
                m_sweepRecorded = true;
                OnRecorded();
            }
            // A sweep already recorded stands: only what follows it waits for the link.
            if (!m_sweepRecorded && !m_amplifier.Online() &&
                m_outcome.Result != MeasurePassOutcome::End::LinkLost) {
                m_outcome = {MeasurePassOutcome::End::LinkLost, false,
                             "The link to the amplifier was lost."};
                m_cancel = true;
            }
            std::optional<std::vector<float>> peaks;
            std::optional<std::pair<MeasureResult, double>> done;
            {
                std::lock_guard lock(m_handoverMutex);
                peaks = std::exchange(m_peaks, std::nullopt);
                done = std::exchange(m_done, std::nullopt);
            }
            if (peaks && meter) meter(*peaks);
            if (done) OnSweepDone(std::move(done->first), done->second);
            return;
        }
        case Phase::Restoring:
            if (!m_amplifier.Online()) {
                // Sent into a link that went down: sent again once it is back.
                m_outcome.Restored = false;
                Finish();
            } else if (m_amplifier.Settled()) {
                m_backup.Forget();
                m_outcome.Restored = true;
                Finish();
            } else if (m_clock.NowMs() - m_phaseStart > settleLimitMs) {
                m_outcome.Restored = false;
                Finish();
            }
            return;
    }
}

void MeasurePass::StartSweep() {
    EnterPhase(Phase::Sweeping);
    m_aheadSent.reset();
    Progress(ChannelText(m_job.Channels[m_next]) + ": sweeping");
    JoinThread();
    // The backend made at the start serves the first sweep; per channel, each later one has a
    // connection of its own.
    if (m_job.Server == MeasurePassJob::Connection::PerChannel && m_audioUsed) {
        m_audio = m_audioFactory ? m_audioFactory() : nullptr;
        m_arrivalThisPass = false;
    }
    m_audioUsed = true;
    if (!m_audio) {
        BeginRestore({MeasurePassOutcome::End::Failed, false, "No audio device to measure with."});
        return;
    }
    AudioIo* io = m_audio.get();
    MeasureSettings settings = m_job.Settings;
    m_tailMs = TailMs();
    settings.TailMs = m_tailMs;
    // The arrival is read with the amplifier's own filters taken out, so an EQ does not move it.
    if (m_played) SetPlayedFilters(settings, *m_played);
    const ChannelMap map = m_job.Map;
    const double wholeTailMs = m_job.Settings.TailMs;
    m_recorded = false;
    m_sweepRecorded = false;
    m_thread = std::thread([this, io, settings, map, wholeTailMs] {
        MeasureControl control;
        control.Cancel = &m_cancel;
        // The noise of the position, captured with the pass's first channel; a connection of the
        // channel's own captures it again (which also lets its streams settle before the sweep).
        control.Noise = m_job.Server == MeasurePassJob::Connection::PerPass ? &m_noise : nullptr;
        // A take the sound server broke up is played once more before the pass gives up; one
        // with a short tail is measured again with the whole tail instead (OnSweepDone).
        control.RetriesWhenInterrupted = settings.TailMs < wholeTailMs ? 0 : 1;
        control.Recorded = [this] { m_recorded = true; };
        control.Meter = [this](const std::vector<float>& peaks) {
            std::lock_guard lock(m_handoverMutex);
            m_peaks = peaks;
        };
        const std::int64_t start = m_clock.NowMs();
        MeasureResult result = RunMeasurement(*io, settings, map, control);
        const double seconds = double(m_clock.NowMs() - start) / 1000.0;
        std::lock_guard lock(m_handoverMutex);
        m_done.emplace(std::move(result), seconds);
    });
}

void MeasurePass::OnRecorded() {
    // The analysis needs nothing more of the amplifier. A sweep that turns out to need measuring
    // again solos its channel once more.
    if (m_phase != Phase::Sweeping || m_cancel || !m_amplifier.Online()) return;
    if (m_next + 1 < m_job.Channels.size()) {
        SendSolo(m_next + 1);
    } else if (!m_backup.Empty()) {
        SendRestore();
    }
    m_aheadSent = m_clock.NowMs();
}

double MeasurePass::TailMs() const {
    const double whole = m_job.Settings.TailMs;
    if (!m_job.ShortenTail || !m_arrivalMs || !m_job.Map.HasLoopback()) return whole;
    const double decay = m_decayMs ? std::max(*m_decayMs, kDecayFloorMs) : kUnknownDecayMs;
    const double margin = m_arrivalThisPass ? kKeptStreamMarginMs : kNewStreamMarginMs;
    return std::min(whole, *m_arrivalMs + decay + margin);
}

void MeasurePass::OnSweepDone(MeasureResult result, double seconds) {
    JoinThread();
    const std::optional<std::int64_t> ahead = std::exchange(m_aheadSent, std::nullopt);
    m_timing.measureSeconds += seconds;
    const int channel = m_job.Channels[m_next];
    if (m_cancel || result.Cancelled) {
        if (m_outcome.Result == MeasurePassOutcome::End::Done) {
            m_outcome = {MeasurePassOutcome::End::Cancelled, false, "Cancelled."};
        }
        BeginRestore(m_outcome);
        return;
    }
    const std::optional<double> arrival = ArrivalInRecordingMs(result);
    const std::optional<double> decay =
        arrival ? DecayMs(result.Impulse, *result.ArrivalSample, result.SampleRate,
                          m_job.Settings.Window.RightMs)
                : std::nullopt;
    if (m_tailMs < m_job.Settings.TailMs &&
        (!arrival || *arrival + decay.value_or(kUnknownDecayMs) > m_tailMs)) {
        // The sound came later or rang longer than the short tail allowed for (another card, a
        // busier server, a boomier channel), or the sweep failed: measured again with the whole
        // tail.
        m_arrivalMs.reset();
        if (decay) m_decayMs = std::max(m_decayMs.value_or(0.0), *decay);
        if (ahead) {
            SoloNext();  // the next channel's words went out with the recording
        } else {
            StartSweep();
        }
        return;
    }
    if (arrival) {
        m_arrivalMs = arrival;
        m_arrivalThisPass = true;
    }
    if (decay) m_decayMs = std::max(m_decayMs.value_or(0.0), *decay);
    // When the next channel plays alone already, its sweep starts first and this one is reported
    // while it plays.
    if (result.Ok && ahead && m_next + 1 < m_job.Channels.size() && m_amplifier.Online() &&
        m_amplifier.Settled()) {
        ++m_next;
        SoloNext(ahead);
        if (measured) measured(channel, m_job.Position, result);
        return;
    }
    if (measured) measured(channel, m_job.Position, result);
    if (!result.Ok) {
        std::string why;
        for (const std::string& e : result.Errors) why += (why.empty() ? "" : " ") + e;
        BeginRestore({MeasurePassOutcome::End::Failed, false, ChannelText(channel) + ": " + why});
        return;
    }
    // What went ahead with the recording: the next channel's solo, or after the last channel
    // the words of before.
    const bool last = m_next + 1 >= m_job.Channels.size();
    if (m_cancel) {
        // Stopped by the caller while it heard of this channel.
        BeginRestore(m_outcome, last ? ahead : std::nullopt);
    } else if (!last) {
        ++m_next;
        SoloNext(ahead);
    } else {
        ++m_next;  // every channel is done
        BeginRestore({MeasurePassOutcome::End::Done, false, {}}, ahead);
    }
}

void MeasurePass::BeginRestore(MeasurePassOutcome outcome, std::optional<std::int64_t> sentAt) {
    m_outcome = std::move(outcome);
    m_outcome.Restored = false;
    Progress("Putting the amplifier back");
    if (m_backup.Empty()) {
        m_outcome.Restored = true;
        Finish();
        return;
    }
    if (sentAt) {
        EnterPhase(Phase::Restoring, *sentAt);
        Poll();
        return;
    }
    if (!SendRestore()) {
        Finish();
        return;
    }
    EnterPhase(Phase::Restoring);
}

bool MeasurePass::SendRestore() {
    if (!m_amplifier.Online()) return false;
    m_amplifier.Send([&](DeviceImage& image) { return Unique(m_backup.PutBack(image)); });
    return true;
}

void MeasurePass::Finish() {
    m_phase = Phase::Idle;
    if (m_job.Server == MeasurePassJob::Connection::PerChannel) m_audio.reset();
    if (m_lateRestore) {
        m_lateRestore = false;
        if (restoredLater) restoredLater(m_outcome.Restored);
        return;
    }
    m_timing.wallSeconds = double(m_clock.NowMs() - m_passStart) / 1000.0;
    if (!m_outcome.Restored && m_outcome.Message.empty()) {
        m_outcome.Message = "The amplifier could not be put back yet.";
    }
    if (finished) finished(m_outcome);
}

void MeasurePass::JoinThread() {
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace vantrel
