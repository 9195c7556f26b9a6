#pragma once

// The live transfer function of what plays: the microphone against the loopback, so that the
// noise's own spectrum and the sound card drop out. Both are kept in rings; every update takes
// the newest frame of each into averaged spectra (the cross-spectrum and both auto-spectra), and
// the curve is the cross-spectrum over the loopback's auto-spectrum, with the coherence telling
// at each frequency how much of the microphone the loopback explains (1: all of it; noise, a
// reflection longer than the frame or distortion lower it). The transforms are planned once.
// Without a loopback the microphone is analysed alone, in fractional-octave bands.
//
// One object is used by one thread at a time.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/autoeq/Smoothing.h"
#include "core/live/LiveNoise.h"
#include "core/measure/AudioIo.h"
#include "core/measure/Fft.h"

namespace vantrel {

enum class LiveAveraging : std::uint8_t { Fast, Medium, Slow, UntilReset };

// The exponential averaging's time constant: about 0.25, 1 and 4 s; 0 for UntilReset, where every
// frame since the average restarted counts alike (a microphone moved around the head).
double AveragingSeconds(LiveAveraging averaging);
// "fast", "medium", "slow", "until reset".
const char* AveragingName(LiveAveraging averaging);

struct LiveSettings {
    int SampleRate = 48000;
    std::size_t Frame = kLiveFrame;  // samples per transform: a power of two, 1024..65536
    std::size_t Hop = 2400;          // new samples per update: 20 updates a second
    // The noise repeats every Frame samples: a frame holds whole periods and needs no window.
    // Otherwise (random noise) each frame is Hann-windowed, and the loopback is read earlier by
    // the sound's delay, so that both frames hold the same noise.
    bool Periodic = true;
    // A loopback is recorded: the transfer function is measured. Without one, only the
    // microphone's bands.
    bool Loopback = true;
    // How far the loopback may be read ahead of the microphone, and how much of the rings an
    // update that comes late may still find.
    std::size_t MaxLag = 4800;
    // The noise's low edge (NoiseSettings::LowHz): the impulse response is band-limited below it
    // as a sweep's is below its start.
    double NoiseLowHz = 10.0;
    // The curve's points: from LowHz to HighHz at PointsPerOctave.
    double LowHz = 20.0;
    double HighHz = 20000.0;
    double PointsPerOctave = 48.0;
};

// Empty when the settings can be analysed with, else what is wrong.
std::string CheckLiveSettings(const LiveSettings& settings);

// What may change while the analysis runs.
struct LiveView {
    LiveAveraging Averaging = LiveAveraging::Fast;
    int Smoothing = 6;     // 1/N octave: 3, 6 or 12; 0 none
    int BandFraction = 3;  // the microphone's bands: 1/N octave, 1..24
};

// What an update shows.
struct LiveCurve {
    std::uint64_t Updates = 0;     // frames analysed since the start
    std::uint64_t Averaged = 0;    // frames in the average since it restarted
    double AveragedSeconds = 0.0;  // of sound, since it restarted
    int Smoothing = 0;             // as the view asked
    std::vector<double> Hz;        // the curve's points
    // The transfer function, smoothed: 0 dB is the loopback's level. Empty without a loopback.
    std::vector<double> Db;
    std::vector<double> PhaseDeg;   // against the loopback, at the nearest bin
    std::vector<double> Coherence;  // 0..1, smoothed as the level
    // The microphone in fractional-octave bands: centre and RMS level in dBFS (full scale 0 dB).
    std::vector<double> BandHz;
    std::vector<double> BandDb;
    double MicDbfs = -300.0;  // RMS over the last frame
    double LoopDbfs = -300.0;
    bool Clipped = false;  // an input reached full scale since the last update
    // The delay finder's last answer (ArrivalMs), where it runs.
    std::optional<double> ArrivalMs;
};

// The filters the amplifier plays the channel through, as the measurement is told them
// (MeasureSettings::Played and PlayedEq): the delay finder reads the start of the speaker's own
// response with them taken out.
struct PlayedFilters {
    std::function<std::complex<double>(double hz)> Played;
    std::function<std::complex<double>(double hz)> PlayedEq;
};

class LiveAnalyser {
public:
    explicit LiveAnalyser(const LiveSettings& settings);
    ~LiveAnalyser();
    LiveAnalyser(const LiveAnalyser&) = delete;
    LiveAnalyser& operator=(const LiveAnalyser&) = delete;

