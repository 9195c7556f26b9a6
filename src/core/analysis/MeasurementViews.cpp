/*
 * Computes the numbers behind each measurement view from a ViewMeasurement. Frequency views
 * (magnitude, phase, excess phase, group delay) are read from its response curve. Time views
 * (impulse, step, waterfall, spectrogram) are read from its impulse, with the arrival placed at 0
 * ms. Local helpers share the work: TimeLine normalises and places any sampled series,
 * SpectrumDbAt turns a finished forward transform into dB at chosen frequencies, and LinearAt,
 * WrapDeg and Db shape phase and level. Phase views return an empty line when HasPhase fails, and
 * time views return an empty result when HasImpulse fails. MeasurementDips hands the response to
 * the EQ fitter instead.
 */
#include "core/analysis/MeasurementViews.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/autoeq/AmpEq.h"
#include "core/autoeq/ExcessPhase.h"
#include "core/autoeq/Fitter.h"
#include "core/autoeq/Smoothing.h"
#include "core/measure/Fft.h"

namespace vantrel {

namespace {

// Zero or negative magnitudes, and any level below this, are drawn at -200 dB, so no plot ever
// receives -inf.
constexpr double kFloorDb = -200.0;
// The frequencies the waterfall and the spectrogram are read at by default.
constexpr double kViewLowHz = 20.0;
constexpr double kViewHighHz = 20000.0;
constexpr double kWaterfallPointsPerOctave = 48.0;
// The group delay's slope spans at least this much of an octave.
constexpr double kNarrowestSlopeOctaves = 1.0 / 96.0;

// ViewKindName indexes this array by the enumerator's value, so its order must follow ViewKind
// exactly.
constexpr const char* kNames[] = {"magnitude", "phase",   "excess-phase", "group-delay",
                                  "impulse",   "step",    "waterfall",    "spectrogram"};

// Raised cosine clamped to its ends: 0 for t <= 0, 0.5 at t = 0.5, 1 for t >= 1.
double Rise(double t) { return 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(t, 0.0, 1.0)); }

double WrapDeg(double degrees) {
    // std::remainder rounds the quotient to nearest, even on ties, so 540 gives -180; the next
    // line turns that into 180, keeping results in (-180, 180].
    double wrapped = std::remainder(degrees, 360.0);
    if (wrapped <= -180.0) wrapped += 360.0;
    return wrapped;
}

double Db(double magnitude) {
    return magnitude > 0.0 ? std::max(20.0 * std::log10(magnitude), kFloorDb) : kFloorDb;
}

// Linear interpolation of `y` over rising `x`; held beyond the ends.
double LinearAt(const std::vector<double>& x, const std::vector<double>& y, double at) {
    // Needs non-empty, rising x; values outside the range hold the end values.
    if (at <= x.front()) return y.front();
    if (at >= x.back()) return y.back();
    // Because `at` lies strictly inside, `above` is in [1, size-1]. Example: x {100, 200, 400}, y
    // {0, 10, 30}, at 300 gives above 2, t 0.5 and 20.
    const auto above =
        static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), at) - x.begin());
    const double t = (at - x[above - 1]) / (x[above] - x[above - 1]);
    return y[above - 1] + t * (y[above] - y[above - 1]);
}

// A time line relative to the largest magnitude, linear or in dB, with the window when known.
TimeView TimeLine(const ViewMeasurement& m, const std::vector<double>& values, bool db) {
    TimeView view;
    if (values.empty()) return view;
    double peak = 0.0;
    for (const double v : values) peak = std::max(peak, std::abs(v));
    // An all-zero or NaN series keeps a divisor of 1, so the values pass through unscaled.
    if (!(peak > 0.0)) peak = 1.0;
    const double arrival = m.ArrivalSample();
    const double msPerSample = 1000.0 / m.SampleRate;
    view.Line.X.resize(values.size());
    view.Line.Y.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Times run in ms from the arrival. At 48 kHz, the sample 48 past the arrival sits at +1
        // ms.
        view.Line.X[i] = (static_cast<double>(i) - arrival) * msPerSample;
        // dB mode uses the magnitude, so the largest sample reads 0 dB and a negative peak reads 0
        // dB as well.
        view.Line.Y[i] = db ? Db(std::abs(values[i]) / peak) : values[i] / peak;
    }
    if (m.Window) {
        const double from = -m.Window->LeftMs;
        const double to = m.Window->RightMs;
        // The window curve is sampled at 401 evenly spaced times from -LeftMs to RightMs.
        const int steps = 400;
        for (int k = 0; k <= steps; ++k) {
            const double ms = from + (to - from) * k / steps;
            view.Window.X.push_back(ms);
            view.Window.Y.push_back(ResponseWindowWeight(*m.Window, ms));
        }
    }
    return view;
}

