#include "core/autoeq/Fitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/TuneExchange.h"

namespace vantrel {
namespace {

// Guard points beyond each end of the match range, where the EQ must not boost; sparser than the
// figure grid, each weighs as much as the figure points it stands for.
constexpr double kGuardOctaves = 1.0;
constexpr double kGuardPointsPerOctave = 12.0;
constexpr double kGuardLowestHz = 10.0;
// How much going over a cap costs against an error in range, per point.
constexpr double kDipWeight = 100.0;
constexpr double kGuardWeight = kFigurePointsPerOctave / kGuardPointsPerOctave;
// Where the excess phase lags like a cancellation's, the boost is held where its drop comes
// within this share of its largest: the lag's core, around the notch. The reach past each held
// point covers its flanks; holding all of a wide lag would cost the fit nearby for nothing.
constexpr double kCancellationCoreShare = 0.75;
// Narrow notches are looked for on the response smoothed over this fraction of an octave.
constexpr double kNotchSmoothingFraction = 24.0;
// The least match range worth a fit: a third of an octave.
constexpr double kMinRangeOctaves = 1.0 / 3.0;
// The match range is kept while it covers this much of where a channel plays (in octaves).
constexpr double kMinFitShare = 2.0 / 3.0;

FitResult Failed(std::string error) {
    FitResult result;
    result.Error = std::move(error);
    return result;
}

// Whole hertz, but a tenth where a low frequency has one ("31.5 Hz").
std::string Hz(double hz) {
    const bool tenth = hz < 100.0 && std::abs(hz - std::round(hz)) >= 0.05;
    return DecimalText(hz, tenth ? 1 : 0) + " Hz";
}
std::string Db(double db) { return DecimalText(db, 1) + " dB"; }
std::string SignedDb(double db) { return (db > 0.0 ? "+" : "") + Db(db); }

std::vector<double> Sum(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] + b[i];
    return out;
}

// Each position's excess phase over lowHz..highHz; empty when none has a phase.
std::vector<ExcessPhase> PositionsExcess(const std::vector<Curve>& positions, double lowHz,
                                         double highHz) {
    std::vector<ExcessPhase> out;
    for (const Curve& position : positions) {
        if (auto excess = ComputeExcessPhase(position, std::nullopt, lowHz, highHz)) {
            out.push_back(std::move(*excess));
        }
    }
    return out;
}

// How far each figure point of the smoothed response `wide` lies below the median level of the
// octave around it (the figure grid starts at its point `first`). A median, so that neither a
// dip itself nor a peak beside it moves it.
std::vector<double> DepthBelowOctave(const Curve& wide, std::size_t first,
                                     const std::vector<double>& grid) {
    std::vector<double> depth(grid.size());
    std::vector<double> window;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        const double level = wide.Db[first + k];
        const auto from =
            std::lower_bound(wide.Hz.begin(), wide.Hz.end(), grid[k] / std::sqrt(2.0));
        const auto to = std::upper_bound(wide.Hz.begin(), wide.Hz.end(), grid[k] * std::sqrt(2.0));
        window.assign(wide.Db.begin() + (from - wide.Hz.begin()),
                      wide.Db.begin() + (to - wide.Hz.begin()));
        if (window.empty()) continue;
        const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
        std::nth_element(window.begin(), middle, window.end());
        depth[k] = *middle - level;
    }
    return depth;
}

// One dip: a run of figure points deeper than a threshold, named by its deepest point.
struct DipRun {
    std::size_t from = 0;
    std::size_t to = 0;  // one past the last
    std::size_t deepest = 0;
};

std::vector<DipRun> DipRuns(const std::vector<double>& depth, double threshold) {
    std::vector<DipRun> runs;
    for (std::size_t i = 0; i < depth.size();) {
        if (depth[i] <= threshold) {
            ++i;
            continue;
        }
        DipRun run{i, i, i};
        for (; i < depth.size() && depth[i] > threshold; ++i) {
            if (depth[i] > depth[run.deepest]) run.deepest = i;
        }
        run.to = i;
        runs.push_back(run);
    }
    return runs;
}

