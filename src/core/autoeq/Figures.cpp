/*
 * Scores a response against a target at the same frequencies: the target is first shifted by the
 * mean difference between them, then the remaining errors give their RMS, the share within
 * kFigureWithinDb and the largest magnitude. ComputeFigures calls TargetAlignmentDb for that
 * shift.
 */
#include "core/autoeq/Figures.h"

#include <algorithm>
#include <cmath>

#include "core/autoeq/Curve.h"

namespace vantrel {

std::vector<double> FigureGrid(double lowHz, double highHz) {
    return LogFrequencyGrid(lowHz, highHz, kFigurePointsPerOctave);
}

double TargetAlignmentDb(const std::vector<double>& responseDb,
                         const std::vector<double>& targetDb) {
    // Mismatched or empty inputs give no shift rather than reading past the shorter vector.
    if (responseDb.empty() || responseDb.size() != targetDb.size()) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < responseDb.size(); ++i) sum += responseDb[i] - targetDb[i];
    return sum / static_cast<double>(responseDb.size());
}

FitFigures ComputeFigures(const std::vector<double>& responseDb,
                          const std::vector<double>& targetDb) {
    FitFigures figures;
    if (responseDb.empty() || responseDb.size() != targetDb.size()) return figures;
    // Example: response 2 and 4 dB against a target of 0 and 0 gives offset 3, errors -1 and +1,
    // so RMS 1, share 1 and largest 1.
    const double offset = TargetAlignmentDb(responseDb, targetDb);
    double sumSq = 0.0;
    std::size_t within = 0;
    for (std::size_t i = 0; i < responseDb.size(); ++i) {
        const double error = responseDb[i] - (targetDb[i] + offset);
        sumSq += error * error;
        if (std::abs(error) <= kFigureWithinDb) ++within;
        figures.MaxDb = std::max(figures.MaxDb, std::abs(error));
    }
    const auto n = static_cast<double>(responseDb.size());
    figures.RmsDb = std::sqrt(sumSq / n);
    figures.WithinShare = static_cast<double>(within) / n;
    return figures;
}

}  // namespace vantrel