std::vector<double> DefaultHz(const ViewMeasurement& m, double pointsPerOctave) {
    const double rate = m.SampleRate;
    // The top frequency is capped at 0.475 of the rate: 20000 Hz is kept at 44.1 kHz, but 32 kHz
    // gives 15200 Hz.
    return LogFrequencyGrid(kViewLowHz, std::min(kViewHighHz, 0.475 * rate), pointsPerOctave);
}

// The level in dB of a transform held in `fft` (Forward done), read at `hz` with optional
// fractional-octave smoothing.
std::vector<double> SpectrumDbAt(RealFft& fft, int sampleRate, const std::vector<double>& hz,
                                 double fraction) {
    Curve spectrum;
    const double binHz = static_cast<double>(sampleRate) / static_cast<double>(fft.Size());
    spectrum.Hz.reserve(fft.Bins());
    spectrum.Db.reserve(fft.Bins());
    // The curve starts at bin 1, so it holds only frequencies above 0 Hz.
    for (std::size_t k = 1; k < fft.Bins(); ++k) {
        spectrum.Hz.push_back(static_cast<double>(k) * binHz);
        spectrum.Db.push_back(Db(std::abs(fft.Spectrum()[k])));
    }
    std::vector<double> at = hz;
    // Requested frequencies are clamped into the bins' span so reading never runs past either end.
    // With a 512-point transform at 48 kHz, 20 Hz is read at the 93.75 Hz bin.
    for (double& f : at) f = std::clamp(f, spectrum.LowHz(), spectrum.HighHz());
    return (fraction > 0.0 ? SmoothCurveAt(spectrum, fraction, at) : ResampleCurve(spectrum, at)).Db;
}

}  // namespace

std::string_view ViewKindName(ViewKind kind) { return kNames[static_cast<int>(kind)]; }

std::optional<ViewKind> ViewKindFromName(std::string_view name) {
    for (const ViewKind kind : kViewKinds) {
        if (ViewKindName(kind) == name) return kind;
    }
    return std::nullopt;
}

bool ViewNeedsPhase(ViewKind kind) { return kind != ViewKind::Magnitude; }

bool IsTimeView(ViewKind kind) {
    return kind == ViewKind::Impulse || kind == ViewKind::Step || kind == ViewKind::Waterfall ||
           kind == ViewKind::Spectrogram;
}

ViewLine MagnitudeView(const ViewMeasurement& m, double fraction) {
    const Curve curve = fraction > 0.0 ? SmoothCurve(m.Response, fraction) : m.Response;
    return {curve.Hz, curve.Db};
}

ViewLine PhaseView(const ViewMeasurement& m, bool wrapped) {
    if (!m.HasPhase()) return {};
    // Subtracting the arrival's linear phase leaves only what the delay does not explain.
    ViewLine line{m.Response.Hz, PhaseWithoutDelayDeg(m.Response, *m.ArrivalMs)};
    if (wrapped) {
        for (double& deg : line.Y) deg = WrapDeg(deg);
    } else if (!line.Y.empty()) {
        // Whole turns are free: the middle of the band lies within +-180.
        const double turns = std::round(line.Y[line.Y.size() / 2] / 360.0);
        // Example: a middle value of 725 degrees gives turns = 2, so every point drops by 720 and
        // the middle reads 5.
        for (double& deg : line.Y) deg -= 360.0 * turns;
    }
    return line;
}

ViewLine ExcessPhaseView(const ViewMeasurement& m, bool wrapped) {
    if (!m.HasPhase()) return {};
    const auto excess = ComputeExcessPhase(m.Response, m.ArrivalMs);
    // When no excess phase can be computed, the line is empty rather than partial.
    if (!excess) return {};
    ViewLine line{excess->Hz, excess->Deg};
    if (wrapped) {
        for (double& deg : line.Y) deg = WrapDeg(deg);
    }
    return line;
}

