#pragma once

#include <cstddef>
#include <vector>

#include "core/autoeq/EqResponse.h"
#include "core/autoeq/FitSolver.h"

namespace vantrel {

struct PointLimits {
    double LowHz = 0.0;
    double HighHz = 0.0;
    double MinGainDb = 0.0;
    double MaxGainDb = 0.0;
    double MinQ = 0.0;
    double MaxQ = 0.0;
};

// First guesses for a new parametric point: the largest local extremes of the level-aligned error
// (response with EQ minus target, at the problem's frequencies, 0 out of range), largest first,
// at most `count`. Each is centred on its extreme, undoes it, and takes its Q from the width at
// half height. A boost is guessed only where the caps leave room for one.
std::vector<PeakingFilter> GuessPoints(const SolverProblem& problem,
                                       const std::vector<double>& error, const PointLimits& limits,
                                       std::size_t count);

}  // namespace vantrel