    bool Ok() const { return m_ok; }
    const LiveSettings& Settings() const { return m_settings; }

    // Recorded frames: `channels` interleaved samples each, the microphone and the loopback where
    // `map` says.
    void Push(std::span<const float> interleaved, int channels, const ChannelMap& map);
    // Frames recorded so far.
    std::uint64_t Recorded() const { return m_written; }
    // An update has Hop new frames to take, and a whole frame since the average restarted.
    bool Due() const;
    // Takes the newest frame into the averages and works out the curve.
    void Update(const LiveView& view);
    // The curve of the last update (the view's smoothing applied again when it changed since).
    const LiveCurve& Curve() const { return m_curve; }
    // Restarts the average with the frames recorded from `holdoff` frames after now: what comes
    // sooner may still have been played before the change that asked for the restart.
    void Reset(std::size_t holdoff = 0);

    // The averaged transfer function and coherence per bin (bin k at k * SampleRate / Frame Hz);
    // empty before the first update or without a loopback.
    std::vector<std::complex<double>> TransferFunction() const;
    std::vector<double> BinCoherence() const;

    // The delay finder: when the direct sound arrives after the loopback, in ms, read from the
    // averaged impulse response as a sweep's arrival is (where the speaker's response starts, the
    // amplifier's filters taken out). Nothing without a loopback, before the first update, or
    // when the impulse shows no arrival.
    std::optional<double> ArrivalMs(const PlayedFilters& played = {});

private:
    void ReadFrame(const std::vector<float>& ring, std::uint64_t end, double* out) const;
    void FindLag();
    void MakeCurve(const LiveView& view);
    const SmoothingPlan& PlanFor(int smoothing);

    LiveSettings m_settings;
    bool m_ok = false;
    std::vector<float> m_mic;  // rings, a power of two long
    std::vector<float> m_loop;
    std::uint64_t m_written = 0;
    std::uint64_t m_lastUpdate = 0;  // m_written at the last update
    std::uint64_t m_validFrom = 0;   // the first frame the average may hold
    float m_micPeak = 0.0f;
    float m_loopPeak = 0.0f;
    // The loopback is read this many samples ahead of the microphone (random noise only).
    std::size_t m_lag = 0;
    bool m_lagKnown = false;
    std::vector<double> m_window;  // empty: rectangular
    double m_windowPower = 0.0;    // sum of the window's squares
    std::unique_ptr<RealFft> m_micFft;
    std::unique_ptr<RealFft> m_loopFft;
    std::vector<double> m_sxx;  // averaged spectra, one per bin
    std::vector<double> m_syy;
    std::vector<std::complex<double>> m_sxy;
    std::uint64_t m_averaged = 0;
    std::uint64_t m_updates = 0;
    std::vector<double> m_binHz;  // bins 1..Nyquist
    std::vector<double> m_grid;
    std::map<int, std::unique_ptr<SmoothingPlan>> m_plans;  // by smoothing
    std::map<int, std::pair<std::vector<double>, std::unique_ptr<SmoothingPlan>>> m_bandPlans;
    std::vector<double> m_power;  // scratch, per bin from 1
    std::vector<double> m_coherence;
    std::vector<double> m_smoothed;
    std::vector<double> m_scratch;
    LiveCurve m_curve;
    LiveView m_lastView;
};

}  // namespace vantrel