ViewLine GroupDelayView(const ViewMeasurement& m, double fraction) {
    if (!m.HasPhase() || m.Response.Size() < 2) return {};
    const double arrival = *m.ArrivalMs;
    const std::vector<double> phase = PhaseWithoutDelayDeg(m.Response, arrival);
    // `half` is half the slope span in octaves. Fraction 12 spans 1/12 octave (half 1/24).
    // Fraction 0, or any fraction above 96, spans 1/96.
    const double half = 0.5 * (fraction > 0.0 ? std::max(1.0 / fraction, kNarrowestSlopeOctaves)
                                              : kNarrowestSlopeOctaves);
    ViewLine line;
    // Each end of the grid is pulled in by half a span, so f1 and f2 stay within the measured
    // band.
    const double low = m.Response.LowHz() * std::exp2(half);
    const double high = m.Response.HighHz() * std::exp2(-half);
    for (const double hz : LogFrequencyGrid(low, high, 96.0)) {
        const double f1 = hz * std::exp2(-half);
        const double f2 = hz * std::exp2(half);
        const double slope =
            (LinearAt(m.Response.Hz, phase, f2) - LinearAt(m.Response.Hz, phase, f1)) / (f2 - f1);
        line.X.push_back(hz);
        // The slope is in degrees per Hz, and the delay in seconds is -slope/360. Adding the
        // arrival back makes it relative to the phase's time zero. Example: a slope of -0.36
        // degrees/Hz adds 1 ms.
        line.Y.push_back(arrival - slope / 360.0 * 1000.0);
    }
    return line;
}

double ResponseWindowWeight(const ResponseWindow& window, double ms) {
    // Negative sides are treated as zero width.
    const double left = std::max(window.LeftMs, 0.0);
    const double right = std::max(window.RightMs, 0.0);
    if (ms < -left || ms > right) return 0.0;
    // The rise spans -LeftMs to -LeftMs/2. With LeftMs 10, -7.5 ms weighs Rise(0.5) = 0.5.
    if (ms < -left / 2.0) return left > 0.0 ? Rise((ms + left) / (left / 2.0)) : 1.0;
    const double fall = right / 4.0;
    // With RightMs 500 the fall spans 375 to 500 ms, so 437.5 ms weighs 0.5.
    if (ms > right - fall) return fall > 0.0 ? Rise((right - ms) / fall) : 1.0;
    return 1.0;
}

TimeView ImpulseView(const ViewMeasurement& m, bool db) {
    if (!m.HasImpulse()) return {};
    return TimeLine(m, m.Impulse, db);
}

TimeView StepView(const ViewMeasurement& m, bool db) {
    if (!m.HasImpulse()) return {};
    // This is an unscaled running sum; TimeLine's normalisation sets its scale.
    std::vector<double> step(m.Impulse.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < step.size(); ++i) {
        sum += m.Impulse[i];
        step[i] = sum;
    }
    return TimeLine(m, step, db);
}

