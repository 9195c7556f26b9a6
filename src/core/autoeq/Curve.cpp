/*
 * Checks, cleans, grids and interpolates the shared Curve type. CleanCurve turns outside data into
 * what IsUsableCurve accepts. CurveDbAt and ResampleCurve read levels through Interpolate, which
 * is linear in log frequency, while LogFrequencyGrid builds the frequency axes they are read on.
 */
#include "core/autoeq/Curve.h"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

bool AllFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Index of the last point at or below hz; the caller keeps hz inside the curve's range.
std::size_t Below(const std::vector<double>& freqs, double hz) {
    // upper_bound finds the first point above hz, so one back is the last at or below it. Example:
    // Hz {100, 200, 400} and hz 250 give index 2, then 1; hz below 100 gives 0.
    const auto above = std::upper_bound(freqs.begin(), freqs.end(), hz);
    const auto index = static_cast<std::size_t>(above - freqs.begin());
    return index == 0 ? 0 : std::min(index - 1, freqs.size() - 1);
}

double Interpolate(const Curve& curve, double hz) {
    const std::size_t i = Below(curve.Hz, hz);
    // At or past the last point the level is held, never extrapolated.
    if (i + 1 >= curve.Size()) return curve.Db[i];
    // Example: between 100 and 200 Hz, hz 141.4 gives t 0.5. The clamp keeps a hz below the first
    // point at that point's level.
    const double t = std::log(hz / curve.Hz[i]) / std::log(curve.Hz[i + 1] / curve.Hz[i]);
    return curve.Db[i] + std::clamp(t, 0.0, 1.0) * (curve.Db[i + 1] - curve.Db[i]);
}

}  // namespace

bool IsUsableCurve(const Curve& curve) {
    if (curve.Db.size() != curve.Hz.size()) return false;
    if (!curve.PhaseDeg.empty() && curve.PhaseDeg.size() != curve.Hz.size()) return false;
    // An empty phase vector passes, since all_of is true on an empty range.
    if (!AllFinite(curve.Hz) || !AllFinite(curve.Db) || !AllFinite(curve.PhaseDeg)) return false;
    for (std::size_t i = 0; i < curve.Hz.size(); ++i) {
        if (!(curve.Hz[i] > 0.0)) return false;
        if (i > 0 && !(curve.Hz[i] > curve.Hz[i - 1])) return false;
    }
    return true;
}

Curve CleanCurve(const Curve& curve) {
    Curve out;
    const std::size_t n = std::min(curve.Hz.size(), curve.Db.size());
    const bool phase = curve.PhaseDeg.size() >= n;
    bool keepPhase = phase;
    for (std::size_t i = 0; i < n; ++i) {
        const double hz = curve.Hz[i];
        const double db = curve.Db[i];
        if (!(hz > 0.0) || !std::isfinite(hz) || !std::isfinite(db)) continue;
        // A repeated or falling frequency is skipped, keeping the first point seen.
        if (!out.Hz.empty() && !(hz > out.Hz.back())) continue;
        out.Hz.push_back(hz);
        out.Db.push_back(db);
        if (phase) {
            keepPhase = keepPhase && std::isfinite(curve.PhaseDeg[i]);
            out.PhaseDeg.push_back(curve.PhaseDeg[i]);
        }
    }
    // One non-finite phase drops the whole phase vector, so the kept phase always matches the kept
    // points.
    if (!keepPhase) out.PhaseDeg.clear();
    return out;
}

std::vector<double> LogFrequencyGrid(double lowHz, double highHz, double pointsPerOctave) {
    std::vector<double> grid;
    if (!(lowHz > 0.0) || !(highHz > lowHz) || !std::isfinite(highHz) || !(pointsPerOctave > 0.0))
        return grid;
    const double octaves = std::log2(highHz / lowHz);
    // A hair of tolerance, so that a range of whole steps ends on its last step, not beside it.
    const auto steps = static_cast<std::size_t>(std::floor(octaves * pointsPerOctave + 1e-9));
    grid.reserve(steps + 2);
    for (std::size_t i = 0; i <= steps; ++i) {
        grid.push_back(lowHz * std::exp2(static_cast<double>(i) / pointsPerOctave));
    }
    // A last step short of highHz gets highHz appended; otherwise it is set to exactly highHz.
    if (grid.back() < highHz * (1.0 - 1e-9)) {
        grid.push_back(highHz);
    } else {
        grid.back() = highHz;
    }
    return grid;
}

std::optional<double> CurveDbAt(const Curve& curve, double hz) {
    // The negated comparisons also reject a NaN hz.
    if (curve.Empty() || !(hz >= curve.LowHz()) || !(hz <= curve.HighHz())) return std::nullopt;
    return Interpolate(curve, hz);
}

Curve ResampleCurve(const Curve& curve, const std::vector<double>& hz) {
    Curve out;
    if (curve.Empty()) return out;
    out.Hz = hz;
    out.Db.reserve(hz.size());
    for (const double f : hz) {
        out.Db.push_back(Interpolate(curve, std::clamp(f, curve.LowHz(), curve.HighHz())));
    }
    return out;
}

}  // namespace vantrel
