/*
 * Produces a measurement view as export text: ViewText first refuses a phase view when the
 * measurement has no phase, then picks the view by kind. Frequency views go through FrequencyText,
 * which puts Header's '*' lines first and then one row per point of the view's line. The impulse
 * and the step go through TimeText, which writes a header of values and then one sample per line.
 * Waterfall, spectrogram and any kind not handled give nothing.
 */
#include "core/analysis/ViewText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/model/TuneExchange.h"

namespace vantrel {

namespace {

// The name lands in a '*' comment line, so a newline inside it would start an uncommented line
// that a reader takes for data.
std::string OneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// "%.9g" keeps up to nine significant digits and switches to exponent form for very small or large
// values, which fits in 32 bytes.
std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

std::string Header(const ViewMeasurement& m, const std::string& what) {
    std::string text = "* " + what + " saved by Vantrel\n";
    text += "* Measurement: " + OneLine(m.Name) + "\n";
    if (m.ArrivalMs) text += "* Arrival: " + DecimalText(*m.ArrivalMs, 3) + " ms\n";
    return text;
}

// line.Y is read at every index of line.X, so it must be at least as long; withLevel puts the
// measurement's own level between frequency and value, 0 where CurveDbAt has none.
std::string FrequencyText(const ViewMeasurement& m, const std::string& what,
                          const std::string& columns, const ViewLine& line, bool withLevel,
                          int decimals) {
    std::string text = Header(m, what) + "* Freq(Hz) " + columns + "\n";
    for (std::size_t i = 0; i < line.X.size(); ++i) {
        text += DecimalText(line.X[i], 3) + " ";
        if (withLevel) {
            text += DecimalText(CurveDbAt(m.Response, line.X[i]).value_or(0.0), 3) + " ";
        }
        text += DecimalText(line.Y[i], decimals) + "\n";
    }
    return text;
}

std::string TimeText(const ViewMeasurement& m, const std::string& what, bool step) {
    std::vector<double> values = m.Impulse;
    // The step is the running sum of the impulse: samples 1, -0.5, 0.25 become 1, 0.5, 0.75.
    if (step) {
        double sum = 0.0;
        for (double& v : values) v = sum += v;
    }
    // The strict comparison keeps the first of equal peaks; the peak value written keeps its sign.
    std::size_t peak = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::abs(values[i]) > std::abs(values[peak])) peak = i;
    }
    const double rate = m.SampleRate;
    std::string text = Header(m, what);
    text += "* IR is not normalised\n* IR window has not been applied\n";
    text += Number(values.empty() ? 0.0 : values[peak]) + " // Peak value before normalisation\n";
    text += std::to_string(peak) + " // Peak index\n";
    text += std::to_string(values.size()) + " // Response length\n";
    text += Number(1.0 / rate) + " // Sample interval (seconds)\n";
    // Time zero is the direct sound's arrival.
    text += Number(-m.ArrivalSample() / rate) + " // Start time (seconds)\n";
    text += "* Data start\n";
    for (const double v : values) text += Number(v) + "\n";
    return text;
}

}  // namespace

std::optional<std::string> ViewText(const ViewMeasurement& m, ViewKind kind,
                                    const ViewOptions& options) {
    if (ViewNeedsPhase(kind) && !m.HasPhase()) return std::nullopt;
    switch (kind) {
        case ViewKind::Magnitude: {
            const ViewLine line = MagnitudeView(m, options.SmoothingFraction);
            std::string what = "Frequency response";
            // A fraction of 3 gives "smoothed over 1/3 octave,"; zero or less means unsmoothed and
            // adds nothing.
            if (options.SmoothingFraction > 0.0) {
                what += ", smoothed over 1/" + DecimalText(options.SmoothingFraction, 0) + " octave,";
            }
            return FrequencyText(m, what, "SPL(dB)", line, false, 3);
        }
        case ViewKind::Phase:
            return FrequencyText(m, "Phase, the arrival taken out,", "SPL(dB) Phase(degrees)",
                                 PhaseView(m, options.WrappedPhase), true, 2);
        case ViewKind::ExcessPhase:
            return FrequencyText(m, "Excess phase", "SPL(dB) Phase(degrees)",
                                 ExcessPhaseView(m, options.WrappedPhase), true, 2);
        case ViewKind::GroupDelay:
            return FrequencyText(m, "Group delay", "Delay(ms)",
                                 GroupDelayView(m, options.SmoothingFraction), false, 4);
        // A measurement can have a phase yet no impulse, so these views check HasImpulse
        // separately.
        case ViewKind::Impulse:
            return m.HasImpulse() ? std::optional(TimeText(m, "Impulse response", false))
                                  : std::nullopt;
        case ViewKind::Step:
            return m.HasImpulse() ? std::optional(TimeText(m, "Step response", true))
                                  : std::nullopt;
        case ViewKind::Waterfall:
        case ViewKind::Spectrogram:
            break;
    }
    return std::nullopt;
}

}  // namespace vantrel
