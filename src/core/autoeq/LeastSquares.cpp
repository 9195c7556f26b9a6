/*
 * Solves one damped least-squares step. SolveDamped copies the rows and columns of the values not
 * frozen into a smaller matrix, adds lambda times each of their diagonal entries, and passes it
 * with the negated gradient to SolveSymmetric. SolveSymmetric factors the matrix as L times L
 * transposed and solves by forward, then back substitution. The solution goes back to the free
 * positions, and every frozen entry stays zero.
 */
#include "core/autoeq/LeastSquares.h"

#include <cmath>
#include <cstddef>

namespace vantrel {
namespace {

// Solves A x = b in place for a small symmetric A by Cholesky; false when A is not positive
// definite.
bool SolveSymmetric(std::vector<double> a, std::vector<double>& b, std::size_t n) {
    // The factor L overwrites the lower triangle of the copy column by column; entries above the
    // diagonal are never read.
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        // Written as !(d > 0) so that a NaN pivot also reports failure instead of flowing into the
        // square root.
        if (!(d > 0.0)) return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    // Forward substitution: L y = b, with y written over b.
    for (std::size_t i = 0; i < n; ++i) {
        double s = b[i];
        for (std::size_t k = 0; k < i; ++k) s -= a[i * n + k] * b[k];
        b[i] = s / a[i * n + i];
    }
    // Back substitution with L transposed, read as a[k * n + i]; the i-- > 0 form counts from n -
    // 1 down to 0 without unsigned wrap.
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
        b[i] = s / a[i * n + i];
    }
    return true;
}

}  // namespace

bool SolveDamped(const std::vector<double>& a, const std::vector<double>& g,
                 const std::vector<char>& frozen, double lambda, std::vector<double>& step) {
    const std::size_t np = g.size();
    std::vector<std::size_t> free;
    for (std::size_t j = 0; j < np; ++j) {
        if (frozen[j] == 0) free.push_back(j);
    }
    step.assign(np, 0.0);
    const std::size_t nf = free.size();
    if (nf == 0) return true;
    std::vector<double> m(nf * nf);
    std::vector<double> b(nf);
    for (std::size_t x = 0; x < nf; ++x) {
        for (std::size_t y = 0; y < nf; ++y) m[x * nf + y] = a[free[x] * np + free[y]];
        // The 1e-9 lets a zero diagonal still take damping; e.g. lambda 0.1 on a diagonal of 4
        // gives 4.4000000001.
        m[x * nf + x] += lambda * (a[free[x] * np + free[x]] + 1e-9);
        b[x] = -g[free[x]];
    }
    // On failure the step stays all zeros, because it was cleared above.
    if (!SolveSymmetric(std::move(m), b, nf)) return false;
    for (std::size_t x = 0; x < nf; ++x) step[free[x]] = b[x];
    return true;
}

}  // namespace vantrel
