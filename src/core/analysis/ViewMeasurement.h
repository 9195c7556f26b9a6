#pragma once

// A measurement as the measurement views read it: the response with its phase when known, and
// the impulse, whether measured (an impulse response as WAV) or made from a response with a
// phase (a text export, our own sweeps). One kind of object for files, sweeps and predictions.

#include <complex>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/autoeq/Curve.h"
#include "core/measure/ImpulseAnalysis.h"

namespace vantrel {

// Impulses longer than this are cut after it: far beyond any car's or room's decay.
inline constexpr std::size_t kMaxViewImpulseSamples = std::size_t{1} << 21;

struct ViewMeasurement {
    std::string Name;
    // Phase (when there is one) relative to the time zero of the source: the loopback for a
    // sweep, the file's first sample for an impulse, whatever the exporting tool used otherwise.
    Curve Response;
    // Where the direct sound starts, relative to that time zero; nothing without a phase.
    std::optional<double> ArrivalMs;
    // The impulse, when there is a phase to make it from; Impulse[ZeroSample] is the time zero
    // (between samples, or even outside the impulse).
    int SampleRate = 0;
    std::vector<double> Impulse;
    double ZeroSample = 0.0;
    // The window the response was computed through, around the arrival, when known.
    std::optional<ResponseWindow> Window;

    bool HasPhase() const { return ArrivalMs.has_value(); }
    bool HasImpulse() const { return !Impulse.empty() && SampleRate > 0; }
    // The sample (fractional) where the direct sound starts.
    double ArrivalSample() const {
        return ZeroSample + ArrivalMs.value_or(0.0) * SampleRate / 1000.0;
    }
};

// From a response. `arrivalMs` is the direct sound's start when the source knows it (a sweep's
// header); otherwise it is read from the phase. A response with a phase gets an impulse made from
// it (the magnitude faded out beyond each end).
ViewMeasurement ViewFromResponse(std::string name, Curve response,
                                 std::optional<double> arrivalMs = std::nullopt,
                                 std::optional<ResponseWindow> window = std::nullopt);

// From an impulse (one channel): the response through the window around its direct sound, phase
// relative to the first sample.
ViewMeasurement ViewFromImpulse(std::string name, std::span<const double> impulse, int sampleRate,
                                const ResponseWindow& window = ResponseWindow{});

// The measurement through a filter (an EQ, given as its complex response): the response, its
// phase and the impulse change, the arrival stays. A measurement without phase gets the
// filter's magnitude only.
ViewMeasurement WithFilter(const ViewMeasurement& measurement,
                           const std::function<std::complex<double>(double hz)>& filter,
                           std::string name);

struct ViewMeasurementRead {
    std::optional<ViewMeasurement> Data;
    std::string Error;  // "line 12: ..." or what is wrong with the file; empty on success
    std::string Note;   // worth saying, the measurement stands (a channel of several used)
};

// A measurement file: text (frequency, level and optionally phase per line; a sweep's header
// gives its arrival and window) or an impulse response as WAV (its first channel).
ViewMeasurementRead LoadViewMeasurement(const std::filesystem::path& path);
ViewMeasurementRead ParseViewMeasurement(std::string_view bytes, std::string name);

}  // namespace vantrel
