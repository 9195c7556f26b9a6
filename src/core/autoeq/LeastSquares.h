#pragma once

#include <vector>

namespace vantrel {

// One damped Gauss-Newton (Levenberg-Marquardt) step: solves (A + lambda diag(A)) x = -g for
// the values not frozen, by Cholesky; frozen values do not move. A is symmetric, n x n row-major,
// g has n entries. False when the damped matrix is not positive definite (raise lambda).
bool SolveDamped(const std::vector<double>& a, const std::vector<double>& g,
                 const std::vector<char>& frozen, double lambda, std::vector<double>& step);

}  // namespace vantrel
