#pragma once

// The exponential (logarithmic) sine sweep a measurement plays, and its deconvolution.
//
// The sweep's frequency rises by the same number of octaves every second, so each octave gets
// the same time and the harmonics a distorting system adds come out of the deconvolution as
// impulses *before* the linear one: harmonic k leads it by HarmonicLeadSamples(k).

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/measure/Fft.h"

namespace vantrel {

inline constexpr int kDefaultMeasureSampleRate = 48000;
inline constexpr std::size_t kMinSweepLength = std::size_t{1} << 15;
inline constexpr std::size_t kMaxSweepLength = std::size_t{1} << 20;
inline constexpr std::size_t kDefaultSweepLength = std::size_t{1} << 18;

struct SweepSettings {
    int SampleRate = kDefaultMeasureSampleRate;
    std::size_t Length = kDefaultSweepLength;  // samples, kMinSweepLength..kMaxSweepLength
    double LevelDbfs = -12.0;                  // the sweep's peak, -60..0
    // Swept a little beyond 20 Hz..20 kHz so that the fades stay outside that band.
    double StartHz = 10.0;
    double EndHz = 22000.0;
    double FadeInOctaves = 0.5;
    double FadeOutOctaves = 1.0 / 16.0;
};

// Empty when the settings can be swept, else what is wrong ("sweep length 100 samples is
// outside 32768..1048576").
std::string CheckSweepSettings(const SweepSettings& sweep);

// The sweep's samples, or nothing when CheckSweepSettings refuses the settings.
std::vector<double> GenerateSweep(const SweepSettings& sweep);

// Samples per e-fold of frequency (the sweep's rate constant).
double SweepRateSamples(const SweepSettings& sweep);
// How far harmonic k's impulse lies before the linear one, in samples.
double HarmonicLeadSamples(const SweepSettings& sweep, int harmonic);

// The band limit the deconvolution leaves at the low end: a fourth-order Butterworth high-pass
// an octave below the sweep's start. It is causal, so that no ringing precedes the direct sound
// (a window close before it would cut that off and change the bass), and it is known exactly, so
// the response divides it out again.
std::complex<double> SweepBandLimit(const SweepSettings& sweep, double hz);

// Turns recordings of the sweep into impulse responses: each recording's spectrum times the
// sweep's regularised inverse spectrum. Within the swept band the inverse is exact (but for
// SweepBandLimit), outside it falls away, so the impulse is band-limited to the sweep rather
// than noisy.
//
// The impulse is circular, Size() samples long: index i is i samples after the recording started
// and negative times (the harmonics, when the latency is shorter than their lead) wrap to the
// end. One object serves any number of recordings up to the frames it was made for; it is not
// shared between threads.
class SweepDeconvolver {
public:
    SweepDeconvolver(const SweepSettings& sweep, std::size_t recordFrames);

    bool Ok() const { return !m_inverse.empty(); }
    std::size_t Size() const { return m_fft.Size(); }
    const SweepSettings& Sweep() const { return m_sweep; }

    // The band limit the impulses carry at `hz`: SweepBandLimit and the minimum-phase roll-off
    // of the regularisation below the sweep. 1 within the band but for a phase that a response
    // divides out.
    std::complex<double> BandLimit(double hz) const;

    // Channel `channel` of an interleaved recording with `channels` channels; frames beyond those
    // planned for are ignored. The impulse stays valid until the next call (no copy of a few
    // megabytes per channel); empty when the channel does not exist.
    std::span<const double> Deconvolve(std::span<const float> interleaved, int channels,
                                       int channel);

private:
    SweepSettings m_sweep;
    RealFft m_fft;
    std::size_t m_recordFrames;
    std::vector<std::complex<double>> m_inverse;  // scaled by 1 / Size()
    std::vector<double> m_lowPhase;               // radians per bin
};

// Impulse length for recordings of `recordFrames` frames: room for the recording and for the
// harmonics up to the fifth.
std::size_t ImpulseSizeFor(const SweepSettings& sweep, std::size_t recordFrames);

}  // namespace vantrel