// The boost allowed at each figure frequency by the null rule, with the rule texts and the dips.
// `wide` is the smoothed response on the figure grid's steps, reaching up to half an octave
// beyond the range where it was measured; `fine` the same smoothed over 1/24 octave, where a
// narrow notch the smoothing hides still shows (empty when no position has a phase); the figure
// grid starts at their point `first`. A dip the positions' phases show to be minimum phase keeps
// the whole boost; a dip or narrow notch they show to be a cancellation gets none, nor does the
// core of any lag of the excess phase that marks one, whatever the magnitude does there.
std::vector<double> DipCaps(const Curve& wide, const Curve& fine, std::size_t first,
                            const std::vector<double>& grid, double maxBoost,
                            const std::vector<Curve>& positions, std::vector<std::string>& rules,
                            std::vector<JudgedDip>& dips) {
    const std::vector<double> depth = DepthBelowOctave(wide, first, grid);
    const std::vector<DipRun> runs = DipRuns(depth, kDipStartDb);
    std::vector<DipRun> notches;
    std::vector<double> fineDepth;
    std::vector<DipRun> held;  // the runs and notches held as cancellations
    if (!fine.Empty()) {
        fineDepth = DepthBelowOctave(fine, first, grid);
        for (const DipRun& notch : DipRuns(fineDepth, kDipNullDb)) {
            const bool seen = std::any_of(runs.begin(), runs.end(), [&](const DipRun& run) {
                return run.from <= notch.deepest && notch.deepest < run.to;
            });
            if (!seen) notches.push_back(notch);
        }
    }
    // Where the excess phase lags by a cancellation's turn, found by the phase alone: such a
    // notch may be too shallow for either search, or lie inside a wider dip that is minimum phase.
    std::vector<ExcessPhase> excess;
    std::vector<double> drop(grid.size(), 0.0);
    std::vector<DipRun> drops;
    if (!fine.Empty()) {
        // Two octaves beyond the range each side: the drop reads its slope that far.
        excess = PositionsExcess(positions, grid.front() / 4.0, grid.back() * 4.0);
        for (const ExcessPhase& position : excess) {
            const std::vector<double> positionDrop = ExcessDropDeg(position, grid);
            for (std::size_t k = 0; k < grid.size(); ++k) {
                drop[k] = std::max(drop[k], positionDrop[k]);
            }
        }
        drops = DipRuns(drop, kCancellationDropDeg);
    }
    const auto overlaps = [](const DipRun& a, const DipRun& b) {
        return a.from < b.to && b.from < a.to;
    };

    std::vector<double> caps(grid.size(), maxBoost);
    const auto judge = [&](const DipRun& run, const std::vector<double>& runDepth) {
        JudgedDip dip;
        dip.LowHz = grid[run.from];
        dip.HighHz = grid[run.to - 1];
        dip.Hz = grid[run.deepest];
        dip.DepthDb = runDepth[run.deepest];
        JudgeDip(dip, excess);
        for (const DipRun& lag : drops) {
            if (!overlaps(run, lag)) continue;
            dip.Kind = DipKind::Cancellation;
            dip.ExcessStepDeg = std::max(dip.ExcessStepDeg, drop[lag.deepest]);
        }
        return dip;
    };
    const auto step = [](const JudgedDip& dip) {
        return DecimalText(dip.ExcessStepDeg, 0) + " degrees";
    };
    for (const DipRun& run : runs) {
        const JudgedDip dip = judge(run, depth);
        dips.push_back(dip);
        const std::string where =
            "dip at " + Hz(dip.Hz) + " (" + Db(dip.DepthDb) + " below its octave)";
        if (dip.Kind == DipKind::MinimumPhase) {
            rules.push_back(where + " boosted like any region: minimum phase, its excess phase "
                                    "stays within " + step(dip));
            continue;
        }
        // No EQ fills a cancellation at any depth; a dip without a phase to tell may be a
        // shallow one's edge, so its boost shrinks with its depth.
        const bool cancellation = dip.Kind == DipKind::Cancellation;
        if (cancellation) held.push_back(run);
        for (std::size_t i = run.from; i < run.to; ++i) {
            caps[i] = cancellation ? 0.0
                                   : maxBoost * std::clamp((kDipNullDb - depth[i]) /
                                                               (kDipNullDb - kDipStartDb),
                                                           0.0, 1.0);
        }
        rules.push_back("boost limited in the " + where +
                        (dip.Kind == DipKind::Cancellation
                             ? ": a cancellation, its excess phase steps by " + step(dip)
                             : std::string()));
    }
    for (const DipRun& run : notches) {
        const JudgedDip dip = judge(run, fineDepth);
        if (dip.Kind != DipKind::Cancellation) continue;
        dips.push_back(dip);
        held.push_back(run);
        for (std::size_t i = run.from; i < run.to; ++i) caps[i] = 0.0;
        rules.push_back("no boost at the narrow notch at " + Hz(dip.Hz) + " (" + Db(dip.DepthDb) +
                        " below its octave at 1/24 octave): a cancellation, its excess phase "
                        "steps by " + step(dip));
    }
    for (const DipRun& lag : drops) {
        for (std::size_t i = lag.from; i < lag.to; ++i) {
            if (drop[i] >= kCancellationCoreShare * drop[lag.deepest]) caps[i] = 0.0;
        }
        if (std::any_of(held.begin(), held.end(),
                        [&](const DipRun& run) { return overlaps(run, lag); })) {
            continue;
        }
        // Named by the deepest point of the response within it: the notch.
        std::size_t notch = lag.deepest;
        for (std::size_t i = lag.from; i < lag.to; ++i) {
            if (fineDepth[i] > fineDepth[notch]) notch = i;
        }
        JudgedDip dip;
        dip.LowHz = grid[lag.from];
        dip.HighHz = grid[lag.to - 1];
        dip.Hz = grid[notch];
        dip.DepthDb = fineDepth[notch];
        dip.Kind = DipKind::Cancellation;
        dip.ExcessStepDeg = drop[lag.deepest];
        dips.push_back(dip);
        rules.push_back("no boost at " + Hz(dip.LowHz) + ".." + Hz(dip.HighHz) +
                        ": a cancellation around " + Hz(dip.Hz) + ", its excess phase falls by " +
                        step(dip) + " across it");
    }
    // The limit reaches a sixth of an octave past each dip, so that its flanks are not filled
    // up either.
    std::vector<double> spread = caps;
    const auto reach = static_cast<std::size_t>(kFigurePointsPerOctave / 6.0);
    for (std::size_t k = 0; k < grid.size(); ++k) {
        const std::size_t from = k > reach ? k - reach : 0;
        const std::size_t to = std::min(grid.size(), k + reach + 1);
        for (std::size_t j = from; j < to; ++j) spread[j] = std::min(spread[j], caps[k]);
    }
    return spread;
}

