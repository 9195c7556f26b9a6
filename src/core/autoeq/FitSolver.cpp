#include "core/autoeq/FitSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/autoeq/LeastSquares.h"
#include "core/autoeq/PointGuess.h"

namespace vantrel {
namespace {

// A little cost per dB of gain, so that overlapping bands do not fight each other with large
// opposite gains for nothing.
constexpr double kGainCost = 4e-5;
// The EQ shapes, the trim sets the level: its mean level in range may stray this far from 0 dB
// (cutting a peak lowers it a little) and beyond costs this much per dB squared, so no fit cuts
// everything to make room for boosts.
constexpr double kFreeLevelDb = 1.0;
constexpr double kLevelCost = 4.0;
// Forward-difference steps of the three kinds of value.
constexpr double kGainDelta = 0.02;
constexpr double kLogDelta = 0.002;
// Levenberg-Marquardt: rounds of refinement, and the improvement below which it stops.
constexpr int kPolishRounds = 25;
constexpr int kPlacementRounds = 12;
constexpr int kJointRounds = 5;
constexpr double kConverged = 1e-7;
// A new point must take at least this much off the mean square error (dB^2) to be kept.
constexpr double kMinPointGain = 1e-3;
// Candidate places tried for each new point.
constexpr std::size_t kCandidates = 3;
// Passes of the local search on the grids.
constexpr int kGridPasses = 30;
// A move on the grids must take at least this much off the cost (dB^2) to be made.
constexpr double kGridGain = 1e-6;

enum class Value { Gain, LogHz, LogQ };

struct Slot {
    bool band = false;
    int index = 0;
    PeakingFilter filter;
    double minGain = 0.0;
    double maxGain = 0.0;
    bool used = false;     // takes part in the fit
    bool fixedHz = false;  // a point's centre already on its grid
    std::vector<double> db;
};

struct ParamRef {
    std::size_t slot;
    Value value;
};

class Solver {
public:
    Solver(const SolverProblem& problem, const EqCapabilities& caps)
        : m_p(problem), m_caps(caps), m_grid(problem.Hz), m_n(problem.Hz.size()) {
        for (std::size_t i = 0; i < m_n; ++i) m_inCount += problem.InRange[i] != 0 ? 1 : 0;
        m_maxGain = MaxGridGain(caps, problem.MaxBoostDb);
        m_lowLogHz = std::log(std::max(problem.LowHz, caps.PointMinHz));
        m_highLogHz = std::log(std::min(problem.HighHz, caps.PointMaxHz));
        m_total.assign(m_n, 0.0);
        for (int j = 0; j < caps.PointCount; ++j) {
            Slot s;
            s.index = j;
            s.filter = {1000.0, 0.0, 1.0};
            s.minGain = caps.PointMinGainDb;
            s.maxGain = m_maxGain;
            s.db.assign(m_n, 0.0);
            m_slots.push_back(std::move(s));
        }
        for (std::size_t b = 0; b < caps.BandHz.size(); ++b) {
            Slot s;
            s.band = true;
            s.index = static_cast<int>(b);
            s.filter = {caps.BandHz[b], 0.0, caps.BandQ};
            s.minGain = caps.BandMinGainDb;
            s.maxGain = m_maxGain;
            s.db.assign(m_n, 0.0);
            // Nothing outside the match range is pushed: a band centred there stays flat.
            const bool inside = caps.BandHz[b] >= problem.LowHz && caps.BandHz[b] <= problem.HighHz;
            s.used = inside && problem.Controls != FitControls::Points;
            m_slots.push_back(std::move(s));
        }
    }

