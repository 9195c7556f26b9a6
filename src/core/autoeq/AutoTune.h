#pragma once

// Automatic tuning of several channels at once, from their measurements at several microphone
// positions: the delays that make every channel arrive together at the first position, the trims
// that bring each channel's passband level to the quietest one's, and each channel's EQ fitted on
// the power average of its positions within its passband. The window and the command line share
// it: analyse, look at the figures and curves, then apply to a setup in one go.

#include <complex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/autoeq/AmpEq.h"
#include "core/autoeq/Curve.h"
#include "core/autoeq/EqResponse.h"
#include "core/autoeq/Figures.h"
#include "core/autoeq/FitSolver.h"
#include "core/autoeq/Fitter.h"
#include "core/autoeq/Smoothing.h"
#include "core/autoeq/Targets.h"
#include "core/model/ParameterModel.h"

namespace vantrel {

// One microphone position of one channel, as `measure` writes it.
struct TunePosition {
    Curve Response;                   // phase relative to the loopback, when measured with one
    std::optional<double> ArrivalMs;  // direct sound after the loopback
};

struct TuneChannelInput {
    int Channel = 0;                      // 0-based, 0..kChannelCount-1
    std::vector<TunePosition> Positions;  // the first is at the listener's head
    // The sweep ran with the channel's EQ as it is in the setup (false: with the EQ bypassed).
    // Delay, trim and crossovers are always part of a measurement.
    bool MeasuredWithEq = true;
};

// A channel whose band ends at or below this (a subwoofer) is aligned by its phase where it meets
// the others, when there are others to meet.
inline constexpr double kPhaseAlignedTopHz = 400.0;
// The delay's reach.
inline constexpr double kMaxAlignDelayMs = param::DelayTime.High;

// The goal a tuned channel's residual against the target is held to (RMS, smoothed as fitted).
inline constexpr double kResidualGoalDb = 1.5;

// A check a tuned channel cannot pass, and why: its level cannot be brought to the others', its
// arrival cannot be aligned, or its residual stays above kResidualGoalDb.
enum class TuneCheck { Level, Arrival, Residual };
struct TuneShortfall {
    TuneCheck Check = TuneCheck::Residual;
    std::string Why;  // for the user: what stands in the way and what to do
};

struct AutoTuneRequest {
    std::vector<TuneChannelInput> Channels;
    TargetSpec Target;
    double LowHz = kDefaultFitLowHz;  // the EQ's match range; each channel's passband limits it
    double HighHz = kDefaultFitHighHz;
    double MaxBoostDb = kDefaultMaxBoostDb;
    double SmoothingFraction = kDefaultSmoothingFraction;
    FitControls Controls = FitControls::Both;
};

struct ChannelTune {
    int Channel = 0;
    bool Ok = false;
    std::string Error;  // why this channel got nothing; empty when Ok

    // The new values, on the amplifier's grids.
    bool DelaySet = false;  // false when the first position has no arrival: the delay stays
    float DelayMs = 0.0f;   // 0..20, 0.02 ms steps
    float TrimDb = 0.0f;    // attenuation, 0..30, 0.1 dB steps
    bool EqSet = false;     // false when no fit was possible: the EQ stays as it is
    EqSettings Eq;

    double ArrivalMs = 0.0;  // at the first position, without the channel's delay at the time
    // The passband level at the first position (the listener's head, where the arrivals are
    // aligned and Verify measures) with the new EQ, as measured: the level the trims match.
    double LevelDb = 0.0;
    // The target's own level over the band (its mean): the trims match LevelDb - TargetLevelDb,
    // so that a car target's bass lift lifts a subwoofer against the others. 0 for a flat target
    // and for the trend, which has no level of its own.
    double TargetLevelDb = 0.0;
    double FitLowHz = 0.0;  // where the EQ was fitted and the figures taken
    double FitHighHz = 0.0;
    // A subwoofer's start is read from a measurement only roughly (its roll-off above the band
    // is guessed), so it is aligned by its phase where it meets the others: that frequency, 0 for
    // a channel aligned by its arrival.
    double PhaseAlignedHz = 0.0;

