/*
 * Checks a sweep taken after a tune was applied against the goals that tune set, in two passes.
 * The first pass gives each channel of the tune its own figures: the first measured position,
 * smoothed at the target's frequencies inside the sweep's range, against the target, plus its
 * arrival and passband level. The second compares the measured channels with each other, arrivals
 * against the latest arrival and levels against their mean, and sets the Ok flags. A channel that
 * did not tune, was not measured or whose target lies wholly outside the sweep keeps Measured
 * false.
 */
#include "ui/app/TuneVerify.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

std::vector<VerifiedChannel> VerifyTune(const AutoTuneResult& tune,
                                        const std::vector<TuneChannelInput>& measured,
                                        double smoothingFraction) {
    std::vector<VerifiedChannel> verified;
    for (const ChannelTune& ch : tune.Channels) {
        VerifiedChannel v;
        v.Channel = ch.Channel;
        const auto input = std::find_if(measured.begin(), measured.end(), [&](const auto& m) {
            return m.Channel == ch.Channel && !m.Positions.empty();
        });
        if (ch.Ok && input != measured.end() && !ch.Target.Empty()) {
            const TunePosition& at = input->Positions.front();
            // The target's frequencies that the new measurement covers.
            std::vector<double> hz;
            std::vector<double> target;
            for (std::size_t i = 0; i < ch.Target.Size(); ++i) {
                const double f = ch.Target.Hz[i];
                // A target of 20 to 20000 Hz against a sweep of 30 to 16000 Hz keeps only the
                // points from 30 to 16000 Hz.
                if (f < at.Response.LowHz() || f > at.Response.HighHz()) continue;
                hz.push_back(f);
                target.push_back(ch.Target.Db[i]);
            }
            if (!hz.empty()) {
                const Curve smoothed = SmoothCurveAt(at.Response, smoothingFraction, hz);
                v.Figures = ComputeFigures(smoothed.Db, target);
                // A predicted RMS of 1.2 dB gives a goal of 1.7 dB; a predicted 0.8 dB gives 1.3
                // dB, so the floor of 1.5 dB applies.
                v.ResidualGoalDb =
                    std::max(kVerifyResidualGoalDb, ch.FiguresAfter.RmsDb + kVerifyMarginDb);
                v.Measured = true;
                v.ArrivalMs = at.ArrivalMs;
                if (ch.FitHighHz > 0.0) {
                    // 5 degrees at the band's top: FitHighHz 80 gives 5/360/80*1000 = 0.174 ms;
                    // above about 694 Hz the phase rule is under 0.02 ms and the grid step
                    // applies. With no FitHighHz the goal stays at the grid step.
                    v.ArrivalGoalMs = std::max(kVerifyArrivalGoalMs, kVerifyArrivalPhaseDeg /
                                                                        360.0 / ch.FitHighHz *
                                                                        1000.0);
                }
                if (const auto level = PassbandLevelDb(at.Response, ch.FitLowHz, ch.FitHighHz,
                                                       smoothingFraction)) {
                    // When no passband level comes back, LevelDb stays 0.0.
                    v.LevelDb = *level;
                }
            }
        }
        verified.push_back(v);
    }
    // The arrivals are judged against the latest of the channels held to the grid, so that a
    // subwoofer within its wider goal does not put the others off; without such channels, against
    // the latest of all.
    std::optional<double> latest;
    std::optional<double> latestOnGrid;
    double levelSum = 0.0;
    int levelCount = 0;
    for (const VerifiedChannel& v : verified) {
        if (!v.Measured) continue;
        if (v.ArrivalMs) {
            // value_or seeds the maximum with this channel's own arrival the first time.
            latest = std::max(latest.value_or(*v.ArrivalMs), *v.ArrivalMs);
            // A goal not widened by the phase rule marks a channel held to the delay grid.
            if (v.ArrivalGoalMs <= kVerifyArrivalGoalMs) {
                latestOnGrid = std::max(latestOnGrid.value_or(*v.ArrivalMs), *v.ArrivalMs);
            }
        }
        levelSum += v.LevelDb;
        ++levelCount;
    }
    if (latestOnGrid) latest = latestOnGrid;
    // The mean covers the measured channels only; 0.0 when none were measured.
    const double meanLevel = levelCount > 0 ? levelSum / levelCount : 0.0;
    for (VerifiedChannel& v : verified) {
        if (!v.Measured) continue;
        v.ResidualOk = v.Figures.RmsDb <= v.ResidualGoalDb;
        // Channels on the grid at 3.00 and 3.02 ms and a subwoofer at 3.10 ms with a goal of 0.17
        // ms: latest is 3.02, offsets -0.02, 0 and +0.08, all within their goals.
        if (v.ArrivalMs && latest) v.ArrivalOffMs = *v.ArrivalMs - *latest;
        // Arrivals a grid step apart meet the goal, whatever the rounding of their difference.
        v.ArrivalOk = !v.ArrivalOffMs || std::abs(*v.ArrivalOffMs) <= v.ArrivalGoalMs + 1e-9;
        v.LevelOffDb = v.LevelDb - meanLevel;
        v.LevelOk = std::abs(v.LevelOffDb) <= kVerifyLevelGoalDb;
    }
    return verified;
}

}  // namespace vantrel