    EqSettings Run() {
        if (m_inCount == 0) return FlatEqSettings(m_caps);
        const bool points =
            m_p.Controls != FitControls::Bands && m_caps.PointCount > 0 && m_highLogHz > m_lowLogHz;
        if (m_p.Controls != FitControls::Points) Refine(UsedParams(), kPolishRounds);
        if (points) PlacePoints();
        Refine(UsedParams(), kPolishRounds);
        // The points onto their grids first; the bands, nearly linear, then take up what that
        // rounding left, before they are rounded too.
        FixPointCentres();
        Quantize(false);
        Refine(BandParams(), kPolishRounds);
        Quantize(true);
        GridSearch();
        return Settings();
    }

private:
    // The mean square of the level-aligned error in range, the weighted excess over the caps and
    // the small cost of gains.
    double Cost(const std::vector<double>& total) const {
        double mean = 0.0;
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_p.InRange[i] != 0) mean += total[i] - m_p.DesiredDb[i];
        }
        mean /= static_cast<double>(m_inCount);
        double sum = 0.0;
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_p.InRange[i] != 0) {
                const double e = total[i] - m_p.DesiredDb[i] - mean;
                sum += e * e;
            }
            const double over = total[i] - m_p.CapDb[i];
            if (m_p.CapWeight[i] > 0.0 && over > 0.0) sum += m_p.CapWeight[i] * over * over;
        }
        sum /= static_cast<double>(m_inCount);
        for (const Slot& s : m_slots) {
            if (s.used) sum += kGainCost * s.filter.GainDb * s.filter.GainDb;
        }
        const double stray = LevelStray(total);
        return sum + kLevelCost * stray * stray;
    }

    double Cost() const { return Cost(m_total); }

    // How far the EQ's mean level in range lies beyond kFreeLevelDb of 0 dB (signed).
    double LevelStray(const std::vector<double>& total) const {
        double mean = 0.0;
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_p.InRange[i] != 0) mean += total[i];
        }
        mean /= static_cast<double>(m_inCount);
        return mean - std::clamp(mean, -kFreeLevelDb, kFreeLevelDb);
    }

    // The error in range with the level aligned; 0 out of range.
    std::vector<double> Error() const {
        double mean = 0.0;
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_p.InRange[i] != 0) mean += m_total[i] - m_p.DesiredDb[i];
        }
        mean /= static_cast<double>(m_inCount);
        std::vector<double> e(m_n, 0.0);
        for (std::size_t i = 0; i < m_n; ++i) {
            if (m_p.InRange[i] != 0) e[i] = m_total[i] - m_p.DesiredDb[i] - mean;
        }
        return e;
    }

    void SetFilter(Slot& s, const PeakingFilter& f) {
        for (std::size_t i = 0; i < m_n; ++i) m_total[i] -= s.db[i];
        s.filter = f;
        m_grid.Db(s.filter, s.db);
        for (std::size_t i = 0; i < m_n; ++i) m_total[i] += s.db[i];
    }

    std::vector<ParamRef> UsedParams() const {
        std::vector<ParamRef> params;
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            if (!m_slots[k].used) continue;
            params.push_back({k, Value::Gain});
            if (!m_slots[k].band) {
                if (!m_slots[k].fixedHz) params.push_back({k, Value::LogHz});
                params.push_back({k, Value::LogQ});
            }
        }
        return params;
    }

    std::vector<ParamRef> BandParams() const {
        std::vector<ParamRef> params;
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            if (m_slots[k].used && m_slots[k].band) params.push_back({k, Value::Gain});
        }
        return params;
    }

    double Get(const ParamRef& r) const {
        const PeakingFilter& f = m_slots[r.slot].filter;
        switch (r.value) {
            case Value::Gain:
                return f.GainDb;
            case Value::LogHz:
                return std::log(f.Hz);
            case Value::LogQ:
                return std::log(f.Q);
        }
        return 0.0;
    }

    static void Put(PeakingFilter& f, Value value, double x) {
        switch (value) {
            case Value::Gain:
                f.GainDb = x;
                break;
            case Value::LogHz:
                f.Hz = std::exp(x);
                break;
            case Value::LogQ:
                f.Q = std::exp(x);
                break;
        }
    }

    std::pair<double, double> Bounds(const ParamRef& r) const {
        const Slot& s = m_slots[r.slot];
        switch (r.value) {
            case Value::Gain:
                return {s.minGain, s.maxGain};
            case Value::LogHz:
                return {m_lowLogHz, m_highLogHz};
            case Value::LogQ:
                return {std::log(m_caps.MinQ), std::log(m_caps.MaxQ)};
        }
        return {0.0, 0.0};
    }

    // Levenberg-Marquardt over the given values, each held within its bounds; a value at a bound
    // that the gradient pushes further out sits still for that round.
    void Refine(const std::vector<ParamRef>& params, int rounds) {
        const std::size_t np = params.size();
        if (np == 0) return;
        double lambda = 1e-3;
        double cost = Cost();
        std::vector<std::vector<double>> jac(np, std::vector<double>(m_n));
        std::vector<double> base(np);
        std::vector<double> one;
        for (int round = 0; round < rounds; ++round) {
            // Columns: how the EQ's level moves with each value.
            for (std::size_t j = 0; j < np; ++j) {
                const ParamRef& r = params[j];
                const Slot& s = m_slots[r.slot];
                base[j] = Get(r);
                const double h = r.value == Value::Gain ? kGainDelta : kLogDelta;
                PeakingFilter f = s.filter;
                Put(f, r.value, base[j] + h);
                m_grid.Db(f, one);
                for (std::size_t i = 0; i < m_n; ++i) jac[j][i] = (one[i] - s.db[i]) / h;
            }
            std::vector<double> a(np * np, 0.0);
            std::vector<double> g(np, 0.0);
            BuildNormal(params, jac, a, g);
            std::vector<char> frozen(np, 0);
            for (std::size_t j = 0; j < np; ++j) {
                const auto [lo, hi] = Bounds(params[j]);
                if ((base[j] <= lo && g[j] > 0.0) || (base[j] >= hi && g[j] < 0.0)) frozen[j] = 1;
            }
            bool improved = false;
            while (lambda < 1e8) {
                std::vector<double> step;
                if (!SolveDamped(a, g, frozen, lambda, step)) {
                    lambda *= 10.0;
                    continue;
                }
                const std::vector<PeakingFilter> saved = Filters();
                const std::vector<double> savedTotal = m_total;
                for (std::size_t j = 0; j < np; ++j) {
                    const auto [lo, hi] = Bounds(params[j]);
                    Slot& s = m_slots[params[j].slot];
                    Put(s.filter, params[j].value, std::clamp(base[j] + step[j], lo, hi));
                }
                Recompute(params);
                const double next = Cost();
                if (next < cost) {
                    const double gain = cost - next;
                    cost = next;
                    lambda = std::max(lambda / 3.0, 1e-7);
                    improved = gain > kConverged * std::max(cost, 1e-3);
                    break;
                }
                Restore(saved, savedTotal, params);
                lambda *= 4.0;
            }
            if (!improved) break;
        }
    }

    // The normal equations of the level-free error (every column about its mean in range), the
    // excess over the caps, the gain cost and the cost of a mean level beyond the free one. A
    // column is taken only where it is above a millionth of its peak: a filter's far skirts
    // change the step, not the cost it is judged by.
    void BuildNormal(const std::vector<ParamRef>& params,
                     const std::vector<std::vector<double>>& jac, std::vector<double>& a,
                     std::vector<double>& g) const {
        const std::size_t np = params.size();
        const std::vector<double> e = Error();
        const double n = static_cast<double>(m_inCount);
        const double stray = LevelStray(m_total);
        // The level's cost bends the steps only while the mean strays beyond the free level.
        const double strays = stray != 0.0 ? 1.0 : 0.0;
        std::vector<double> weight(m_n, 0.0);
        std::vector<double> residual(m_n, 0.0);
        for (std::size_t i = 0; i < m_n; ++i) {
            const bool in = m_p.InRange[i] != 0;
            const double over = m_total[i] - m_p.CapDb[i];
            const double capWeight = m_p.CapWeight[i] > 0.0 && over > 0.0 ? m_p.CapWeight[i] : 0.0;
            weight[i] = (in ? 1.0 : 0.0) + capWeight;
            residual[i] = e[i] + capWeight * over;
        }
        std::vector<double> mean(np, 0.0);
        std::vector<std::size_t> first(np, 0);
        std::vector<std::size_t> last(np, 0);
        for (std::size_t j = 0; j < np; ++j) {
            double peak = 0.0;
            for (std::size_t i = 0; i < m_n; ++i) {
                if (m_p.InRange[i] != 0) mean[j] += jac[j][i];
                peak = std::max(peak, std::abs(jac[j][i]));
            }
            mean[j] /= n;
            const double floor = 1e-6 * peak;
            std::size_t lo = 0;
            while (lo < m_n && std::abs(jac[j][lo]) <= floor) ++lo;
            std::size_t hi = m_n;
            while (hi > lo && std::abs(jac[j][hi - 1]) <= floor) --hi;
            first[j] = lo;
            last[j] = hi;
        }
        for (std::size_t j = 0; j < np; ++j) {
            const std::vector<double>& cj = jac[j];
            for (std::size_t k = j; k < np; ++k) {
                const std::vector<double>& ck = jac[k];
                double sum = 0.0;
                const std::size_t hi = std::min(last[j], last[k]);
                for (std::size_t i = std::max(first[j], first[k]); i < hi; ++i) {
                    sum += weight[i] * cj[i] * ck[i];
                }
                sum -= n * mean[j] * mean[k];
                a[j * np + k] = a[k * np + j] = sum / n + strays * kLevelCost * mean[j] * mean[k];
            }
            double sum = 0.0;
            for (std::size_t i = first[j]; i < last[j]; ++i) sum += cj[i] * residual[i];
            g[j] = sum / n + kLevelCost * stray * mean[j];
            if (params[j].value == Value::Gain) {
                a[j * np + j] += kGainCost;
                g[j] += kGainCost * m_slots[params[j].slot].filter.GainDb;
            }
        }
    }

    std::vector<PeakingFilter> Filters() const {
        std::vector<PeakingFilter> filters;
        for (const Slot& s : m_slots) filters.push_back(s.filter);
        return filters;
    }

    // The contributions of the slots the values belong to, after their filters changed.
    void Recompute(const std::vector<ParamRef>& params) {
        std::size_t last = m_slots.size();
        for (const ParamRef& r : params) {
            if (r.slot == last) continue;
            last = r.slot;
            Slot& s = m_slots[r.slot];
            for (std::size_t i = 0; i < m_n; ++i) m_total[i] -= s.db[i];
            m_grid.Db(s.filter, s.db);
            for (std::size_t i = 0; i < m_n; ++i) m_total[i] += s.db[i];
        }
    }

    void Restore(const std::vector<PeakingFilter>& filters, const std::vector<double>& total,
                 const std::vector<ParamRef>& params) {
        std::size_t last = m_slots.size();
        for (const ParamRef& r : params) {
            if (r.slot == last) continue;
            last = r.slot;
            m_slots[r.slot].filter = filters[r.slot];
            m_grid.Db(m_slots[r.slot].filter, m_slots[r.slot].db);
        }
        m_total = total;
    }

    void PlacePoints();
    void FixPointCentres();
    void Quantize(bool bands);
    void GridSearch();
    EqSettings Settings() const;
    double GridValue(const Slot& s, Value value, int steps) const;

    const SolverProblem& m_p;
    const EqCapabilities& m_caps;
    PeakingGrid m_grid;
    std::size_t m_n = 0;
    std::size_t m_inCount = 0;
    double m_maxGain = 0.0;
    double m_lowLogHz = 0.0;
    double m_highLogHz = 0.0;
    std::vector<Slot> m_slots;
    std::vector<double> m_total;
};

