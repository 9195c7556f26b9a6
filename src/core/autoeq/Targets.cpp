/*
 * Turns a TargetSpec into one target level per frequency, and reads target curves from text or
 * files. The car and trend shapes are computed here. A file target goes through the measurement
 * reader after its '#' comments are rewritten, is then cleaned, and is later read by TargetDb
 * clamped to its own range.
 */
#include "core/autoeq/Targets.h"

#include <algorithm>
#include <cmath>

#include "core/response/Measurement.h"
#include "core/platform/FileText.h"

namespace vantrel {
namespace {

// A first-order transition in log frequency: the full shelf far below the corner, half at it.
double CarDb(const TargetSpec& target, double hz) {
    // Example with the defaults (6 dB, -3 dB per decade): at 100 Hz the ratio is 1 and the shelf
    // gives 3 dB; at 2000 Hz the shelf is about 0.015 dB and the slope adds -3 * log10(2), about
    // -0.9 dB.
    const double ratio = hz / kCarBassHz;
    double db = target.BassDb / (1.0 + ratio * ratio);
    if (hz > kCarTrebleHz) db += target.TiltDbPerDecade * std::log10(hz / kCarTrebleHz);
    return db;
}

std::vector<double> TrendDb(const std::vector<double>& hz, const std::vector<double>& responseDb) {
    // Only the first n pairs enter the fit, but the line is evaluated at every frequency in `hz`;
    // with no pairs all levels are 0.
    const std::size_t n = std::min(hz.size(), responseDb.size());
    std::vector<double> out(hz.size(), 0.0);
    if (n == 0) return out;
    double meanX = 0.0;
    double meanY = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        meanX += std::log10(hz[i]);
        meanY += responseDb[i];
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double sxy = 0.0;
    double sxx = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = std::log10(hz[i]) - meanX;
        sxy += dx * (responseDb[i] - meanY);
        sxx += dx * dx;
    }
    // With no spread in log frequency (one point, or all at one frequency) the slope is 0 and the
    // line is the mean level.
    const double slope = sxx > 0.0 ? sxy / sxx : 0.0;
    for (std::size_t i = 0; i < hz.size(); ++i) {
        out[i] = meanY + slope * (std::log10(hz[i]) - meanX);
    }
    return out;
}

}  // namespace

std::vector<double> TargetDb(const TargetSpec& target, const std::vector<double>& hz,
                             const std::vector<double>& responseDb) {
    std::vector<double> out(hz.size(), 0.0);
    switch (target.Kind) {
        case TargetKind::Flat:
            break;
        case TargetKind::Car:
            for (std::size_t i = 0; i < hz.size(); ++i) out[i] = CarDb(target, hz[i]);
            break;
        case TargetKind::Trend:
            out = TrendDb(hz, responseDb);
            break;
        case TargetKind::File:
            if (!target.File.Empty()) {
                const Curve& file = target.File;
                for (std::size_t i = 0; i < hz.size(); ++i) {
                    // Clamping to the file's ends holds the target flat beyond them; an empty file
                    // curve leaves a flat 0 dB target.
                    out[i] = *CurveDbAt(file, std::clamp(hz[i], file.LowHz(), file.HighHz()));
                }
            }
            break;
    }
    return out;
}

TargetFileResult ParseTargetFile(std::string_view text) {
    // The measurement reader takes '*' comments; a '#' line becomes one, so the columns are read
    // by the same rules.
    std::string starred;
    starred.reserve(text.size());
    bool lineStart = true;
    // Only the first non-blank character of a line is turned from '#' into '*'; leading blanks and
    // tabs are kept and a later '#' is left alone, so "  # note" becomes "  * note".
    for (const char c : text) {
        if (lineStart) {
            if (c == ' ' || c == '\t') {
                starred += c;
                continue;
            }
            starred += c == '#' ? '*' : c;
            lineStart = c == '\n';
            continue;
        }
        starred += c;
        lineStart = c == '\n';
    }
    MeasurementResult read = ParseMeasurement(starred);
    if (!read.Data) return {std::nullopt, read.Error};
    Curve curve;
    for (const MeasurementPoint& p : read.Data->Points) {
        curve.Hz.push_back(p.Hz);
        curve.Db.push_back(p.Db);
    }
    // Rows a log-frequency axis cannot hold (0 Hz) are left out.
    curve = CleanCurve(curve);
    if (curve.Empty()) return {std::nullopt, "the file holds no target points above 0 Hz"};
    return {std::move(curve), {}};
}

TargetFileResult LoadTargetFile(const std::filesystem::path& path) {
    const TextRead read = ReadTextFile(path, kMaxMeasurementFileBytes);
    if (!read.text) return {std::nullopt, read.error};
    return ParseTargetFile(*read.text);
}

}  // namespace vantrel
