/*
 * Runs a live analysis on a thread of its own. Start checks the settings against the device's
 * format, builds a fresh analyser and noise source, and starts Run, which streams audio: the fill
 * callback plays the noise and the record callback, OnRecorded, feeds the analyser, updates it
 * when due, runs the delay finder now and then, and publishes a copy of the curve. The view, the
 * played filters, the newest curve and the failure pass between threads under the mutex; a restart
 * is asked for through an atomic flag.
 */
#include "core/live/LiveRun.h"

namespace vantrel {

std::string CheckLiveRunSettings(const LiveRunSettings& settings, const AudioFormat& format) {
    if (std::string error = CheckLiveSettings(settings.Analysis); !error.empty()) return error;
    if (std::string error = CheckNoiseSettings(settings.Noise); !error.empty()) return error;
    if (std::string error = CheckChannelMap(settings.Map, format); !error.empty()) return error;
    // The noise and the analysis must both run at the device's rate, or the bins would not match
    // the frequencies played.
    if (settings.Analysis.SampleRate != format.SampleRate ||
        settings.Noise.SampleRate != format.SampleRate) {
        return "the audio device runs at " + std::to_string(format.SampleRate) +
               " Hz, the analysis at " + std::to_string(settings.Analysis.SampleRate) + " Hz";
    }
    // A periodic noise needs an unwindowed analysis whose frame holds exactly one period, and a
    // random noise needs a windowed one.
    if (settings.Noise.Kind == NoiseKind::PeriodicPink) {
        if (!settings.Analysis.Periodic || settings.Noise.Period != settings.Analysis.Frame) {
            return "periodic noise needs a period of one analysis frame";
        }
    } else if (settings.Analysis.Periodic) {
        return "random noise needs a windowed analysis";
    }
    if (settings.Analysis.Loopback && !settings.Map.HasLoopback()) {
        return "the transfer function needs a loopback";
    }
    if (settings.Holdoff.count() < 0 || settings.ArrivalEvery.count() < 0) {
        return "the hold-off and the delay finder's period cannot be negative";
    }
    return {};
}

LiveRun::LiveRun(AudioIo& io, LiveRunSettings settings)
    : m_io(io), m_settings(std::move(settings)), m_view(m_settings.View) {}

LiveRun::~LiveRun() { Stop(); }

bool LiveRun::Start(std::string* error) {
    // Any previous thread is joined first, so it never runs against the analyser and noise source
    // replaced below.
    Stop();
    if (std::string problem = CheckLiveRunSettings(m_settings, m_io.Format()); !problem.empty()) {
        if (error != nullptr) *error = problem;
        return false;
    }
    m_analyser = std::make_unique<LiveAnalyser>(m_settings.Analysis);
    m_noise = std::make_unique<NoiseSource>(m_settings.Noise);
    {
        std::lock_guard lock(m_mutex);
        m_latest.reset();
        m_arrival.reset();
        m_failure.clear();
    }
    m_arrivalAt = 0;
    m_stop = false;
    m_restart = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void LiveRun::Stop() {
    // The stream reads this flag through request.Stop and returns, which ends Run.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
    std::lock_guard lock(m_mutex);
    m_failure.clear();
}

std::string LiveRun::Failure() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void LiveRun::SetView(const LiveView& view) {
    std::lock_guard lock(m_mutex);
    m_view = view;
}

LiveView LiveRun::View() const {
    std::lock_guard lock(m_mutex);
    return m_view;
}

void LiveRun::Restart() { m_restart = true; }

void LiveRun::SetPlayed(PlayedFilters filters) {
    std::lock_guard lock(m_mutex);
    m_played = std::move(filters);
}

std::shared_ptr<const LiveCurve> LiveRun::Latest() const {
    std::lock_guard lock(m_mutex);
    return m_latest;
}

void LiveRun::Run() {
    const int outputs = m_io.Format().OutputChannels;
    StreamRequest request;
    request.Fill = [this, outputs](std::span<float> samples) {
        m_noise->FillFrames(samples, outputs, m_settings.Map);
    };
    request.Recorded = [this](std::span<const float> samples) { OnRecorded(samples); };
    request.Stop = &m_stop;
    const StreamResult result = m_io.Stream(request);
    if (!result.Ok) {
        std::lock_guard lock(m_mutex);
        m_failure = result.Error;
    }
    m_running = false;
}

void LiveRun::OnRecorded(std::span<const float> samples) {
    LiveAnalyser& analyser = *m_analyser;
    const int rate = m_settings.Analysis.SampleRate;
    // Exchanging the flag takes each request once. The reset comes before the push, so the
    // hold-off counts from these samples on: 200 ms at 48000 Hz leaves out the next 9600 frames.
    if (m_restart.exchange(false)) {
        analyser.Reset(static_cast<std::size_t>(m_settings.Holdoff.count() * rate / 1000));
        m_arrival.reset();
        m_arrivalAt = analyser.Recorded();
    }
    analyser.Push(samples, m_io.Format().InputChannels, m_settings.Map);
    if (!analyser.Due()) return;
    // The view and the filters are copied under the lock, so the update and the delay finder run
    // without holding it.
    LiveView view;
    PlayedFilters played;
    {
        std::lock_guard lock(m_mutex);
        view = m_view;
        played = m_played;
    }
    analyser.Update(view);
    // The delay finder's period in frames: 500 ms at 48000 Hz is 24000, and 0 turns it off.
    const auto every = static_cast<std::uint64_t>(m_settings.ArrivalEvery.count()) *
                       static_cast<std::uint64_t>(rate) / 1000;
    if (every > 0 && analyser.Recorded() - m_arrivalAt >= every) {
        m_arrivalAt = analyser.Recorded();
        m_arrival = analyser.ArrivalMs(played);
    }
    // The curve is copied, so a reader keeps its own snapshot while the next update overwrites the
    // analyser's.
    auto curve = std::make_shared<LiveCurve>(analyser.Curve());
    curve->ArrivalMs = m_arrival;
    {
        std::lock_guard lock(m_mutex);
        m_latest = std::move(curve);
    }
    if (updated) updated();
}

}  // namespace vantrel
