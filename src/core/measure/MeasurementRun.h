#pragma once

// One measurement: capture the noise, play the sweep (several times when asked) while
// recording, and turn the recordings into an impulse, a response, an arrival time and the
// figures a person needs to trust them. The amplifier is not touched here: whoever calls this
// has already made it play the channel to be measured.

#include <atomic>
#include <chrono>
#include <complex>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/measure/AudioIo.h"
#include "core/measure/ImpulseAnalysis.h"
#include "core/measure/Sweep.h"

namespace vantrel {

struct ExactChannel;

inline constexpr int kMaxSweepRepeats = 32;

struct MeasureSettings {
    SweepSettings Sweep;
    int Sweeps = 1;          // played one after another and averaged, 1..kMaxSweepRepeats
    double NoiseMs = 250.0;  // recorded in silence before the first sweep; 0: no SNR
    // Recorded after each sweep has been played: room for the latency of card and server, the
    // distance and the decay.
    double TailMs = 500.0;
    ResponseWindow Window;
    int MaxHarmonic = 5;  // 2..9
    int DistortionPointsPerOctave = 12;
    // Allowed beyond the audio's own duration before a play/record call gives up.
    std::chrono::milliseconds TimeoutSlack{5000};
    // What the amplifier's own filters (crossovers, EQ; no delay) do to the channel measured,
    // when known: the start of the direct sound is then read from the speaker's own response, so
    // a new EQ or crossover does not move it. Empty: not known.
    std::function<std::complex<double>(double hz)> Played;
    // The channel's EQ alone, when known (it is part of `Played`): a new EQ then does not change
    // how much of the measurement the arrival is read from.
    std::function<std::complex<double>(double hz)> PlayedEq;
    // The channel's output level (its trim, 0 dB or less), when known: a new trim then does not
    // change it either (DirectSoundSearch::LevelDb).
    double PlayedLevelDb = 0.0;
};

struct MeasureResult {
    bool Ok = false;  // no errors: the response can be used
    bool Cancelled = false;
    int SampleRate = 0;
    int SweepsAveraged = 0;
    // The averaged impulse, circular, from the start of the (first) recording.
    std::vector<double> Impulse;
    std::optional<double> ReferenceSample;  // the loopback's arrival in Impulse
    std::optional<double> ArrivalSample;    // the direct sound's arrival in Impulse
    std::optional<double> ArrivalMs;        // direct sound after the loopback; only with one
    std::vector<ResponsePoint> Response;    // phase relative to the loopback (else the arrival)
    std::vector<DistortionPoint> Distortion;
    double LevelDbfs = -300.0;    // the microphone's RMS level during the sweep
    double PeakDbfs = -300.0;     // the microphone's highest sample
    std::optional<double> SnrDb;  // level over the noise captured before; not without a capture
    bool Clipped = false;
    // The sound server broke the recording up (a block dropped or a gap let in): the take is
    // refused, and measuring again is likely to work.
    bool Interrupted = false;
    // The microphone input records the sweep as it was played (wrong wiring or the wrong input
    // chosen): refused, with what to change.
    bool NotAcoustic = false;
    std::vector<std::string> Errors;  // each a sentence for the user
    std::vector<std::string> Notes;   // worth knowing, the result stands
};

struct MeasureControl {
    const std::atomic<bool>* Cancel = nullptr;
    std::function<void(const std::vector<float>& peaks)> Meter;  // per input channel, 0..1
    // Noise captured earlier at the same place: when it holds frames, the SNR comes from it and
    // no new capture is made; when empty, the capture made is left in it for the next time.
    AudioBuffer* Noise = nullptr;
    // How often the sweeps are played again after a take the sound server broke up; the note
    // says so when it happened.
    int RetriesWhenInterrupted = 0;
    // Called on the measuring thread once the sweeps that are analysed have been recorded (none
    // is played again after it), before the analysis: the caller may move on meanwhile.
    std::function<void()> Recorded = {};
};

// Tells the measurement the filters the amplifier plays the channel through (`Played` and
// `PlayedEq`) and its output level (`PlayedLevelDb`, from the channel's Gain).
void SetPlayedFilters(MeasureSettings& settings, const ExactChannel& played);

// Empty when the settings can be measured with, else what is wrong.
std::string CheckMeasureSettings(const MeasureSettings& settings);

// What one sweep plays: the sweep on the amplifier's output and on the loopback output, silence
// elsewhere, then TailMs of silence.
AudioBuffer BuildSweepOutput(const MeasureSettings& settings, const ChannelMap& map,
                             int outputChannels);
std::size_t SweepRecordFrames(const MeasureSettings& settings);
std::size_t NoiseRecordFrames(const MeasureSettings& settings);

// The analysis alone: recordings of each sweep (SweepRecordFrames long) and of the noise
// (nothing: no SNR). `deconvolver`, when given, must have been made for these settings; making
// one is the costly part that can happen while the sweep plays.
MeasureResult AnalyseSweeps(const MeasureSettings& settings, const ChannelMap& map,
                            std::span<const AudioBuffer> sweeps, const AudioBuffer* noise,
                            SweepDeconvolver* deconvolver = nullptr);

// What to do with the sweep level after a measurement played at `sweepLevelDbfs`: lower it when
// the microphone clipped or came within kGoodHeadroomDb of full scale, raise it when the sweep
// was less than kGoodSnrDb above the noise (as far as the headroom allows; the rest is the
// microphone's or the amplifier's gain to raise). Good: measure as it is.
inline constexpr double kGoodHeadroomDb = 1.0;
inline constexpr double kGoodSnrDb = 40.0;
struct LevelAdvice {
    bool Good = true;
    double ChangeDb = 0.0;      // of the sweep level: negative lowers it
    double GainNeededDb = 0.0;  // more than the sweep level can give, from a gain elsewhere
    std::string Text;           // "lower the sweep level by 7.0 dB (to -19.0 dBFS)", or empty
};
LevelAdvice AdviseLevel(const MeasureResult& result, double sweepLevelDbfs);

// Noise capture, sweeps and analysis through `io`.
MeasureResult RunMeasurement(AudioIo& io, const MeasureSettings& settings, const ChannelMap& map,
                             const MeasureControl& control = {});

}  // namespace vantrel
