/*
 * Builds text in Room EQ Wizard's export layout ('*' header lines, then one row of numbers per
 * line) for a measured response and for THD, and reads the arrival time back out of such text.
 * FormatRewResponse writes the "* Arrival:" line only when the result has a loopback arrival, and
 * ReadRewArrivalMs is the reader for that line. Caller-given strings pass through OneLine so that
 * they cannot break the one-line-per-header layout. SaveRewText only hands the finished text to an
 * atomic file write.
 */
#include "core/measure/RewText.h"

#include <charconv>
#include <cmath>

#include "core/model/TuneExchange.h"
#include "core/platform/FileText.h"

namespace vantrel {

namespace {

// Each CR or LF becomes a space, keeping the length, so a title, note or error with line breaks
// stays one '*' line and cannot start a line a reader would take as data.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

}  // namespace

std::string FormatRewResponse(const MeasureResult& result, const MeasureSettings& settings,
                              std::string_view title) {
    const SweepSettings& sweep = settings.Sweep;
    std::string text;
    if (!title.empty()) {
        text += "* " + OneLine(title) + "\n";
    }
    text += "* Measurement data measured by Vantrel\n";
    text += "* Sample rate: " + std::to_string(sweep.SampleRate) + " Hz\n";
    text += "* Sweep: " + std::to_string(sweep.Length) + " samples, " +
            DecimalText(sweep.StartHz, 1) + " Hz to " + DecimalText(sweep.EndHz, 1) + " Hz, " +
            DecimalText(sweep.LevelDbfs, 1) + " dBFS, " + std::to_string(result.SweepsAveraged) +
            " averaged\n";
    text += "* Window: " + DecimalText(settings.Window.LeftMs, 1) + " ms before, " +
            DecimalText(settings.Window.RightMs, 1) + " ms after the arrival\n";
    // Without a loopback there is no arrival line, so ReadRewArrivalMs on this text later gives
    // nothing.
    if (result.ArrivalMs) {
        text += "* Arrival: " + DecimalText(*result.ArrivalMs, 3) + " ms\n";
        text += "* Timing: loopback; the phase is relative to the loopback\n";
    } else {
        text += "* Timing: none (no loopback); the phase is relative to the arrival\n";
    }
    text += "* Level: " + DecimalText(result.LevelDbfs, 1) + " dBFS\n";
    text += "* Peak: " + DecimalText(result.PeakDbfs, 1) + " dBFS\n";
    if (result.SnrDb) {
        text += "* SNR: " + DecimalText(*result.SnrDb, 1) + " dB\n";
    }
    for (const std::string& note : result.Notes) {
        text += "* Note: " + OneLine(note) + "\n";
    }
    for (const std::string& error : result.Errors) {
        text += "* Error: " + OneLine(error) + "\n";
    }
    text += "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (const ResponsePoint& p : result.Response) {
        text += DecimalText(p.Hz, 3) + " " + DecimalText(p.Db, 3) + " " +
                DecimalText(p.PhaseDeg, 2) + "\n";
    }
    return text;
}

std::string FormatRewDistortion(const MeasureResult& result, std::string_view title) {
    std::string text;
    if (!title.empty()) {
        text += "* " + OneLine(title) + "\n";
    }
    text += "* Distortion measured by Vantrel: THD in dB relative to the fundamental\n";
    text += "* Freq(Hz) THD(dB)\n";
    for (const DistortionPoint& p : result.Distortion) {
        // THD percent to dB of the fundamental: 1 % gives 20·log10(0.01) = −40 dB, 0.1 % gives −60
        // dB; zero, negative or tiny values become −200 dB instead of taking the log of zero.
        const double db = p.ThdPercent > 1e-10 ? 20.0 * std::log10(p.ThdPercent / 100.0) : -200.0;
        text += DecimalText(p.Hz, 3) + " " + DecimalText(db, 2) + "\n";
    }
    return text;
}

bool SaveRewText(const std::filesystem::path& file, std::string_view text) {
    return WriteFileAtomic(file, text);
}

// Only the first line starting with the key counts: if its number does not parse, the result is
// empty even when a later line would parse. For "* Arrival: 3.250 ms" the spaces are skipped,
// from_chars reads 3.25 without regard to locale and stops at " ms".
std::optional<double> ReadRewArrivalMs(std::string_view text) {
    constexpr std::string_view kKey = "* Arrival:";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        // Past the last line this lands beyond the text's size, which ends the loop.
        at = end + 1;
        if (!line.starts_with(kKey)) {
            continue;
        }
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        double value = 0.0;
        const auto [next, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        // from_chars also accepts "inf" and "nan", which the finiteness test turns away.
        if (ec == std::errc() && std::isfinite(value)) {
            return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vantrel
