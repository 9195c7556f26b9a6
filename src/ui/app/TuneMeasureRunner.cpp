#include "ui/app/TuneMeasureRunner.h"

#include <algorithm>
#include <utility>

#include "core/measure/Decay.h"
#include "ui/app/EditorContext.h"

namespace vantrel {

namespace {

constexpr int kTickMs = 10;
// While the amplifier takes words: each tick until it has them is time the pass waits.
constexpr int kSettleTickMs = 2;
// While words are owed to an amplifier that is not there, how often to look for it.
constexpr int kOwedTickMs = 250;
// What a sweep's tail holds beyond the arrival seen before: the room's decay as the impulses
// showed it (this long while none has been read, at least the floor), and room for the latency to
// grow: from one stream to the next on a busy machine, or, on the streams the backend keeps open
// for a pass, by the server's jitter alone.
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

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The posts for `ranges`, each once.
ImagePosts PostsOf(const std::vector<ImageRange>& ranges) {
    ImagePosts posts;
    std::vector<ImageRange> seen;
    for (const ImageRange& r : ranges) {
        if (std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
        seen.push_back(r);
        posts.AddRange(r.Offset, r.Length);
    }
    return posts;
}

}  // namespace

TuneMeasureRunner::TuneMeasureRunner(EditSink& sink, AudioFactory audio, QObject* parent)
    : QObject(parent), m_sink(sink), m_audioFactory(std::move(audio)) {
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

// The sink is not touched here: the window's runner goes with the window, after its worker.
TuneMeasureRunner::~TuneMeasureRunner() {
    m_cancel = true;
    JoinThread();
}

bool TuneMeasureRunner::Start(const TuneMeasureJob& job) {
    // A pass waits for words owed from the last one: it would take them as the tune.
    if (Running() || !m_backup.Empty() || job.channels.empty() || job.imageChannels < 1 ||
        job.imageChannels > kImageChannelCount || job.setup < 0 || job.setup >= kSetupCount) {
        return false;
    }
    for (const int c : job.channels) {
        if (c < 0 || c >= job.imageChannels) return false;
    }
    m_job = job;
    m_next = 0;
    m_cancel = false;
    m_outcome = {};
    m_timing = {};
    m_noise = {};
    m_arrivalThisPass = false;
    m_passStart = std::chrono::steady_clock::now();
    JoinThread();
    m_audio = m_audioFactory ? m_audioFactory() : nullptr;
    if (!m_audio) {
        m_outcome.end = TuneMeasureOutcome::End::Failed;
        m_outcome.message = QStringLiteral("No audio device to measure with.");
        if (finished) finished(m_outcome);
        return false;
    }
    m_timer.setInterval(kTickMs);
    m_timer.start();
    SoloNext();
    return true;
}

void TuneMeasureRunner::Cancel() {
    if (!Running()) return;
    m_cancel = true;
    if (m_outcome.end == TuneMeasureOutcome::End::Done) {
        m_outcome.end = TuneMeasureOutcome::End::Cancelled;
        m_outcome.message = QStringLiteral("Cancelled.");
    }
}

void TuneMeasureRunner::EnterPhase(Phase phase, std::chrono::steady_clock::time_point since) {
    m_phase = phase;
    m_phaseStart = since;
    m_timer.setInterval(phase == Phase::Sweeping ? kTickMs : kSettleTickMs);
}

void TuneMeasureRunner::SendSolo(std::size_t index) {
    const int channel = m_job.channels[index];
    // The previous channel's changes go back first; the backup keeps the words as they were
    // before the pass, whichever channel changed them first.
    m_sink.Send([&](DeviceImage& image) {
        std::vector<ImageRange> ranges = m_backup.PutBack(image);
        const std::vector<ImageRange> solo =
            SoloChannel(image, m_backup, m_job.setup, m_job.imageChannels, channel, m_job.bypassEq);
        ranges.insert(ranges.end(), solo.begin(), solo.end());
        m_played = PlayedShape(image, m_job.setup, channel);
        return PostsOf(ranges);
    });
    // The sweep waits on these words: no reason to wait for a burst to rest.
    m_sink.SendNow();
}

void TuneMeasureRunner::SoloNext(std::optional<std::chrono::steady_clock::time_point> sentAt) {
    if (!sentAt) {
        if (!m_sink.Online()) {
            BeginRestore({TuneMeasureOutcome::End::LinkLost, false,
                          QStringLiteral("The amplifier is not connected.")});
            return;
        }
        SendSolo(m_next);
    }
    const int channel = m_job.channels[m_next];
    if (progress) {
        progress(static_cast<int>(m_next), static_cast<int>(m_job.channels.size()),
                 QStringLiteral("CH %1: the amplifier plays it alone").arg(channel + 1));
    }
    EnterPhase(Phase::Settling, sentAt.value_or(std::chrono::steady_clock::now()));
    if (sentAt) Tick();  // it may have settled while the sweep was analysed
}

void TuneMeasureRunner::Tick() {
    const bool online = m_sink.Online();
    switch (m_phase) {
        case Phase::Idle:
            // Words owed to an amplifier whose link went down go as soon as it is back.
            if (m_backup.Empty()) {
                m_timer.stop();
            } else if (online && SendRestore()) {
                m_lateRestore = true;
                EnterPhase(Phase::Restoring);
            }
            return;
        case Phase::Settling:
            if (!online) {
                BeginRestore({TuneMeasureOutcome::End::LinkLost, false,
                              QStringLiteral("The link to the amplifier was lost.")});
            } else if (m_cancel) {
                BeginRestore(m_outcome);
            } else if (m_sink.EditsSettled()) {
                StartSweep();
            } else if (std::chrono::steady_clock::now() - m_phaseStart > settleLimit) {
                BeginRestore({TuneMeasureOutcome::End::Failed, false,
                              QStringLiteral("The amplifier did not take the changes.")});
            }
            return;
        case Phase::Sweeping:
            if (!online && m_outcome.end != TuneMeasureOutcome::End::LinkLost) {
                m_outcome = {TuneMeasureOutcome::End::LinkLost, false,
                             QStringLiteral("The link to the amplifier was lost.")};
                m_cancel = true;
            }
            return;
        case Phase::Restoring:
            if (!online) {
                // Sent into a link that went down: sent again once it is back.
                m_outcome.restored = false;
                Finish();
            } else if (m_sink.EditsSettled()) {
                m_backup.Forget();
                m_outcome.restored = true;
                Finish();
            } else if (std::chrono::steady_clock::now() - m_phaseStart > settleLimit) {
                m_outcome.restored = false;
                Finish();
            }
            return;
    }
}

void TuneMeasureRunner::StartSweep() {
    EnterPhase(Phase::Sweeping);
    m_aheadSent.reset();
    const int channel = m_job.channels[m_next];
    if (progress) {
        progress(static_cast<int>(m_next), static_cast<int>(m_job.channels.size()),
                 QStringLiteral("CH %1: sweeping").arg(channel + 1));
    }
    JoinThread();
    AudioIo* io = m_audio.get();
    MeasureSettings settings = m_job.settings;
    m_tailMs = TailMs();
    settings.TailMs = m_tailMs;
    // The arrival is read with the amplifier's own filters taken out, so an EQ does not move it.
    if (m_played) {
        SetPlayedFilters(settings, *m_played);
    }
    const ChannelMap map = m_job.map;
    const double wholeTailMs = m_job.settings.TailMs;
    m_thread = std::thread([this, io, settings, map, wholeTailMs] {
        MeasureControl control;
        control.Cancel = &m_cancel;
        control.Noise = &m_noise;
        // A take the sound server broke up is played once more before the pass gives up; one
        // with a short tail is measured again with the whole tail instead (OnSweepDone).
        control.RetriesWhenInterrupted = settings.TailMs < wholeTailMs ? 0 : 1;
        control.Recorded = [this] {
            QMetaObject::invokeMethod(
                this, [this] { OnRecorded(); }, Qt::QueuedConnection);
        };
        control.Meter = [this](const std::vector<float>& peaks) {
            QMetaObject::invokeMethod(
                this,
                [this, peaks] {
                    if (meter) meter(peaks);
                },
                Qt::QueuedConnection);
        };
        const auto start = std::chrono::steady_clock::now();
        MeasureResult result = RunMeasurement(*io, settings, map, control);
        const double seconds = SecondsSince(start);
        // Dropped with this object when it is gone before the call is delivered.
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), seconds]() mutable {
                OnSweepDone(std::move(result), seconds);
            },
            Qt::QueuedConnection);
    });
}