void Solver::PlacePoints() {
    for (std::size_t k = 0; k < m_slots.size(); ++k) {
        if (m_slots[k].band) continue;
        const double before = Cost();
        const std::vector<PeakingFilter> candidates =
            GuessPoints(m_p, Error(),
                        {std::exp(m_lowLogHz), std::exp(m_highLogHz), m_caps.PointMinGainDb,
                         m_maxGain, m_caps.MinQ, m_caps.MaxQ},
                        kCandidates);
        if (candidates.empty()) break;
        // Each candidate alone first; the best one stays and everything is refined together.
        Slot& s = m_slots[k];
        s.used = true;
        const std::vector<ParamRef> own = {{k, Value::Gain}, {k, Value::LogHz}, {k, Value::LogQ}};
        double best = before;
        PeakingFilter bestFilter{1000.0, 0.0, 1.0};
        for (const PeakingFilter& c : candidates) {
            SetFilter(s, c);
            Refine(own, kPlacementRounds);
            const double cost = Cost();
            if (cost < best) {
                best = cost;
                bestFilter = s.filter;
            }
        }
        SetFilter(s, bestFilter);
        if (before - best < kMinPointGain) {
            SetFilter(s, {1000.0, 0.0, 1.0});
            s.used = false;
            break;
        }
        Refine(UsedParams(), kJointRounds);
    }
}