// Figure grid steps from `edgeHz` outwards (octaves < 0: downwards), as far as `limitHz`, in
// rising order.
std::vector<double> StepsBeyond(double edgeHz, double octaves, double limitHz) {
    std::vector<double> out;
    const auto count = static_cast<int>(std::abs(octaves) * kFigurePointsPerOctave);
    for (int k = 1; k <= count; ++k) {
        const double step = (octaves < 0.0 ? -k : k) / kFigurePointsPerOctave;
        const double hz = edgeHz * std::exp2(step);
        if (octaves < 0.0 ? hz < limitHz : hz > limitHz) break;
        out.push_back(hz);
    }
    if (octaves < 0.0) std::reverse(out.begin(), out.end());
    return out;
}

std::vector<double> GuardsBelow(double lowHz) {
    std::vector<double> out;
    const auto count = static_cast<int>(kGuardOctaves * kGuardPointsPerOctave);
    for (int k = count; k >= 1; --k) {
        const double hz = lowHz * std::exp2(-k / kGuardPointsPerOctave);
        if (hz >= kGuardLowestHz) out.push_back(hz);
    }
    return out;
}

std::vector<double> GuardsAbove(double highHz, double limitHz) {
    std::vector<double> out;
    const auto count = static_cast<int>(kGuardOctaves * kGuardPointsPerOctave);
    for (int k = 1; k <= count; ++k) {
        const double hz = highHz * std::exp2(k / kGuardPointsPerOctave);
        if (hz <= limitHz) out.push_back(hz);
    }
    return out;
}

void NoteLimits(const EqSettings& eq, const EqCapabilities& caps, double maxGain,
                std::vector<std::string>& rules) {
    std::string boosted;
    std::string cutLimit;
    auto add = [](std::string& list, const std::string& name) {
        list += (list.empty() ? "" : ", ") + name;
    };
    for (std::size_t j = 0; j < eq.Points.size(); ++j) {
        const double g = eq.Points[j].GainDb;
        const std::string name = "point " + std::to_string(j + 1);
        if (g != 0.0 && g >= maxGain) add(boosted, name);
        if (g <= caps.PointMinGainDb) add(cutLimit, name);
    }
    for (std::size_t b = 0; b < eq.BandGainsDb.size(); ++b) {
        const double g = eq.BandGainsDb[b];
        const std::string name = "band " + std::to_string(b + 1);
        if (g != 0.0 && g >= maxGain) add(boosted, name);
        if (g <= caps.BandMinGainDb) add(cutLimit, name);
    }
    if (!boosted.empty()) rules.push_back("boost held to " + SignedDb(maxGain) + ": " + boosted);
    if (!cutLimit.empty()) rules.push_back("cut at the hardware limit: " + cutLimit);
}

