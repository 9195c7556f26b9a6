#pragma once

// What the amplifier does after a tune was applied, from one sweep per channel at the first
// position: each channel's error against the target it was tuned to, its arrival and its
// passband level, each against its goal.

#include <optional>
#include <vector>

#include "core/autoeq/AutoTune.h"

namespace vantrel {

// The goals a tuned channel is verified against.
inline constexpr double kVerifyResidualGoalDb = 1.5;  // RMS against the target
inline constexpr double kVerifyArrivalGoalMs = 0.02;  // from the channels' latest arrival
inline constexpr double kVerifyLevelGoalDb = 0.5;     // from the channels' mean level

struct VerifiedChannel {
    int Channel = 0;
    bool Measured = false;
    FitFigures Figures;                // the smoothed response against the tuned target
    std::optional<double> ArrivalMs;   // with the channel's delay, as heard
    std::optional<double> ArrivalOffMs;  // after the latest channel's arrival (<= 0)
    double LevelDb = 0.0;              // over the channel's fit range
    double LevelOffDb = 0.0;           // from the mean of the channels
    bool ResidualOk = false;
    bool ArrivalOk = false;
    bool LevelOk = false;
    bool Ok() const { return Measured && ResidualOk && ArrivalOk && LevelOk; }
};

// `tune` is the result that was applied; `measured` holds one position per channel (the first),
// in any order, by channel.
std::vector<VerifiedChannel> VerifyTune(const AutoTuneResult& tune,
                                        const std::vector<TuneChannelInput>& measured,
                                        double smoothingFraction = kDefaultSmoothingFraction);

}  // namespace vantrel