double Solver::GridValue(const Slot& s, Value value, int steps) const {
    const double k = static_cast<double>(steps);
    switch (value) {
        case Value::Gain:
            return static_cast<double>(
                m_caps.QuantizeGain(s.filter.GainDb + k * m_caps.GainStepDb));
        case Value::LogHz:
            return static_cast<double>(m_caps.QuantizePointHz(
                s.filter.Hz * std::pow(10.0, k * m_caps.PointFreqStepDecades)));
        case Value::LogQ:
            return static_cast<double>(m_caps.QuantizeQ(s.filter.Q + k * m_caps.QStep));
    }
    return 0.0;
}

// Each point's centre onto its grid in turn, the grid frequency on either side tried with the
// point's gain and Q refitted; what the rounding costs is taken up by the values still free before
// the next point is rounded. Rounding all centres at once costs a high-Q point dearly.
void Solver::FixPointCentres() {
    const double lowHz = std::exp(m_lowLogHz);
    const double highHz = std::exp(m_highLogHz);
    const double step = std::pow(10.0, m_caps.PointFreqStepDecades);
    for (std::size_t k = 0; k < m_slots.size(); ++k) {
        if (m_slots[k].band || !m_slots[k].used) continue;
        const double hz = m_slots[k].filter.Hz;
        const auto q = static_cast<double>(m_caps.QuantizePointHz(hz));
        const auto other =
            static_cast<double>(m_caps.QuantizePointHz(q <= hz ? q * step : q / step));
        std::vector<double> candidates;
        for (const double c : {q, other}) {
            if (c >= lowHz && c <= highHz) candidates.push_back(c);
        }
        if (candidates.empty()) candidates.push_back(q);
        const std::vector<ParamRef> own = {{k, Value::Gain}, {k, Value::LogQ}};
        double best = std::numeric_limits<double>::infinity();
        std::vector<Slot> bestSlots;
        std::vector<double> bestTotal;
        const std::vector<Slot> savedSlots = m_slots;
        const std::vector<double> savedTotal = m_total;
        for (const double candidate : candidates) {
            m_slots = savedSlots;
            m_total = savedTotal;
            PeakingFilter f = m_slots[k].filter;
            f.Hz = candidate;
            SetFilter(m_slots[k], f);
            m_slots[k].fixedHz = true;
            Refine(own, kPlacementRounds);
            const double cost = Cost();
            if (cost < best) {
                best = cost;
                bestSlots = m_slots;
                bestTotal = m_total;
            }
        }
        m_slots = std::move(bestSlots);
        m_total = std::move(bestTotal);
        Refine(UsedParams(), kJointRounds);
    }
}

