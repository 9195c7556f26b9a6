#pragma once

// What the amplifier does after a tune was applied, from one sweep per channel at the first
// position: each channel's error against the target it was tuned to, its arrival and its
// passband level, each against its goal.

#include <optional>
#include <vector>

#include "core/autoeq/AutoTune.h"

namespace vantrel {

// The goals a tuned channel is verified against: its RMS error against the target at most the
// larger of kVerifyResidualGoalDb and what the analysis predicted plus kVerifyMarginDb (a dip the
// rules keep the EQ out of stays), and its passband level within kVerifyLevelGoalDb of the
// channels' mean. The arrivals are shown, not judged: a band-limited channel's arrival moves with
// its new EQ's phase by more than the delay grid.
inline constexpr double kVerifyResidualGoalDb = 1.5;
inline constexpr double kVerifyMarginDb = 0.5;
inline constexpr double kVerifyLevelGoalDb = 0.5;

struct VerifiedChannel {
    int Channel = 0;
    bool Measured = false;
    FitFigures Figures;                  // the smoothed response against the tuned target
    std::optional<double> ArrivalMs;     // with the channel's delay, as heard
    std::optional<double> ArrivalOffMs;  // after the latest channel's arrival (<= 0)
    double LevelDb = 0.0;                // over the channel's fit range
    double LevelOffDb = 0.0;             // from the mean of the channels
    double ResidualGoalDb = kVerifyResidualGoalDb;
    bool ResidualOk = false;
    bool LevelOk = false;
    bool Ok() const { return Measured && ResidualOk && LevelOk; }
};

// `tune` is the result that was applied; `measured` holds one position per channel (the first),
// in any order, by channel.
std::vector<VerifiedChannel> VerifyTune(const AutoTuneResult& tune,
                                        const std::vector<TuneChannelInput>& measured,
                                        double smoothingFraction = kDefaultSmoothingFraction);

}  // namespace vantrel
