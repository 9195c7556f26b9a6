/*
 * Checks sweep settings, generates the exponential sine sweep and turns recordings of it into
 * impulse responses. Everything hangs on one rate constant, SweepRateSamples (Length / ln(EndHz /
 * StartHz)), which sets the sweep's phase, the fade lengths and the harmonics' leads.
 * SweepDeconvolver's constructor computes, once, a regularised inverse of the sweep's spectrum
 * whose regularisation rises outside the swept band; the low-end part is made minimum phase and
 * the Butterworth high-pass is multiplied in, and BandLimit reports that combined factor for a
 * response to divide out. Deconvolve reuses the FFT's buffers, so each call overwrites the impulse
 * the previous call returned.
 */
#include "core/measure/Sweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/model/TuneExchange.h"

namespace vantrel {

namespace {

constexpr double kPi = std::numbers::pi;
// Impulses are sized to leave room for harmonics up to this one.
constexpr int kHarmonicsRoomFor = 5;

// Regularisation relative to the strongest bin: negligible inside the band, dominant outside.
constexpr double kInBandRegularisation = 1e-10;
constexpr double kOutOfBandRegularisation = 1e-1;
// Width of the cosine step between the two, in octaves, just outside the swept band.
constexpr double kRegularisationStepOctaves = 0.5;

// One octave is ln 2 e-folds of frequency. With the defaults the rate is 262144 / ln 2200 ≈ 34062
// samples, so the half-octave fade-in lasts about 11805 samples.
double FadeSamples(const SweepSettings& sweep, double octaves) {
    return SweepRateSamples(sweep) * octaves * std::numbers::ln2;
}

}  // namespace

// Returns the first failed check only. EndHz ≥ 4·StartHz is the two-octave rule; the negated
// comparisons on the fades also turn away NaN, and the fades together must fit in the swept
// octaves (about 11.1 for the defaults).
std::string CheckSweepSettings(const SweepSettings& sweep) {
    if (sweep.SampleRate < 8000 || sweep.SampleRate > 192000) {
        return "sample rate " + std::to_string(sweep.SampleRate) + " Hz is outside 8000..192000";
    }
    if (sweep.Length < kMinSweepLength || sweep.Length > kMaxSweepLength) {
        return "sweep length " + std::to_string(sweep.Length) + " samples is outside " +
               std::to_string(kMinSweepLength) + ".." + std::to_string(kMaxSweepLength);
    }
    if (!std::isfinite(sweep.LevelDbfs) || sweep.LevelDbfs < -60.0 || sweep.LevelDbfs > 0.0) {
        return "sweep level " + DecimalText(sweep.LevelDbfs, 1) + " dBFS is outside -60..0";
    }
    const double nyquist = 0.5 * sweep.SampleRate;
    if (!std::isfinite(sweep.StartHz) || !std::isfinite(sweep.EndHz) || sweep.StartHz < 1.0 ||
        sweep.EndHz >= nyquist || sweep.EndHz < 4.0 * sweep.StartHz) {
        return "sweep range " + DecimalText(sweep.StartHz, 1) + ".." + DecimalText(sweep.EndHz, 1) +
               " Hz must start at 1 Hz or more, span two octaves and end below " +
               DecimalText(nyquist, 0) + " Hz";
    }
    if (!(sweep.FadeInOctaves >= 0.0) || !(sweep.FadeOutOctaves >= 0.0) ||
        sweep.FadeInOctaves + sweep.FadeOutOctaves > std::log2(sweep.EndHz / sweep.StartHz)) {
        return "the sweep's fades are longer than the sweep";
    }
    return {};
}

double SweepRateSamples(const SweepSettings& sweep) {
    return static_cast<double>(sweep.Length) / std::log(sweep.EndHz / sweep.StartHz);
}

// Harmonic k reaches a frequency when the fundamental was at 1/k of it, ln k e-folds earlier; with
// the defaults harmonic 2 leads by about 34062·0.693 ≈ 23610 samples.
double HarmonicLeadSamples(const SweepSettings& sweep, int harmonic) {
    return SweepRateSamples(sweep) * std::log(static_cast<double>(harmonic));
}

// The corner is at half StartHz (5 Hz by default), where the magnitude is 1/√2 (−3 dB); below it
// the response falls by 24 dB per octave.
std::complex<double> SweepBandLimit(const SweepSettings& sweep, double hz) {
    // s normalised to the corner; the two sections of a fourth-order Butterworth.
    const std::complex<double> s(0.0, hz / (0.5 * sweep.StartHz));
    const std::complex<double> s2 = s * s;
    return s2 * s2 /
           ((s2 + 2.0 * std::sin(kPi / 8.0) * s + 1.0) *
            (s2 + 2.0 * std::cos(kPi / 8.0) * s + 1.0));
}

std::vector<double> GenerateSweep(const SweepSettings& sweep) {
    if (!CheckSweepSettings(sweep).empty()) {
        return {};
    }
    const double rate = SweepRateSamples(sweep);
    const double amplitude = std::pow(10.0, sweep.LevelDbfs / 20.0);
    const double startCycles = sweep.StartHz / sweep.SampleRate;  // cycles per sample
    const double fadeIn = FadeSamples(sweep, sweep.FadeInOctaves);
    const double fadeOut = FadeSamples(sweep, sweep.FadeOutOctaves);
    const double length = static_cast<double>(sweep.Length);
    std::vector<double> samples(sweep.Length);
    for (std::size_t i = 0; i < sweep.Length; ++i) {
        const double n = static_cast<double>(i);
        // The instantaneous frequency is StartHz·e^(n/rate), so the last sample reaches EndHz;
        // expm1 keeps the phase accurate for small n.
        const double phase = 2.0 * kPi * startCycles * rate * std::expm1(n / rate);
        double gain = amplitude;
        // A zero-length fade never triggers, since n and fromEnd are never negative, so there is
        // no division by zero.
        if (n < fadeIn) {
            gain *= 0.5 - 0.5 * std::cos(kPi * n / fadeIn);
        }
        const double fromEnd = length - 1.0 - n;
        if (fromEnd < fadeOut) {
            gain *= 0.5 - 0.5 * std::cos(kPi * fromEnd / fadeOut);
        }
        samples[i] = gain * std::sin(phase);
    }
    return samples;
}

// With the defaults the fifth harmonic leads by about 34062·ln 5 ≈ 54820 samples, and twice that
// is about 109640; longer recordings decide the size instead.
std::size_t ImpulseSizeFor(const SweepSettings& sweep, std::size_t recordFrames) {
    // The recording must fit for the deconvolution to be exact; the harmonics, wrapped round to
    // the end, need room before the linear impulse.
    const auto harmonics =
        static_cast<std::size_t>(std::ceil(2.0 * HarmonicLeadSamples(sweep, kHarmonicsRoomFor)));
    return FastFftSize(std::max(recordFrames, harmonics));
}

// Invalid settings or zero frames leave m_inverse empty, so Ok() is false, BandLimit gives 1 and
// Deconvolve gives nothing.
SweepDeconvolver::SweepDeconvolver(const SweepSettings& sweep, std::size_t recordFrames)
    : m_sweep(sweep), m_fft(ImpulseSizeFor(sweep, recordFrames)), m_recordFrames(recordFrames) {
    const std::vector<double> samples = GenerateSweep(sweep);
    if (samples.empty() || recordFrames == 0) {
        return;
    }
    const std::size_t size = m_fft.Size();
    std::fill(m_fft.Time(), m_fft.Time() + size, 0.0);
    std::copy(samples.begin(), samples.end(), m_fft.Time());
    m_fft.Forward();

    const std::size_t bins = m_fft.Bins();
    const std::complex<double>* spectrum = m_fft.Spectrum();
    // Both regularisation levels are scaled by the peak power, so they do not depend on the
    // sweep's level or length.
    double strongest = 0.0;
    for (std::size_t k = 0; k < bins; ++k) {
        strongest = std::max(strongest, std::norm(spectrum[k]));
    }
    const double binHz = static_cast<double>(sweep.SampleRate) / static_cast<double>(size);
    // How far outside the swept band, as a 0..1 blend over the regularisation's step.
    auto outside = [](double octaves) {
        const double t = std::clamp(octaves / kRegularisationStepOctaves, 0.0, 1.0);
        return 0.5 - 0.5 * std::cos(kPi * t);
    };
    const double lowEdge = 0.5 * sweep.StartHz;
    const double inBand = strongest * kInBandRegularisation;
    const double outOfBand = strongest * (kOutOfBandRegularisation - kInBandRegularisation);
    m_inverse.resize(bins);
    std::vector<double> lowLog(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        const double hz = static_cast<double>(k) * binHz;
        // The low term blends in from half StartHz down to half an octave below it (5 Hz to about
        // 3.54 Hz by default; DC takes the full amount). The high term reaches full strength only
        // half an octave above EndHz, so at 48 kHz it ends at Nyquist, 0.125 octave up, with about
        // 15 % of its full value.
        const double low = outOfBand * outside(hz > 0.0 ? std::log2(lowEdge / hz) : 1e9);
        const double high = outOfBand * outside(std::log2(std::max(hz, 1.0) / sweep.EndHz));
        const double power = std::norm(spectrum[k]);
        // conj(S) / (|S|² + regularisation) is nearly 1/S where the sweep has energy and falls
        // toward zero where the regularisation dominates.
        m_inverse[k] =
            std::conj(spectrum[k]) / ((power + inBand + low + high) * static_cast<double>(size));
        // What the low-end regularisation leaves of the spectrum: 1 within the band.
        lowLog[k] = std::log(std::max((power + inBand) / (power + inBand + low), 1e-30));
    }

    // That low-end band limit is made minimum phase (through the folded cepstrum), so that it
    // rings only after the impulse, like SweepBandLimit; BandLimit() gives the phase back.
    m_lowPhase = MinimumPhase(m_fft, lowLog);
    // The Butterworth high-pass goes on after the phase, so the impulses carry exactly the factor
    // that BandLimit reports.
    for (std::size_t k = 0; k < bins; ++k) {
        const double hz = static_cast<double>(k) * binHz;
        m_inverse[k] *= std::polar(1.0, m_lowPhase[k]) * SweepBandLimit(sweep, hz);
    }
}

// The phase is interpolated linearly between the two bins around hz, clamped to the last pair; at
// 48 kHz with 524288 bins' worth of FFT, 20 Hz falls at bin 218.45 and is weighted 0.55 from bin
// 218 and 0.45 from bin 219.
std::complex<double> SweepDeconvolver::BandLimit(double hz) const {
    if (!Ok()) {
        return 1.0;
    }
    const double bin = hz * static_cast<double>(m_fft.Size()) / m_sweep.SampleRate;
    const auto low =
        static_cast<std::size_t>(std::clamp(bin, 0.0, static_cast<double>(m_lowPhase.size() - 2)));
    const double t = std::clamp(bin - static_cast<double>(low), 0.0, 1.0);
    const double phase = m_lowPhase[low] * (1.0 - t) + m_lowPhase[low + 1] * t;
    return std::polar(1.0, phase) * SweepBandLimit(m_sweep, hz);
}

// Takes one channel of at most the planned frames, zero-fills the rest of the FFT buffer,
// multiplies by the inverse and transforms back in place; the span points into that buffer.
std::span<const double> SweepDeconvolver::Deconvolve(std::span<const float> interleaved,
                                                     int channels, int channel) {
    if (!Ok() || channels <= 0 || channel < 0 || channel >= channels) {
        return {};
    }
    const std::size_t size = m_fft.Size();
    const auto stride = static_cast<std::size_t>(channels);
    const std::size_t frames = std::min(interleaved.size() / stride, m_recordFrames);
    double* time = m_fft.Time();
    for (std::size_t i = 0; i < frames; ++i) {
        time[i] = interleaved[i * stride + static_cast<std::size_t>(channel)];
    }
    std::fill(time + frames, time + size, 0.0);
    m_fft.Forward();
    std::complex<double>* spectrum = m_fft.Spectrum();
    for (std::size_t k = 0; k < m_fft.Bins(); ++k) {
        spectrum[k] *= m_inverse[k];
    }
    m_fft.Inverse();
    return {time, size};
}

}  // namespace vantrel