double Octaves(double lowHz, double highHz) {
    return lowHz > 0.0 && highHz > lowHz ? std::log2(highHz / lowHz) : 0.0;
}

struct Band {
    double LowHz = 0.0;
    double HighHz = 0.0;
    double Octaves() const { return vantrel::Octaves(LowHz, HighHz); }
};

// Where a response plays within a band: from the first to the last point whose smoothed level
// lies within `depth` of its passband level, the loudest octave in the band. What lies between (a
// notch, a dip) is part of it.
Band PlayedWithin(const Curve& average, const Band& within, double fraction, double depth) {
    const std::vector<double> grid = FigureGrid(within.LowHz, within.HighHz);
    const std::vector<double> octave = SmoothCurveAt(average, 1.0, grid).Db;
    const std::vector<double> fine = SmoothCurveAt(average, fraction, grid).Db;
    const double level = *std::max_element(octave.begin(), octave.end());
    std::size_t first = 0;
    while (first + 1 < grid.size() && fine[first] < level - depth) ++first;
    std::size_t last = grid.size() - 1;
    while (last > first && fine[last] < level - depth) --last;
    return {grid[first], grid[last]};
}

// The band fitted, into result.LowHz..HighHz with the rules that shaped it: where the channel
// plays (within `depth` of its passband level) within its crossovers' passband and the match
// range. A tweeter measured with its high-pass still off is fitted where it plays, not over its
// own roll-off, which an EQ could only follow by cutting the rest; the same holds for a woofer's
// top behind its low-pass. Where the match range misses most of where the channel plays (a
// subwoofer below the default range) it is fitted where it plays instead. False, with `error`,
// when too little is left.
bool FitBand(const FitRequest& request, const Curve& average, FitResult& result,
             std::string& error) {
    const double depth = std::isfinite(request.PlayedDepthDb) && request.PlayedDepthDb > 0.0
                             ? request.PlayedDepthDb
                             : kPlayedDepthDb;
    const Passband& crossovers = request.Crossovers;
    const bool crossed =
        crossovers.LowHz > kPassbandLowestHz || crossovers.HighHz < kPassbandHighestHz;
    if (crossed && Octaves(crossovers.LowHz, crossovers.HighHz) < kMinRangeOctaves) {
        error = "the crossovers leave too little to fit: they pass " + Hz(crossovers.LowHz) + ".." +
                Hz(crossovers.HighHz);
        return false;
    }
    const Band passband{std::max(crossovers.LowHz, average.LowHz()),
                        std::min(crossovers.HighHz, average.HighHz())};
    if (passband.Octaves() < kMinRangeOctaves) {
        error = "the measurements cover too little of the passband " + Hz(crossovers.LowHz) + ".." +
                Hz(crossovers.HighHz);
        return false;
    }
    const Band plays = PlayedWithin(average, passband, request.SmoothingFraction, depth);
    if (plays.Octaves() < kMinRangeOctaves) {
        error = "it plays too little: only around " + Hz(plays.LowHz) + " is it within " +
                Db(depth) + " of its loudest";
        return false;
    }
    const Band match{std::max(request.LowHz, passband.LowHz),
                     std::min(request.HighHz, passband.HighHz)};
    if (!crossed && match.Octaves() < kMinRangeOctaves) {
        error = "the measurements cover too little of the match range " + Hz(request.LowHz) + ".." +
                Hz(request.HighHz);
        return false;
    }
    const Band shared{std::max(match.LowHz, plays.LowHz), std::min(match.HighHz, plays.HighHz)};
    Band band;
    // A match range that reaches beyond where the channel plays yet covers little of it misses
    // the channel; one narrowed on purpose within it is kept.
    const bool reachesBeyond = match.LowHz < plays.LowHz || match.HighHz > plays.HighHz;
    if (match.Octaves() < kMinRangeOctaves ||
        (reachesBeyond && shared.Octaves() < kMinFitShare * plays.Octaves())) {
        band = plays;
        result.Rules.push_back("the match range " + Hz(request.LowHz) + ".." + Hz(request.HighHz) +
                               " misses the passband where it plays; " + "fitted over " +
                               Hz(band.LowHz) + ".." + Hz(band.HighHz));
    } else {
        if (crossed && (match.LowHz > request.LowHz || match.HighHz < request.HighHz)) {
            result.Rules.push_back("match range held to the crossovers' passband " +
                                   Hz(std::max(request.LowHz, crossovers.LowHz)) + ".." +
                                   Hz(std::min(request.HighHz, crossovers.HighHz)));
        }
        if (match.LowHz > std::max(request.LowHz, crossovers.LowHz) ||
            match.HighHz < std::min(request.HighHz, crossovers.HighHz)) {
            result.Rules.push_back("match range limited to " + Hz(match.LowHz) + ".." +
                                   Hz(match.HighHz) + ", what was measured");
        }
        // Judged within the match range, so that a level beyond it (a full-range speaker's
        // cabin gain) does not cut the band short.
        band = PlayedWithin(average, match, request.SmoothingFraction, depth);
        if (band.LowHz > match.LowHz || band.HighHz < match.HighHz) {
            result.Rules.push_back("fitted over " + Hz(band.LowHz) + ".." + Hz(band.HighHz) +
                                   ", where it plays: beyond, its response falls more than " +
                                   Db(depth) + " below its passband level");
        }
    }
    result.LowHz = band.LowHz;
    result.HighHz = band.HighHz;
    return true;
}

}  // namespace

