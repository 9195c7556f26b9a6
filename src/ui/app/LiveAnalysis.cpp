#include "ui/app/LiveAnalysis.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "core/autoeq/AutoTune.h"
#include "core/autoeq/Curve.h"
#include "core/autoeq/Targets.h"
#include "core/model/Scales.h"
#include "core/model/TimeAlignment.h"
#include "core/model/TweeterGuard.h"
#include "ui/app/AutoTuneSetupPage.h"
#include "ui/app/LiveAnalysisPanel.h"
#include "ui/app/SoundCard.h"
#include "ui/app/TuneTools.h"
#include "ui/app/WorkerBridge.h"
#include "ui/curves/CSpectrumCtl.h"

namespace vantrel {

namespace {

// Faster than the analysis updates (20 a second), so that none waits to be drawn.
constexpr int kTickMs = 40;
// A reload waits at most this long for the amplifier to have its words back before it reads them.
constexpr int kPutBackWaitMs = 5000;
// The band whose mean level the curve draws at 0 dB, as a loaded measurement.
constexpr double kReferenceLowHz = 200.0;
constexpr double kReferenceHighHz = 2000.0;
// Updates averaged before that level is taken.
constexpr std::uint64_t kReferenceUpdates = 3;

// The null sinks the virtual car plays through.
constexpr const char* kVirtualCarSink = "vantrel_line";
constexpr const char* kVirtualCarSource = "vantrel_mic.monitor";

double Mean(const std::vector<double>& hz, const std::vector<double>& db) {
    double sum = 0.0;
    int n = 0;
    for (std::size_t i = 0; i < hz.size() && i < db.size(); ++i) {
        if (hz[i] >= kReferenceLowHz && hz[i] <= kReferenceHighHz) {
            sum += db[i];
            ++n;
        }
    }
    return n > 0 ? sum / n : 0.0;
}

QString SmoothingText(int smoothing) {
    return smoothing > 0 ? QStringLiteral("1/%1 octave").arg(smoothing) : QStringLiteral("raw");
}

}  // namespace

LiveAnalysis::LiveAnalysis(QWidget& window, EditorContext& ctx, std::vector<CSpectrumCtl*> curves)
    : m_window(window), m_ctx(ctx) {
    for (CSpectrumCtl* curve : curves) {
        if (!curve) continue;
        m_curves.push_back(curve);
        curve->SetLiveEntry([this] { Toggle(); }, [this] { return Running(); });
    }
    audio = [](const LiveChoices& choices) { return OpenSoundCard(choices.sink, choices.source); };
    devices = ListSoundCards;
    auto* key = new QShortcut(QKeySequence(Qt::Key_L), &window);
    QObject::connect(key, &QShortcut::activated, this, [this] { Toggle(); });
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

LiveAnalysis::~LiveAnalysis() {
    StopRun();
    m_ctx.sink.SetBorrower(nullptr);
    delete m_panel;
}

void LiveAnalysis::Toggle() {
    if (Running()) {
        Stop();
    } else {
        Start();
    }
}

bool LiveAnalysis::Start() {
    if (Running()) return true;
    const int channel = m_choices.channel;
    if (channel >= 0) {
        if (channel >= ImageChannelCount(m_ctx.Model())) {
            m_ctx.Prompt(QStringLiteral("CH %1 cannot be played alone").arg(channel + 1));
            return false;
        }
        if (!m_ctx.sink.Online()) {
            m_ctx.Prompt(
                QStringLiteral("Playing CH %1 alone needs the amplifier").arg(channel + 1));
            return false;
        }
        if (m_solo != Solo::Off || (amplifierBusy && amplifierBusy())) {
            m_ctx.Prompt(
                QStringLiteral("The amplifier is still owed its tune: live analysis of "
                               "one channel waits for it"));
            return false;
        }
    }
    if (!m_devicesListed && devices) {
        m_devices = devices();
        m_devicesListed = true;
        // Where the virtual car is wired (scripts/run.sh --car makes these), it is what plays.
        const auto has = [this](const char* id) {
            return std::any_of(m_devices.begin(), m_devices.end(),
                               [id](const AudioDevice& d) { return d.Id == id; });
        };
        if (m_choices.sink.empty() && m_choices.source.empty() && has(kVirtualCarSink) &&
            has(kVirtualCarSource)) {
            m_choices.sink = kVirtualCarSink;
            m_choices.source = kVirtualCarSource;
        }
    }
    if (!TweetersAllowed()) return false;
    if (!m_panel) m_panel = new LiveAnalysisPanel(*this, &m_window);
    if (!StartRun()) return false;
    m_ctx.sink.SetBorrower(this);
    m_offsetDb.reset();
    m_playedRow.clear();
    m_nextPlayedRow.clear();
    m_lastAveraged = 0;
    m_editPending = false;
    if (channel >= 0) {
        m_soloChannel = channel;
        SendSolo();
    }
    m_timer.start();
    if (!m_restarting) m_panel->Open();
    m_ctx.Prompt(channel >= 0 ? QStringLiteral("Live analysis: CH %1 alone").arg(channel + 1)
                              : QStringLiteral("Live analysis: the whole system"));
    return true;
}

bool LiveAnalysis::TweetersAllowed() const {
    // The noise reaches down to 10 Hz, as a sweep does: a tweeter without a high-pass that
    // protects it gets it only after a yes, alone or with the others.
    QString unprotected;
    for (int c = 0; c < ImageChannelCount(m_ctx.Model()); ++c) {
        if (m_choices.channel >= 0 && c != m_choices.channel) continue;
        if (!IsUnprotectedTweeter(m_ctx.Model(), c)) continue;
        unprotected += (unprotected.isEmpty() ? QString() : QStringLiteral(", ")) +
                       ChannelMarkName(m_ctx.Model(), c);
    }
    if (unprotected.isEmpty()) return true;
    return m_ctx.AskYesNo(QStringLiteral("%1: a tweeter whose high-pass is off or below %2 Hz. "
                                         "The noise from 10 Hz could destroy it. Play it anyway?")
                              .arg(unprotected)
                              .arg(kTweeterSafeHighPassHz, 0, 'f', 0),
                          QStringLiteral("Live analysis"));
}

bool LiveAnalysis::StartRun() {
    LiveRunSettings settings;
    settings.Noise.Kind = m_choices.noise;
    settings.Analysis.Periodic = m_choices.noise == NoiseKind::PeriodicPink;
    settings.Analysis.Loopback = !m_choices.bands;
    settings.View.Averaging = m_choices.averaging;
    settings.View.Smoothing = m_choices.smoothing;
    if (m_choices.bands) {
        settings.Map.LoopbackOutput = -1;
        settings.Map.LoopbackInput = -1;
    }
    // The delay finder reads one speaker's start: with one channel playing alone.
    if (m_choices.bands || m_choices.channel < 0) settings.ArrivalEvery = {};
    m_audio = audio ? audio(m_choices) : nullptr;
    std::string error = m_audio ? std::string() : std::string("no audio device");
    m_run = m_audio ? std::make_unique<LiveRun>(*m_audio, settings) : nullptr;
    if (m_run && !m_run->Start(&error)) m_run.reset();
    if (!m_run) {
        m_audio.reset();
        m_ctx.Prompt(
            QStringLiteral("Live analysis cannot start: %1").arg(QString::fromStdString(error)));
        return false;
    }
    m_shownUpdates = 0;
    return true;
}

void LiveAnalysis::StopRun() {
    if (m_run) m_run->Stop();
    m_run.reset();
    m_audio.reset();
    Publish(nullptr);
}

void LiveAnalysis::Stop() {
    if (!Running() && m_solo == Solo::Off) return;
    StopRun();
    switch (m_solo) {
        case Solo::Settling:
        case Solo::Playing:
        case Solo::Suspended:
            if (m_ctx.sink.Online()) {
                SendPutBack();
                m_solo = Solo::Restoring;
            } else {
                m_solo = Solo::Owed;
            }
            break;
        case Solo::Off:
            EndBorrowing();
            break;
        case Solo::Restoring:
        case Solo::Owed:
            break;
    }
    if (m_panel && !m_restarting) m_panel->hide();
    m_ctx.Prompt(m_solo == Solo::Owed
                     ? QStringLiteral("Live analysis stopped; the amplifier gets its tune back as "
                                      "soon as the link is up")
                     : QStringLiteral("Live analysis stopped"));
}

bool LiveAnalysis::StopAndWait(int ms) {
    Stop();
    RunEventsUntil([this] { return m_solo == Solo::Off || m_solo == Solo::Owed; }, ms);
    return m_solo == Solo::Off;
}

void LiveAnalysis::SetChoices(const LiveChoices& choices) {
    if (choices == m_choices) return;
    const LiveChoices before = m_choices;
    m_choices = choices;
    if (!Running()) return;
    const bool anew = choices.channel != before.channel || choices.noise != before.noise ||
                      choices.bands != before.bands || choices.sink != before.sink ||
                      choices.source != before.source;
    if (anew) {
        // Stopped and started again (the panel stays as it is): the channel played alone
        // changes through its words.
        m_restarting = true;
        Stop();
        RunEventsUntil([this] { return m_solo == Solo::Off || m_solo == Solo::Owed; },
                       kPutBackWaitMs);
        const bool started = Start();
        m_restarting = false;
        if (!started && m_panel) m_panel->hide();
        return;
    }
    m_run->SetView({choices.averaging, choices.smoothing, LiveView{}.BandFraction});
    m_shownUpdates = 0;  // drawn again with the new threshold
}

void LiveAnalysis::ResetAverage() {
    if (!m_run) return;
    m_run->Restart();
    // What plays from now on, for the prediction once the new average is drawn.
    m_nextPlayedRow.clear();
    if (m_soloChannel >= 0 && m_run->Latest()) {
        m_nextPlayedRow = ChannelDb(m_soloChannel, m_run->Latest()->Hz);
    }
}

void LiveAnalysis::SendSolo() {
    m_soloSetup = m_ctx.SetupIndex();
    const int channels = ImageChannelCount(m_ctx.Model());
    m_sending = true;
    m_ctx.sink.Send([&](DeviceImage& image) {
        ImagePosts posts;
        for (const ImageRange& r :
             SoloChannel(image, m_backup, m_soloSetup, channels, m_soloChannel, false)) {
            posts.AddRange(r.Offset, r.Length);
        }
        m_played = PlayedShape(image, m_soloSetup, m_soloChannel);
        m_playedChanged = true;
        return posts;
    });
    m_sending = false;
    // The analysis waits on these words: no reason to wait for a burst to rest.
    m_ctx.sink.SendNow();
    m_solo = Solo::Settling;
}

void LiveAnalysis::SendPutBack() {
    m_sending = true;
    m_ctx.sink.Send([&](DeviceImage& image) {
        ImagePosts posts;
        for (const ImageRange& r : m_backup.PutBack(image)) posts.AddRange(r.Offset, r.Length);
        return posts;
    });
    m_sending = false;
    m_ctx.sink.SendNow();
}

void LiveAnalysis::EndBorrowing() {
    m_backup.Forget();
    m_solo = Solo::Off;
    m_soloChannel = -1;
    if (!Running()) {
        m_ctx.sink.SetBorrower(nullptr);
        m_timer.stop();
    }
}

void LiveAnalysis::AfterUpdate(DeviceImage& image, const ImagePosts& posts) {
    if (m_sending || posts.Empty()) return;
    // The sound changes once this reaches the amplifier: the average starts again then.
    m_editPending = true;
    for (const ImagePost& post : posts) {
        if (post.What == ImagePost::Kind::Params) m_backup.Retake(image, post.Range);
    }
    if (m_solo != Solo::Settling && m_solo != Solo::Playing) return;
    // What the edit wrote into a muted output's words is the tune's (kept above); the output
    // stays muted. Only words the edit posted can have changed, so its posts carry this too.
    SoloChannel(image, m_backup, m_soloSetup, ImageChannelCount(m_ctx.Model()), m_soloChannel,
                false);
    m_played = PlayedShape(image, m_soloSetup, m_soloChannel);
    m_playedChanged = true;
}

void LiveAnalysis::BeforeWholeChange(WholeChange change) {
    if (m_solo != Solo::Settling && m_solo != Solo::Playing) return;
    // A store, a switch or a reload deals in whole setups: the amplifier holds the tune for it,
    // and plays the channel alone again once it is done.
    SendPutBack();
    m_solo = Solo::Suspended;
    if (change == WholeChange::Reload) {
        // The amplifier's setups are taken as read: they must hold the tune, not our words.
        RunEventsUntil([this] { return m_ctx.sink.EditsSettled(); }, kPutBackWaitMs);
        m_backup.Forget();
    }
}

void LiveAnalysis::Tick() {
    const bool online = m_ctx.sink.Online();
    const bool settled = online && m_ctx.sink.EditsSettled();
    if (m_run && !m_run->Running()) {
        const QString failure = QString::fromStdString(m_run->Failure());
        Stop();
        m_ctx.Prompt(QStringLiteral("Live analysis stopped: %1").arg(failure));
        return;
    }
    const auto linkLost = [this] {
        StopRun();
        m_solo = Solo::Owed;
        if (m_panel) m_panel->hide();
        m_ctx.Prompt(
            QStringLiteral("The link to the amplifier was lost: live analysis stopped; "
                           "the amplifier gets its tune back as soon as it is up"));
    };
    switch (m_solo) {
        case Solo::Off:
            break;
        case Solo::Settling:
            if (!online) {
                linkLost();
            } else if (settled) {
                m_solo = Solo::Playing;
                m_editPending = true;  // the average starts with the channel alone
            }
            break;
        case Solo::Playing:
            if (!online) linkLost();
            break;
        case Solo::Suspended:
            if (!online) {
                linkLost();
            } else if (settled) {
                SendSolo();
            }
            break;
        case Solo::Restoring:
            if (!online) {
                m_solo = Solo::Owed;
            } else if (settled) {
                EndBorrowing();
            }
            break;
        case Solo::Owed:
            if (settled) {
                SendPutBack();
                m_solo = Solo::Restoring;
            }
            break;
    }
    if (!m_run) return;
    if (m_editPending && settled && m_solo != Solo::Settling && m_solo != Solo::Suspended) {
        m_editPending = false;
        ResetAverage();
    } else if (m_editPending && !online && m_solo == Solo::Off) {
        m_editPending = false;  // offline, an edit changes the window only
    }
    if (m_playedChanged && m_played) {
        m_playedChanged = false;
        const ExactChannel played = *m_played;
        m_run->SetPlayed(
            {[played](double hz) { return ExactResponseAt(played, hz); },
             [eq = EqualizerOf(played)](double hz) { return ExactResponseAt(eq, hz); }});
    }
    const std::shared_ptr<const LiveCurve> curve = m_run->Latest();
    if (curve && curve->ArrivalMs && m_soloChannel >= 0 && m_solo == Solo::Playing &&
        !m_editPending) {
        m_arrivals[static_cast<std::size_t>(m_soloChannel)] =
            Arrival{*curve->ArrivalMs, DelayOf(m_soloChannel)};
    }
    ShowCurve(curve);
    if (m_panel) m_panel->Refresh();
}

std::vector<double> LiveAnalysis::ChannelDb(int channel, const std::vector<double>& hz) const {
    std::vector<double> db;
    if (m_curves.empty() || !m_curves.front() || hz.empty()) return db;
    std::vector<float> freqs(hz.begin(), hz.end());
    std::vector<float> out(freqs.size());
    m_curves.front()->ChannelRow(channel, freqs.data(), freqs.size(), out.data());
    return {out.begin(), out.end()};
}

void LiveAnalysis::ShowCurve(const std::shared_ptr<const LiveCurve>& curve) {
    if (!curve || curve->Updates == m_shownUpdates || curve->Averaged == 0) return;
    m_shownUpdates = curve->Updates;
    // A new average: it was measured with the channel as it played at the restart.
    if (curve->Averaged < m_lastAveraged && !m_nextPlayedRow.empty()) {
        m_playedRow = std::move(m_nextPlayedRow);
        m_nextPlayedRow.clear();
    }
    m_lastAveraged = curve->Averaged;
    const bool bands = m_choices.bands;
    // Drawn with the channels, its mean level over 200 Hz..2 kHz at 0 dB as a loaded
    // measurement: taken once, so that an edit moves the curve as it moves the sound.
    if (!m_offsetDb) {
        if (curve->Averaged < kReferenceUpdates) return;
        m_offsetDb = -(bands ? Mean(curve->BandHz, curve->BandDb) : Mean(curve->Hz, curve->Db));
    }
    auto overlay = std::make_shared<LiveOverlay>();
    overlay->Curve = curve;
    overlay->OffsetDb = *m_offsetDb;
    overlay->Bands = bands;
    overlay->CoherenceThreshold = m_choices.coherenceThreshold;
    const QString how = QStringLiteral("%1, %2").arg(
        QString::fromLatin1(AveragingName(m_choices.averaging)), SmoothingText(curve->Smoothing));
    if (bands) {
        overlay->Name = QStringLiteral("Live microphone, 1/3 octave bands (%1)")
                            .arg(QString::fromLatin1(AveragingName(m_choices.averaging)));
        m_figures.reset();
        Publish(std::move(overlay));
        return;
    }
    overlay->Name = m_soloChannel >= 0
                        ? QStringLiteral("Live CH %1 alone (%2)").arg(m_soloChannel + 1).arg(how)
                        : QStringLiteral("Live, whole system (%1)").arg(how);

    // The target and the figures of the automatic EQ over its match range, the target's level
    // following the curve; for one channel alone within its passband, as the guided tuning fits it.
    double low = kMatchLowHz;
    double high = kMatchHighHz;
    if (m_soloChannel >= 0) {
        const Passband passband = ChannelPassband(
            m_ctx.Setup().Channels[static_cast<std::size_t>(m_soloChannel)]);
        low = std::max(low, passband.LowHz);
        high = std::min(high, passband.HighHz);
        // A subwoofer below the match range is judged over its passband.
        if (high < 2.0 * low) {
            low = passband.LowHz;
            high = passband.HighHz;
        }
    }
    Curve live{curve->Hz, curve->Db, {}};
    const std::vector<double> grid = FigureGrid(low, high);
    std::vector<double> liveAtGrid;
    for (const double f : grid) liveAtGrid.push_back(CurveDbAt(live, f).value_or(0.0));
    const TargetSpec target;
    const std::vector<double> targetAtGrid = TargetDb(target, grid, liveAtGrid);
    m_figures = ComputeFigures(liveAtGrid, targetAtGrid);
    const double shift = TargetAlignmentDb(liveAtGrid, targetAtGrid) + *m_offsetDb;
    overlay->TargetDb = TargetDb(target, curve->Hz, curve->Db);
    for (double& db : overlay->TargetDb) db += shift;
    overlay->Figures = QStringLiteral("%1..%2 Hz: rms %3 dB, %4% within 1 dB, max %5 dB")
                           .arg(low, 0, 'f', 0)
                           .arg(high, 0, 'f', 0)
                           .arg(m_figures->RmsDb, 0, 'f', 2)
                           .arg(m_figures->WithinShare * 100.0, 0, 'f', 0)
                           .arg(m_figures->MaxDb, 0, 'f', 2);

    // The prediction: the curve measured with the channel as it played, with the channel as it
    // is set now instead; an edit shows there before it reaches the amplifier.
    if (m_soloChannel >= 0 && m_solo == Solo::Playing) {
        if (m_playedRow.size() != curve->Hz.size()) {
            m_playedRow = ChannelDb(m_soloChannel, curve->Hz);
        }
        const std::vector<double> now = ChannelDb(m_soloChannel, curve->Hz);
        overlay->PredictionDb.resize(curve->Hz.size());
        for (std::size_t i = 0; i < curve->Hz.size(); ++i) {
            overlay->PredictionDb[i] = curve->Db[i] + *m_offsetDb + now[i] - m_playedRow[i];
        }
        overlay->Prediction = QStringLiteral("Predicted result CH %1").arg(m_soloChannel + 1);
    }
    Publish(std::move(overlay));
}

void LiveAnalysis::Publish(std::shared_ptr<const LiveOverlay> overlay) {
    m_overlay = std::move(overlay);
    for (CSpectrumCtl* curve : m_curves) {
        if (curve) curve->SetLiveOverlay(m_overlay);
    }
}

std::vector<QString> LiveAnalysis::ChannelNames() const {
    std::vector<QString> names;
    for (int c = 0; c < ImageChannelCount(m_ctx.Model()); ++c) {
        names.push_back(ChannelMarkName(m_ctx.Model(), c));
    }
    return names;
}

double LiveAnalysis::DelayOf(int channel) const {
    const ChannelRecord& ch =
        m_ctx.Setup().Channels[static_cast<std::size_t>(channel)];
    return ch.DelayOn != 0 ? ch.DelayTime : 0.0;
}

std::optional<double> LiveAnalysis::ArrivalMs(int channel) const {
    if (channel < 0 || channel >= kImageChannelCount) return std::nullopt;
    const auto& arrival = m_arrivals[static_cast<std::size_t>(channel)];
    return arrival ? std::optional<double>(arrival->ms) : std::nullopt;
}

bool LiveAnalysis::AlignDelay(int channel, int reference) {
    const auto found = [this](int c) {
        return c >= 0 && c < kImageChannelCount && m_arrivals[static_cast<std::size_t>(c)];
    };
    if (!found(channel) || !found(reference) || channel == reference) {
        m_ctx.Prompt(QStringLiteral("The delay finder needs both channels played alone first"));
        return false;
    }
    const Arrival& own = *m_arrivals[static_cast<std::size_t>(channel)];
    const Arrival& other = *m_arrivals[static_cast<std::size_t>(reference)];
    // Each arrival less the delay it had then is the sound's own; the channel gets what makes it
    // arrive when the reference does with the delay it has now.
    const double delay = (other.ms - other.delayMs) + DelayOf(reference) - (own.ms - own.delayMs);
    if (delay < 0.0) {
        m_ctx.Prompt(QStringLiteral("CH %1 arrives %2 ms after CH %3: delay CH %3 instead")
                         .arg(channel + 1)
                         .arg(-delay, 0, 'f', 2)
                         .arg(reference + 1));
        return false;
    }
    ParameterModel next = m_ctx.Model();
    Alignment alignment;
    alignment.delayMs[static_cast<std::size_t>(channel)] = QuantizeDelayTime(delay);
    ApplyAlignment(next.CurrentSetup(), alignment);
    m_ctx.tune.Edit(next, {TuneTools::kLiveDelaySource, true});
    m_ctx.Prompt(
        QStringLiteral("CH %1 delay %2 ms: it arrives with CH %3")
            .arg(channel + 1)
            .arg(m_ctx.Setup().Channels[static_cast<std::size_t>(channel)].DelayTime, 0, 'f', 2)
            .arg(reference + 1));
    return true;
}

}  // namespace vantrel
