#pragma once

// A live analysis running: the noise plays and the microphone and the loopback are recorded
// through an AudioIo stream on a thread of its own, which feeds the analyser and hands out each
// update's curve. The window and the command line only read what it hands out.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/live/LiveAnalyser.h"
#include "core/live/LiveNoise.h"
#include "core/measure/AudioIo.h"

namespace vantrel {

struct LiveRunSettings {
    LiveSettings Analysis;
    NoiseSettings Noise;
    ChannelMap Map;
    LiveView View;
    // After a restart is asked for, what is recorded for this long may still have been played
    // before the change that asked for it (the buffers of the sound server and the card), and is
    // left out of the new average.
    std::chrono::milliseconds Holdoff{200};
    // The delay finder runs this often (of sound recorded); 0: never.
    std::chrono::milliseconds ArrivalEvery{500};
};

// Empty when the settings can run on `format`, else what is wrong.
std::string CheckLiveRunSettings(const LiveRunSettings& settings, const AudioFormat& format);

class LiveRun {
public:
    // `io` outlives this.
    LiveRun(AudioIo& io, LiveRunSettings settings);
    ~LiveRun();  // stops
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Starts playing and analysing; false with the reason when the settings cannot run.
    bool Start(std::string* error = nullptr);
    // Stops the noise and the analysis and waits for them.
    void Stop();
    // Playing and analysing, until Stop or a failure of the audio.
    bool Running() const { return m_running.load(); }
    // Why the audio failed; empty while it runs and after Stop.
    std::string Failure() const;

    void SetView(const LiveView& view);
    LiveView View() const;
    // Restarts the average (after the holdoff).
    void Restart();
    // The filters the channel plays through, for the delay finder.
    void SetPlayed(PlayedFilters filters);
    // The newest update; null before the first.
    std::shared_ptr<const LiveCurve> Latest() const;

    // Called on the run's thread after each update (set before Start).
    std::function<void()> updated;

private:
    void Run();
    void OnRecorded(std::span<const float> samples);

    AudioIo& m_io;
    LiveRunSettings m_settings;
    std::unique_ptr<LiveAnalyser> m_analyser;
    std::unique_ptr<NoiseSource> m_noise;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_restart{false};
    std::uint64_t m_arrivalAt = 0;  // frames recorded at the delay finder's last run
    mutable std::mutex m_mutex;     // guards what follows
    LiveView m_view;
    PlayedFilters m_played;
    std::shared_ptr<const LiveCurve> m_latest;
    std::optional<double> m_arrival;
    std::string m_failure;
};

}  // namespace vantrel
