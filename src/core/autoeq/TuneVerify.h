#pragma once

// What the amplifier does after a tune was applied, from one sweep per channel at the first
// position: each channel's error against the target it was tuned to, its arrival and its
// passband level, each against its goal. The window's Verify and a script's check share it.

#include <optional>
#include <string>
#include <vector>

#include "core/autoeq/AutoTune.h"

namespace vantrel {

// The goals a tuned channel is verified against: its RMS error against the target at most
// kResidualGoalDb (and kVerifyResidualSlackDb more, what one sweep differs from the next at the
// same place, so that a channel the tune put just inside the goal is not failed by the noise), its
// passband level within kVerifyLevelGoalDb of the channels' mean, and its
// arrival within kVerifyArrivalGoalMs (a step of the delay grid) of the latest channel's (the
// latest of those held to a grid step), or within kVerifyArrivalPhaseDeg of phase at the top of
// its band when that is longer: below a few hundred hertz a step is far finer than anyone hears
// or a measurement of a subwoofer's start can tell. A subwoofer the tune aligned by phase is
// judged by phase: within kVerifyArrivalPhaseDeg of the others' sum where they meet. A channel
// measured again without an arrival (no loopback) misses the arrival check: nothing confirms it.
inline constexpr double kVerifyResidualSlackDb = 0.1;
inline constexpr double kVerifyResidualGoalDb = kResidualGoalDb + kVerifyResidualSlackDb;
inline constexpr double kVerifyLevelGoalDb = 0.5;
inline constexpr double kVerifyArrivalGoalMs = param::DelayTime.Step;
inline constexpr double kVerifyArrivalPhaseDeg = 5.0;

struct VerifiedChannel {
    int Channel = 0;
    bool Measured = false;
    FitFigures Figures;                  // the smoothed response against the tuned target
    std::optional<double> ArrivalMs;     // with the channel's delay, as heard
    std::optional<double> ArrivalOffMs;  // after the latest channel's arrival (see above)
    // How far the arrival moved beyond what the new delay accounts for: a tune changes the EQ and
    // trim as well, which must not move where the direct sound is found.
    std::optional<double> ArrivalMovedMs;
    // For a channel aligned by phase: its phase against the others' sum at PhaseAtHz.
    double PhaseAtHz = 0.0;
    std::optional<double> PhaseOffDeg;
    double LevelDb = 0.0;     // over the channel's fit range, against the target's there
    double LevelOffDb = 0.0;  // from the mean of the channels
    double ResidualGoalDb = kVerifyResidualGoalDb;
    double ArrivalGoalMs = kVerifyArrivalGoalMs;
    bool ResidualOk = false;
    bool LevelOk = false;
    bool ArrivalOk = false;
    // The checks missed that the tune had said it could not pass (its shortfalls).
    std::vector<TuneCheck> Announced;
    bool Ok() const { return Measured && ResidualOk && LevelOk && ArrivalOk; }
    // The checks missed, the tune's announced ones included.
    std::vector<TuneCheck> Missed() const;
    // A missed check the tune had not announced: a tune reported good that the measurement
    // does not confirm.
    bool MissedUnannounced() const;
};

// `tune` is the result that was applied; `measured` holds one position per channel (the first),
// in any order, by channel.
std::vector<VerifiedChannel> VerifyTune(const AutoTuneResult& tune,
                                        const std::vector<TuneChannelInput>& measured,
                                        double smoothingFraction = kDefaultSmoothingFraction);

// "within goal", or what was missed: "NOT within goal: residual, level".
std::string VerifyVerdict(const VerifiedChannel& verified);

}  // namespace vantrel