void Solver::Quantize(bool bands) {
    const double lowHz = std::exp(m_lowLogHz);
    const double highHz = std::exp(m_highLogHz);
    for (Slot& s : m_slots) {
        if (!s.used || s.band != bands) continue;
        PeakingFilter f = s.filter;
        f.GainDb =
            std::clamp(static_cast<double>(m_caps.QuantizeGain(f.GainDb)), s.minGain, s.maxGain);
        if (!s.band) {
            f.Q = static_cast<double>(m_caps.QuantizeQ(f.Q));
            f.Hz = static_cast<double>(m_caps.QuantizePointHz(f.Hz));
            // Rounding may step just outside the range: one grid step back in.
            const double step = std::pow(10.0, m_caps.PointFreqStepDecades);
            if (f.Hz < lowHz) f.Hz = static_cast<double>(m_caps.QuantizePointHz(f.Hz * step));
            if (f.Hz > highHz) f.Hz = static_cast<double>(m_caps.QuantizePointHz(f.Hz / step));
        }
        SetFilter(s, f);
    }
}

// First-improvement local search on the grids: one and three steps of every value of every
// used filter, in a fixed order, until a pass changes nothing.
void Solver::GridSearch() {
    const double lowHz = std::exp(m_lowLogHz);
    const double highHz = std::exp(m_highLogHz);
    double cost = Cost();
    std::vector<double> one;
    std::vector<double> trial(m_n);
    for (int pass = 0; pass < kGridPasses; ++pass) {
        bool changed = false;
        for (Slot& s : m_slots) {
            if (!s.used) continue;
            for (const Value value : {Value::Gain, Value::LogHz, Value::LogQ}) {
                if (s.band && value != Value::Gain) continue;
                for (const int steps : {-1, 1, -3, 3}) {
                    PeakingFilter f = s.filter;
                    const double x = GridValue(s, value, steps);
                    if (value == Value::Gain) {
                        if (x < s.minGain || x > s.maxGain || x == f.GainDb) continue;
                        f.GainDb = x;
                    } else if (value == Value::LogHz) {
                        if (x < lowHz || x > highHz || x == f.Hz) continue;
                        f.Hz = x;
                    } else {
                        if (x == f.Q) continue;
                        f.Q = x;
                    }
                    m_grid.Db(f, one);
                    for (std::size_t i = 0; i < m_n; ++i) trial[i] = m_total[i] - s.db[i] + one[i];
                    const double saved = s.filter.GainDb;
                    s.filter.GainDb = f.GainDb;  // for the gain cost
                    const double next = Cost(trial);
                    s.filter.GainDb = saved;
                    if (next < cost - kGridGain) {
                        cost = next;
                        s.filter = f;
                        s.db.swap(one);
                        m_total.swap(trial);
                        trial.assign(m_n, 0.0);
                        changed = true;
                        break;
                    }
                }
            }
        }
        if (!changed) break;
    }
}