Waterfall ComputeWaterfall(const ViewMeasurement& m, const WaterfallSettings& settings) {
    Waterfall out;
    // The `!(x > 0)` forms also reject NaN settings.
    if (!m.HasImpulse() || settings.Slices < 1 || !(settings.WindowMs > 0.0) ||
        !(settings.RangeMs >= 0.0) || !(settings.RiseMs >= 0.0)) {
        return out;
    }
    const double rate = m.SampleRate;
    const double arrival = m.ArrivalSample();
    const auto size = static_cast<std::int64_t>(m.Impulse.size());
    const double rise = settings.RiseMs * rate / 1000.0;
    // At 48 kHz the defaults give a 24-sample rise and an end 14400 samples after the arrival,
    // capped at the last sample.
    const double end = std::min(arrival + settings.WindowMs * rate / 1000.0,
                                static_cast<double>(size - 1));
    const double fall = 0.1 * (end - arrival);
    // Every slice transforms the same span from first to last, so all slices share one frequency
    // resolution and differ only in their weights.
    const auto first = static_cast<std::int64_t>(std::max(0.0, std::floor(arrival - rise)));
    const auto last = static_cast<std::int64_t>(std::floor(end));
    if (last <= first) return out;
    out.Hz = settings.Hz.empty() ? DefaultHz(m, kWaterfallPointsPerOctave) : settings.Hz;
    RealFft fft(FastFftSize(static_cast<std::size_t>(last - first + 1)));
    for (int k = 0; k < settings.Slices; ++k) {
        const double startMs =
            settings.Slices > 1 ? settings.RangeMs * k / (settings.Slices - 1) : 0.0;
        const double start = arrival + startMs * rate / 1000.0;
        // A slice starting at or past the end stops the loop, so StartMs and Db can hold fewer
        // than Slices entries.
        if (start >= end) break;
        std::fill(fft.Time(), fft.Time() + fft.Size(), 0.0);
        for (std::int64_t i = first; i <= last; ++i) {
            const double t = static_cast<double>(i);
            double weight = 1.0;
            // Before the start, the weight climbs over `rise` samples: half a rise earlier weighs
            // 0.5, and anything earlier than a full rise weighs 0. A zero rise cuts hard.
            if (t < start) weight = rise > 0.0 ? Rise(1.0 - (start - t) / rise) : 0.0;
            if (t > end - fall) weight *= Rise((end - t) / fall);
            fft.Time()[static_cast<std::size_t>(i - first)] =
                weight * m.Impulse[static_cast<std::size_t>(i)];
        }
        fft.Forward();
        out.StartMs.push_back(startMs);
        // Levels follow the impulse's own scale, since slices are not normalised.
        out.Db.push_back(SpectrumDbAt(fft, m.SampleRate, out.Hz, settings.SmoothingFraction));
    }
    return out;
}

Spectrogram ComputeSpectrogram(const ViewMeasurement& m, const SpectrogramSettings& settings) {
    Spectrogram out;
    if (!m.HasImpulse() || settings.Columns < 1 || !(settings.WindowMs > 0.0) ||
        !(settings.ToMs > settings.FromMs) || !(settings.PointsPerOctave > 0.0)) {
        return out;
    }
    const double rate = m.SampleRate;
    const auto length =
        std::max<std::size_t>(8, static_cast<std::size_t>(settings.WindowMs * rate / 1000.0));
    // Twice as long a transform: the window's own resolution, read between its bins.
    RealFft fft(FastFftSize(2 * length));
    out.Hz = DefaultHz(m, settings.PointsPerOctave);
    const auto size = static_cast<std::int64_t>(m.Impulse.size());
    for (int c = 0; c < settings.Columns; ++c) {
        // Column times are spread evenly from FromMs to ToMs, which are measured from the arrival.
        const double ms = settings.Columns > 1 ? settings.FromMs + (settings.ToMs - settings.FromMs) *
                                                                      c / (settings.Columns - 1)
                                               : settings.FromMs;
        const double centre = m.ArrivalSample() + ms * rate / 1000.0;
        const auto start =
            static_cast<std::int64_t>(std::lround(centre - static_cast<double>(length) / 2.0));
        std::fill(fft.Time(), fft.Time() + fft.Size(), 0.0);
        for (std::size_t i = 0; i < length; ++i) {
            const std::int64_t n = start + static_cast<std::int64_t>(i);
            // Window samples outside the impulse stay zero, so columns near either end see less
            // signal.
            if (n < 0 || n >= size) continue;
            const double weight =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) /
                                      static_cast<double>(length));
            fft.Time()[i] = weight * m.Impulse[static_cast<std::size_t>(n)];
        }
        fft.Forward();
        out.TimesMs.push_back(ms);
        out.Db.push_back(SpectrumDbAt(fft, m.SampleRate, out.Hz, 0.0));
    }
    return out;
}

std::vector<JudgedDip> MeasurementDips(const ViewMeasurement& m) {
    if (m.Response.Size() < 2) return {};
    FitRequest request;
    request.Measurements = {m.Response};
    request.Target.Kind = TargetKind::Trend;
    // The amplifier's capabilities are built once, on the first call, and reused afterwards.
    static const EqCapabilities caps = AmplifierEqCapabilities();
    const FitResult fit = FitEq(request, caps);
    // A failed fit yields no dips instead of an error.
    return fit.Ok ? fit.Dips : std::vector<JudgedDip>{};
}

}  // namespace vantrel