void TuneMeasureRunner::OnRecorded() {
    // The analysis needs nothing more of the amplifier. A sweep that turns out to need measuring
    // again solos its channel once more.
    if (m_phase != Phase::Sweeping || m_cancel || !m_sink.Online()) return;
    if (m_next + 1 < m_job.channels.size()) {
        SendSolo(m_next + 1);
    } else if (!m_backup.Empty()) {
        SendRestore();
    }
    m_aheadSent = std::chrono::steady_clock::now();
}

double TuneMeasureRunner::TailMs() const {
    const double whole = m_job.settings.TailMs;
    if (!m_arrivalMs || !m_job.map.HasLoopback()) return whole;
    const double decay = m_decayMs ? std::max(*m_decayMs, kDecayFloorMs) : kUnknownDecayMs;
    const double margin = m_arrivalThisPass ? kKeptStreamMarginMs : kNewStreamMarginMs;
    return std::min(whole, *m_arrivalMs + decay + margin);
}

void TuneMeasureRunner::OnSweepDone(MeasureResult result, double seconds) {
    JoinThread();
    const std::optional<std::chrono::steady_clock::time_point> ahead =
        std::exchange(m_aheadSent, std::nullopt);
    m_timing.measureSeconds += seconds;
    const int channel = m_job.channels[m_next];
    if (m_cancel || result.Cancelled) {
        if (m_outcome.end == TuneMeasureOutcome::End::Done) {
            m_outcome = {TuneMeasureOutcome::End::Cancelled, false, QStringLiteral("Cancelled.")};
        }
        BeginRestore(m_outcome);
        return;
    }
    const std::optional<double> arrival = ArrivalInRecordingMs(result);
    const std::optional<double> decay =
        arrival ? DecayMs(result.Impulse, *result.ArrivalSample, result.SampleRate,
                          m_job.settings.Window.RightMs)
                : std::nullopt;
    if (m_tailMs < m_job.settings.TailMs &&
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
    if (result.Ok && ahead && m_next + 1 < m_job.channels.size() && m_sink.Online() &&
        m_sink.EditsSettled()) {
        ++m_next;
        SoloNext(ahead);
        if (measured) measured(channel, m_job.position, result);
        return;
    }
    if (measured) measured(channel, m_job.position, result);
    if (!result.Ok) {
        QString why;
        for (const std::string& e : result.Errors) why += QString::fromStdString(e) + " ";
        BeginRestore({TuneMeasureOutcome::End::Failed, false,
                      QStringLiteral("CH %1: %2").arg(channel + 1).arg(why.trimmed())});
        return;
    }
    if (++m_next < m_job.channels.size()) {
        SoloNext(ahead);
    } else {
        BeginRestore({TuneMeasureOutcome::End::Done, false, {}}, ahead);
    }
}

void TuneMeasureRunner::BeginRestore(TuneMeasureOutcome outcome,
                                     std::optional<std::chrono::steady_clock::time_point> sentAt) {
    m_outcome = std::move(outcome);
    m_outcome.restored = false;
    if (progress) {
        progress(static_cast<int>(m_next), static_cast<int>(m_job.channels.size()),
                 QStringLiteral("Putting the amplifier back"));
    }
    if (m_backup.Empty()) {
        m_outcome.restored = true;
        Finish();
        return;
    }
    if (sentAt) {
        EnterPhase(Phase::Restoring, *sentAt);
        Tick();
        return;
    }
    if (!SendRestore()) {
        Finish();
        return;
    }
    EnterPhase(Phase::Restoring);
}

bool TuneMeasureRunner::SendRestore() {
    if (!m_sink.Online()) return false;
    m_sink.Send([&](DeviceImage& image) { return PostsOf(m_backup.PutBack(image)); });
    m_sink.SendNow();
    return true;
}

void TuneMeasureRunner::Finish() {
    m_phase = Phase::Idle;
    if (m_backup.Empty()) {
        m_timer.stop();
    } else {
        m_timer.setInterval(kOwedTickMs);  // keeps looking for the link to send what is owed
    }
    if (m_lateRestore) {
        m_lateRestore = false;
        if (restoredLater) restoredLater(m_outcome.restored);
        return;
    }
    m_timing.wallSeconds = SecondsSince(m_passStart);
    if (!m_outcome.restored && m_outcome.message.isEmpty()) {
        m_outcome.message = QStringLiteral("The amplifier could not be put back yet.");
    }
    if (finished) finished(m_outcome);
}

void TuneMeasureRunner::JoinThread() {
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace vantrel