EqSettings Solver::Settings() const {
    EqSettings eq = FlatEqSettings(m_caps);
    for (const Slot& s : m_slots) {
        if (!s.used || s.filter.GainDb == 0.0) continue;
        if (s.band) {
            eq.BandGainsDb[static_cast<std::size_t>(s.index)] = s.filter.GainDb;
        } else {
            eq.Points[static_cast<std::size_t>(s.index)] = s.filter;
        }
    }
    return eq;
}

}  // namespace

double MaxGridGain(const EqCapabilities& caps, double maxBoostDb) {
    const double boost = std::min(maxBoostDb, caps.MaxGainDb);
    // Rounded down: a boost limit between two steps is not exceeded.
    return static_cast<double>(
        caps.QuantizeGain(std::floor(boost / caps.GainStepDb + 1e-6) * caps.GainStepDb));
}

EqSettings SolveEq(const SolverProblem& problem, const EqCapabilities& caps) {
    const std::size_t n = problem.Hz.size();
    if (n == 0 || problem.InRange.size() != n || problem.DesiredDb.size() != n ||
        problem.CapDb.size() != n || problem.CapWeight.size() != n) {
        return FlatEqSettings(caps);
    }
    Solver solver(problem, caps);
    return solver.Run();
}

}  // namespace vantrel