FitResult FitEq(const FitRequest& request, const EqCapabilities& caps) {
    if (request.Measurements.empty()) return Failed("no measurement given");
    if (!(request.LowHz > 0.0) || !(request.HighHz > request.LowHz) ||
        !std::isfinite(request.HighHz)) {
        return Failed("the match range must be two rising frequencies above 0 Hz");
    }
    if (!(request.Crossovers.LowHz > 0.0) || !(request.Crossovers.HighHz > 0.0) ||
        !std::isfinite(request.Crossovers.LowHz) || !std::isfinite(request.Crossovers.HighHz)) {
        return Failed("the crossovers' passband must be two frequencies above 0 Hz");
    }
    if (!(request.MaxBoostDb >= 0.0) || !std::isfinite(request.MaxBoostDb)) {
        return Failed("the maximum boost must be 0 dB or more");
    }
    if (!(request.SmoothingFraction > 0.0) || !std::isfinite(request.SmoothingFraction)) {
        return Failed("the smoothing must be a fraction of an octave");
    }
    if (request.Target.Kind == TargetKind::File &&
        (request.Target.File.Empty() || !IsUsableCurve(request.Target.File))) {
        return Failed("the target file holds no usable curve");
    }
    if (request.Target.Kind == TargetKind::Car &&
        (!(std::abs(request.Target.BassDb) <= kMaxCarShapeDb) ||
         !(std::abs(request.Target.TiltDbPerDecade) <= kMaxCarShapeDb))) {
        return Failed("the car target's bass and tilt must lie within +-24 dB");
    }

    FitResult result;
    std::vector<Curve> positions;
    // As measured: the EQ it was measured with is minimum phase and leaves the excess phase as
    // it is, so the dips are judged on the curves with their own magnitude and phase.
    std::vector<Curve> measured;
    for (std::size_t m = 0; m < request.Measurements.size(); ++m) {
        Curve curve = CleanCurve(request.Measurements[m]);
        if (curve.Empty()) {
            return Failed("measurement " + std::to_string(m + 1) + " holds no usable points");
        }
        measured.push_back(curve);
        if (request.CurrentEq) {
            const std::vector<double> eq = request.CurrentEq(curve.Hz);
            if (eq.size() != curve.Size()) return Failed("the current EQ could not be evaluated");
            for (std::size_t i = 0; i < curve.Size(); ++i) curve.Db[i] -= eq[i];
        }
        positions.push_back(std::move(curve));
    }
    if (request.CurrentEq) result.Rules.push_back("current EQ taken out of the measurements");
    const Curve average = PowerAverage(positions);
    if (average.Size() < 2) return Failed("the measurements share no frequency range");
    if (positions.size() > 1) {
        result.Rules.push_back("power average of " + std::to_string(positions.size()) +
                               " positions over " + Hz(average.LowHz()) + ".." +
                               Hz(average.HighHz()));
    }

    std::string error;
    if (!FitBand(request, average, result, error)) return Failed(error);
    double maxBoost = request.MaxBoostDb;
    if (maxBoost > caps.MaxGainDb) {
        maxBoost = caps.MaxGainDb;
        result.Rules.push_back("maximum boost held to the hardware's " + SignedDb(maxBoost));
    }

    // One smoothing serves the figures and the null rule's neighbourhood, which looks half an
    // octave further where there is measurement.
    const std::vector<double> grid = FigureGrid(result.LowHz, result.HighHz);
    std::vector<double> wideHz = StepsBeyond(result.LowHz, -0.5, average.LowHz());
    const std::size_t first = wideHz.size();
    wideHz.insert(wideHz.end(), grid.begin(), grid.end());
    const std::vector<double> above = StepsBeyond(result.HighHz, 0.5, average.HighHz());
    wideHz.insert(wideHz.end(), above.begin(), above.end());
    const Curve wide = SmoothCurveAt(average, request.SmoothingFraction, wideHz);
    result.Measured.Hz = grid;
    result.Measured.Db.assign(wide.Db.begin() + static_cast<std::ptrdiff_t>(first),
                              wide.Db.begin() + static_cast<std::ptrdiff_t>(first + grid.size()));
    const std::vector<double>& response = result.Measured.Db;
    const std::vector<double> target = TargetDb(request.Target, grid, response);
    result.Before = ComputeFigures(response, target);
    // Narrow notches are looked for only where a phase can tell a cancellation.
    const bool phase = std::any_of(measured.begin(), measured.end(),
                                   [](const Curve& curve) { return curve.HasPhase(); });
    const Curve fine = phase ? SmoothCurveAt(average, kNotchSmoothingFraction, wideHz) : Curve{};
    const std::vector<double> dipCaps =
        DipCaps(wide, fine, first, grid, maxBoost, measured, result.Rules, result.Dips);

    // The solver's frequencies: guards below, the figure grid, guards above.
    SolverProblem problem;
    problem.LowHz = result.LowHz;
    problem.HighHz = result.HighHz;
    problem.MaxBoostDb = maxBoost;
    problem.Controls = request.Controls;
    auto guard = [&](double hz) {
        problem.Hz.push_back(hz);
        problem.InRange.push_back(0);
        problem.DesiredDb.push_back(0.0);
        problem.CapDb.push_back(0.0);
        problem.CapWeight.push_back(kGuardWeight);
    };
    for (const double hz : GuardsBelow(result.LowHz)) guard(hz);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        problem.Hz.push_back(grid[i]);
        problem.InRange.push_back(1);
        problem.DesiredDb.push_back(target[i] - response[i]);
        problem.CapDb.push_back(dipCaps[i]);
        problem.CapWeight.push_back(dipCaps[i] < maxBoost ? kDipWeight : 0.0);
    }
    for (const double hz : GuardsAbove(result.HighHz, caps.PointMaxHz)) guard(hz);

    result.Eq = SolveEq(problem, caps);
    const PeakingGrid figureGrid(grid);
    std::vector<double> predicted = Sum(response, figureGrid.EqDb(result.Eq, caps));
    result.After = ComputeFigures(predicted, target);
    // Never worse than before: an EQ that does not help is not offered.
    if (result.After.RmsDb > result.Before.RmsDb) {
        result.Eq = FlatEqSettings(caps);
        predicted = response;
        result.After = result.Before;
        result.Rules.push_back("no EQ brings the response closer to the target; the EQ stays flat");
    }

    std::string outside;
    if (request.Controls != FitControls::Points) {
        for (const double hz : caps.BandHz) {
            if (hz < result.LowHz || hz > result.HighHz)
                outside += (outside.empty() ? "" : ", ") + Hz(hz);
        }
    }
    if (!outside.empty())
        result.Rules.push_back("bands outside the match range left flat: " + outside);
    NoteLimits(result.Eq, caps, MaxGridGain(caps, maxBoost), result.Rules);

    result.Predicted.Hz = grid;
    result.Predicted.Db = predicted;
    result.Target.Hz = grid;
    result.Target.Db = target;
    const double shift = TargetAlignmentDb(predicted, target);
    for (double& db : result.Target.Db) db += shift;
    result.Ok = true;
    return result;
}

}  // namespace vantrel