    // On the figure grid over FitLowHz..FitHighHz: the smoothed power average as the channel
    // sounded when measured (its EQ then, whether or not the sweep bypassed it), as it will sound
    // with the new EQ, and the target aligned to the latter. Levels are as measured: with the
    // trim heard in the sweep, without the new one.
    Curve Before;
    Curve After;
    Curve Target;
    FitFigures FiguresBefore;
    FitFigures FiguresAfter;
    FitFigures FiguresFirst;         // the first position alone with the new EQ, against the target
    std::vector<std::string> Rules;  // what shaped the result, for the user
    std::vector<TuneShortfall> Shortfalls;  // the checks it cannot pass; empty when none
    std::vector<JudgedDip> Dips;     // the dips the EQ fit judged

    ChannelRecord Record;  // the channel as it will be: the setup's record with all of the above
};

struct AutoTuneResult {
    bool Ok = false;                    // at least one channel tuned
    std::string Error;                  // why nothing could be tuned
    std::vector<ChannelTune> Channels;  // in the order of the request
    std::vector<std::string> Notes;     // about the whole tune (delays limited, ...)

    // Every channel tuned and none falls short of a check: only then is the tune called good.
    bool Good() const;
};

// "channel 2 is not levelled: ...", one line per shortfall of every channel, in channel order.
std::vector<std::string> ShortfallLines(const AutoTuneResult& result);

// A tuned channel measured again (the average of its positions, or the first alone), against the
// target over the band its tune used: what the amplifier now does.
struct ChannelCheck {
    Curve Measured;  // smoothed, on the figure grid over the tune's FitLowHz..FitHighHz
    Curve Target;    // aligned to it
    FitFigures Figures;
    double LevelDb = 0.0;  // the passband level, as LevelDb of the tune
};

// The level of a response over a band: the mean dB of its 1/fraction-octave smoothing on the
// figure grid across lowHz..highHz (held to what the curve covers); nothing when that is empty.
std::optional<double> PassbandLevelDb(const Curve& response, double lowHz, double highHz,
                                      double fraction = kDefaultSmoothingFraction);

// Analyses the measured channels of `setup` (the setup the sweeps ran with). Never changes it.
AutoTuneResult AnalyseAutoTune(const AutoTuneRequest& request, const SetupRecord& setup);

// Sets delay (with the delay section on, which carries the trim), trim and EQ of every channel
// the result tuned; nothing else. The setup should be the one analysed.
void ApplyAutoTune(SetupRecord& setup, const AutoTuneResult& result);

// Nothing when the tune did not tune the channel or the measurement misses the band.
std::optional<ChannelCheck> CheckTunedChannel(const AutoTuneRequest& request,
                                              const ChannelTune& tune,
                                              const std::vector<Curve>& positions);

// The predicted acoustic sum at the first position of two tuned channels (complex, each with its
// delay, trim and EQ), on the figure grid over 20 Hz..20 kHz within what both measured; `after`
// picks the new tune, otherwise the one measured. Empty when either channel was not tuned or its
// first position has no phase.
Curve PredictPairSum(const AutoTuneRequest& request, const SetupRecord& setup,
                     const AutoTuneResult& result, int channelA, int channelB, bool after);

// A channel aligned by phase: its band ends at or below kPhaseAlignedTopHz.
bool IsLowBand(const ChannelTune& tune);
// A channel a low-band one is brought in phase with: tuned, timed and reaching higher.
bool IsPhasePartner(const ChannelTune& other, const ChannelTune& low);

// Moves the delay of every low-band channel with an arrival so that, at the first position, it
// is in phase with the sum of its partners (IsPhasePartner) where the two are equally loud
// (within two octaves above the middle of its band; at its band's top when the partners are louder
// all through it), by the least change from its arrival's delay; the highest band first. Where it
// would need less than no delay, the other channels get more instead. Part of AnalyseAutoTune,
// after the delays and trims are set; a channel that meets no partner keeps its arrival's delay.
void AlignLowBandsByPhase(const AutoTuneRequest& request, const SetupRecord& setup,
                          AutoTuneResult& result);

// A measured response at `hz` (within its range) as a complex value, its phase relative to the
// loopback, interpolated with `arrivalMs` taken out so that the phase turns slowly between the
// points. Nothing without phase or outside the range.
std::optional<std::complex<double>> ComplexResponseAt(const Curve& response, double arrivalMs,
                                                      double hz);

// The pairs of channels that play one side together, by their marks: the neighbouring ways
// (tweeter and midrange, midrange and woofer; tweeter and woofer when there is no midrange) of
// the same side among `channels` (0-based). Sorted by channel.
std::vector<std::pair<int, int>> SidePairs(const ParameterModel& model,
                                           const std::vector<int>& channels);

}  // namespace vantrel
