/*
 * Turns a live curve and the settings it ran with into text: header lines starting with "* " say
 * how it was measured, then each point follows as frequency, level, phase and coherence.
 * MedianCoherence picks the points inside a band and takes their median without a full sort.
 * FormatLiveRewText calls it with the default 200 Hz to 10 kHz band for one header line.
 */
#include "core/live/LiveText.h"

#include <algorithm>
#include <vector>

#include "core/model/TuneExchange.h"

namespace vantrel {

std::optional<double> MedianCoherence(const LiveCurve& curve, double lowHz, double highHz) {
    std::vector<double> values;
    // Stops at the shorter of the two arrays, so curves of unequal length are never read past
    // their end.
    for (std::size_t i = 0; i < curve.Hz.size() && i < curve.Coherence.size(); ++i) {
        if (curve.Hz[i] >= lowHz && curve.Hz[i] <= highHz) values.push_back(curve.Coherence[i]);
    }
    if (values.empty()) return std::nullopt;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    // An odd count has one middle value, the one nth_element placed at `middle`.
    if (values.size() % 2 == 1) return *middle;
    // For an even count nth_element leaves `middle` at the upper of the two middle values with all
    // smaller ones before it, so their maximum is the lower one. For example, {4, 1, 3, 2} gives 3
    // at `middle` and 2 as the maximum before it, so the median is 2.5.
    return 0.5 * (*middle + *std::max_element(values.begin(), middle));
}

std::string FormatLiveRewText(const LiveCurve& curve, const LiveRunSettings& settings,
                              std::string_view title) {
    std::string text;
    if (!title.empty()) {
        std::string line(title);
        // Line breaks become spaces so the title stays on its single "* " header line.
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        text += "* " + line + "\n";
    }
    text += "* Live measurement data measured by Vantrel: the microphone against the loopback\n";
    text += "* Sample rate: " + std::to_string(settings.Analysis.SampleRate) + " Hz\n";
    text += "* Noise: " + std::string(NoiseKindName(settings.Noise.Kind)) + ", " +
            DecimalText(settings.Noise.LevelDbfs, 1) + " dBFS RMS\n";
    const LiveAveraging averaging = settings.View.Averaging;
    // UntilReset has no fixed window, so no seconds are shown after its name.
    text += "* Averaging: " + std::string(AveragingName(averaging)) +
            (averaging == LiveAveraging::UntilReset
                 ? std::string()
                 : " (" + DecimalText(AveragingSeconds(averaging), 2) + " s)") +
            ", " + std::to_string(curve.Updates) + " updates, " +
            DecimalText(curve.AveragedSeconds, 1) + " s averaged\n";
    text += "* Smoothing: " +
            (curve.Smoothing > 0 ? "1/" + std::to_string(curve.Smoothing) + " octave"
                                 : std::string("none")) +
            "\n";
    if (curve.ArrivalMs) text += "* Arrival: " + DecimalText(*curve.ArrivalMs, 3) + " ms\n";
    text += "* Timing: loopback; the phase is relative to the loopback\n";
    text += "* Level: microphone " + DecimalText(curve.MicDbfs, 1) + " dBFS, loopback " +
            DecimalText(curve.LoopDbfs, 1) + " dBFS\n";
    // The line is left out when no point lies in the band.
    if (const std::optional<double> median = MedianCoherence(curve)) {
        text += "* Coherence: median " + DecimalText(*median, 3) + " over " +
                DecimalText(kCoherenceLowHz, 0) + " Hz to " + DecimalText(kCoherenceHighHz, 0) +
                " Hz\n";
    }
    text += "* Freq(Hz) SPL(dB) Phase(degrees) Coherence\n";
    // Rows stop at the shortest of the four arrays, so each row has all four values.
    const std::size_t n =
        std::min({curve.Hz.size(), curve.Db.size(), curve.PhaseDeg.size(), curve.Coherence.size()});
    for (std::size_t i = 0; i < n; ++i) {
        text += DecimalText(curve.Hz[i], 3) + " " + DecimalText(curve.Db[i], 3) + " " +
                DecimalText(curve.PhaseDeg[i], 2) + " " + DecimalText(curve.Coherence[i], 4) + "\n";
    }
    return text;
}

}  // namespace vantrel
