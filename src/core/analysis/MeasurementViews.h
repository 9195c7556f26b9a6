#pragma once

// The numbers behind each measurement view: the plots only draw what these return. Frequency
// views run over the measured points, time views over the impulse with the direct sound at 0 ms.

#include <optional>
#include <string_view>
#include <vector>

#include "core/analysis/ViewMeasurement.h"
#include "core/autoeq/DipJudge.h"

namespace vantrel {

enum class ViewKind {
    Magnitude,
    Phase,
    ExcessPhase,
    GroupDelay,
    Impulse,
    Step,
    Waterfall,
    Spectrogram,
};
inline constexpr ViewKind kViewKinds[] = {
    ViewKind::Magnitude, ViewKind::Phase,  ViewKind::ExcessPhase, ViewKind::GroupDelay,
    ViewKind::Impulse,   ViewKind::Step,   ViewKind::Waterfall,   ViewKind::Spectrogram,
};

// "magnitude", "phase", "excess-phase", "group-delay", "impulse", "step", "waterfall",
// "spectrogram".
std::string_view ViewKindName(ViewKind kind);
std::optional<ViewKind> ViewKindFromName(std::string_view name);
// Every view but the magnitude needs the phase (and with it the impulse).
bool ViewNeedsPhase(ViewKind kind);
bool IsTimeView(ViewKind kind);

// One line of a plot.
struct ViewLine {
    std::vector<double> X;
    std::vector<double> Y;
};

// The level, smoothed over 1/fraction octave (0: as measured).
ViewLine MagnitudeView(const ViewMeasurement& m, double fraction);

// The phase with the arrival taken out, in degrees: wrapped into (-180, 180] or continuous.
ViewLine PhaseView(const ViewMeasurement& m, bool wrapped);

// The measured phase minus the minimum phase of the magnitude, arrival taken out.
ViewLine ExcessPhaseView(const ViewMeasurement& m, bool wrapped);

// The group delay in ms, relative to the phase's time zero (a sweep's loopback): the slope of the
// phase over 1/fraction octave around each point (0: over 1/96 octave).
ViewLine GroupDelayView(const ViewMeasurement& m, double fraction);

// A time view: the line (ms from the arrival) and, when the measurement knows it, the window its
// response was computed through (0..1 over the same times).
struct TimeView {
    ViewLine Line;
    ViewLine Window;
};

// The impulse and the step response (its running sum), each relative to its largest magnitude:
// linear (-1..1) or in dB (0 dB at the top, nothing below -200).
TimeView ImpulseView(const ViewMeasurement& m, bool db);
TimeView StepView(const ViewMeasurement& m, bool db);

// The weight of the response window at `ms` from the arrival: a half-Hann rise over the first half
// of LeftMs, flat, and a half-Hann fall over the last quarter of RightMs.
double ResponseWindowWeight(const ResponseWindow& window, double ms);

// The cumulative spectral decay: slice k is the impulse from StartMs[k] on (a half-Hann rise over
// RiseMs ending there) to WindowMs after the arrival (falling over its last tenth), each slice's
// level in dB (20 log10 of its transform, as the impulse is scaled).
struct WaterfallSettings {
    double RangeMs = 30.0;  // the last slice starts this long after the arrival
    int Slices = 30;        // the first starts at the arrival
    double WindowMs = 300.0;
    double RiseMs = 0.5;
    double SmoothingFraction = 12.0;  // 0: none
    std::vector<double> Hz;           // where each slice is read; empty: 48 per octave
};
struct Waterfall {
    std::vector<double> Hz;
    std::vector<double> StartMs;
    std::vector<std::vector<double>> Db;  // [slice][frequency]
};
Waterfall ComputeWaterfall(const ViewMeasurement& m, const WaterfallSettings& settings = {});

// The level over time and frequency: Hann windows WindowMs long centred on each time.
struct SpectrogramSettings {
    double FromMs = -10.0;  // from the arrival
    double ToMs = 200.0;
    int Columns = 240;
    double WindowMs = 20.0;
    double PointsPerOctave = 24.0;
};
struct Spectrogram {
    std::vector<double> Hz;
    std::vector<double> TimesMs;
    std::vector<std::vector<double>> Db;  // [time][frequency]
};
Spectrogram ComputeSpectrogram(const ViewMeasurement& m, const SpectrogramSettings& settings = {});

// How the views are shown: the window's and the command line's choices.
struct ViewOptions {
    double SmoothingFraction = 0.0;  // magnitude and group delay; 0: as measured
    bool WrappedPhase = true;
    bool TimeDb = false;  // impulse and step in dB
    WaterfallSettings Waterfall;
    SpectrogramSettings Spectrogram;
};

// The dips the auto EQ would judge in this measurement with its default match range and
// smoothing, aimed at the measurement's own trend.
std::vector<JudgedDip> MeasurementDips(const ViewMeasurement& m);

}  // namespace vantrel
