#pragma once

// The optimiser behind FitEq: finds EQ values on the grids that bring a response closest to a
// target. Greedy placement of the points at the largest error, Levenberg-Marquardt refinement in
// continuous values (band gains, point centres, gains and Q), then rounding onto the grids and a
// local search there. Deterministic: no random starts, a fixed order of moves.

#include <vector>

#include "core/autoeq/EqCapabilities.h"
#include "core/autoeq/EqResponse.h"

namespace vantrel {

enum class FitControls { Points, Bands, Both };

struct SolverProblem {
    // The frequencies the fit looks at: the figure grid and guard points beyond the match range.
    std::vector<double> Hz;
    std::vector<char> InRange;      // 1 where the error counts (the figure grid)
    // In range: target minus response. Its level is free, but not the EQ's: the EQ's mean level
    // in range stays near 0 dB, the trim sets the channel's level.
    std::vector<double> DesiredDb;
    // The largest EQ level allowed at each frequency (from 0 dB) and the weight of going above
    // it; a weight of 0 means no limit.
    std::vector<double> CapDb;
    std::vector<double> CapWeight;
    double LowHz = 0.0;  // filter centres stay within
    double HighHz = 0.0;
    double MaxBoostDb = 0.0;  // per filter
    FitControls Controls = FitControls::Both;
};

// The highest gain on the grid within both the boost limit and the EQ's own limit.
double MaxGridGain(const EqCapabilities& caps, double maxBoostDb);

// The quantized EQ: every value on its grid, within the capabilities' limits and the boost limit;
// points and bands not worth their place stay at 0 dB. Bands whose centre lies outside the match
// range stay at 0 dB.
EqSettings SolveEq(const SolverProblem& problem, const EqCapabilities& caps);

}  // namespace vantrel
