#pragma once

// What an impulse response from SweepDeconvolver tells: where the direct sound arrives, the
// frequency response through a window around it, and the harmonic distortion that the sweep
// placed before it.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/measure/Sweep.h"

namespace vantrel {

// The direct sound in a circular impulse: the first peak that reaches half the strongest one,
// at most `maxLeadSamples` before it (a reflection may be stronger than the direct sound, but a
// peak far earlier is a harmonic or noise). The position is refined between samples by
// band-limited interpolation. Nothing for an impulse that is all zero.
std::optional<double> FindArrival(std::span<const double> impulse, double maxLeadSamples);

// FindArrival, robust against noise for a band-limited direct sound: a subwoofer's slow hump,
// turned down far by its trim, may stand no higher than the spikes of the deconvolved noise. The
// impulse is taken as it is or as a running mean over a few widths, whichever stands out of its
// own average level the most; only where to look is told, the start is found by FindDirectSound.
std::optional<double> FindRoughArrival(std::span<const double> impulse, double maxLeadSamples);

// The top of `value` between `from` and `to` (where it has one top), by golden-section search
// until the interval is shorter than `tolerance`.
double GoldenSectionTop(const std::function<double(double)>& value, double from, double to,
                        double tolerance);

// The window the response is computed through, around the direct sound: a half-Hann rise over
// the first half of LeftMs before it, flat, and a half-Hann fall over the last quarter of RightMs
// after it. The
// default is long enough for 20 Hz; a gated window (a few ms right) leaves out reflections and
// is valid only above about 1000 / RightMs Hz.
struct ResponseWindow {
    double LeftMs = 10.0;
    double RightMs = 500.0;
};

struct ResponsePoint {
    double Hz = 0.0;
    double Db = 0.0;        // 0 dB: the played sweep's level arrives unchanged
    double PhaseDeg = 0.0;  // (-180, 180], relative to the time reference
};

// The response at every transform bin from `minHz` to `maxHz`, without the band limit of the
// deconvolution that made the impulse.
// `arrival` places the window;
// `reference` (samples, may be fractional) is the time zero of the phase. The window is shortened
// to `maxRightSamples` after the arrival when it would reach further (into the harmonics).
std::vector<ResponsePoint> ComputeResponse(std::span<const double> impulse,
                                           const SweepDeconvolver& deconvolver, double arrival,
                                           double reference, const ResponseWindow& window,
                                           double maxRightSamples, double minHz, double maxHz);

// Harmonic distortion per frequency of the fundamental.
struct DistortionPoint {
    double Hz = 0.0;
    double ThdPercent = 0.0;              // all harmonics that fit below the sweep's end
    std::vector<double> HarmonicPercent;  // [0] is the second harmonic, [1] the third, ...
};

// THD from harmonic 2 up to `maxHarmonic` (2..9), on a grid of `pointsPerOctave` from 20 Hz (or
// the sweep's start) to where the second harmonic leaves the sweep.
std::vector<DistortionPoint> ComputeDistortion(std::span<const double> impulse,
                                               const SweepSettings& sweep, double arrival,
                                               int maxHarmonic, int pointsPerOctave);

}  // namespace vantrel
