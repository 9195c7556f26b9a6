#pragma once

// The figures of a fit, one definition for the window, the command line, the tests and the
// benchmark: on a 1/48-octave grid across the match range, error = smoothed response (plus the
// predicted EQ) minus the target aligned to it (mean difference); RMS, the share within +-1 dB
// and the largest |error|.

#include <vector>

namespace vantrel {

inline constexpr double kFigurePointsPerOctave = 48.0;
inline constexpr double kFigureWithinDb = 1.0;

struct FitFigures {
    double RmsDb = 0.0;
    double WithinShare = 0.0;  // 0..1
    double MaxDb = 0.0;
};

// The frequencies the figures are taken at: lowHz, then 1/48-octave steps, and highHz.
std::vector<double> FigureGrid(double lowHz, double highHz);

// The target's shift that aligns it to the response: mean(response - target).
double TargetAlignmentDb(const std::vector<double>& responseDb,
                         const std::vector<double>& targetDb);

// Figures of a response (smoothed, with the EQ when there is one) against a target, both at the
// FigureGrid frequencies. All zero for empty or unequal inputs.
FitFigures ComputeFigures(const std::vector<double>& responseDb,
                          const std::vector<double>& targetDb);

}  // namespace vantrel
