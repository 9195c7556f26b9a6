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
// rules keep the EQ out of stays), its passband level within kVerifyLevelGoalDb of the channels'
// mean, and its arrival within kVerifyArrivalGoalMs (a step of the delay grid) of the latest
// channel's (the latest of those held to a grid step), or within kVerifyArrivalPhaseDeg of phase at the top of its band when that is longer:
// below a few hundred hertz a step is far finer than anyone hears or a measurement of a
// subwoofer's start can tell. A channel measured without an arrival (no loopback) is not judged
// on it.
inline constexpr double kVerifyResidualGoalDb = 1.5;
inline constexpr double kVerifyMarginDb = 0.5;
inline constexpr double kVerifyLevelGoalDb = 0.5;
inline constexpr double kVerifyArrivalGoalMs = 0.02;
inline constexpr double kVerifyArrivalPhaseDeg = 5.0;

struct VerifiedChannel {
    int Channel = 0;
    bool Measured = false;
    FitFigures Figures;                  // the smoothed response against the tuned target
    std::optional<double> ArrivalMs;     // with the channel's delay, as heard
    std::optional<double> ArrivalOffMs;  // after the latest channel's arrival (see below)
    double LevelDb = 0.0;                // over the channel's fit range
    double LevelOffDb = 0.0;             // from the mean of the channels
    double ResidualGoalDb = kVerifyResidualGoalDb;
    double ArrivalGoalMs = kVerifyArrivalGoalMs;
    bool ResidualOk = false;
    bool LevelOk = false;
    bool ArrivalOk = false;
    bool Ok() const { return Measured && ResidualOk && LevelOk && ArrivalOk; }
};

// `tune` is the result that was applied; `measured` holds one position per channel (the first),
// in any order, by channel.
std::vector<VerifiedChannel> VerifyTune(const AutoTuneResult& tune,
                                        const std::vector<TuneChannelInput>& measured,
                                        double smoothingFraction = kDefaultSmoothingFraction);

}  // namespace vantrel
