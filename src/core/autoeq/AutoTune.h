#pragma once

// Automatic tuning of several channels at once, from their measurements at several microphone
// positions: the delays that make every channel arrive together at the first position, the trims
// that bring each channel's passband level to the quietest one's, and each channel's EQ fitted on
// the power average of its positions within its passband. The window and the command line share
// it: analyse, look at the figures and curves, then apply to a setup in one go.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/autoeq/Curve.h"
#include "core/autoeq/EqResponse.h"
#include "core/autoeq/Figures.h"
#include "core/autoeq/FitSolver.h"
#include "core/autoeq/Fitter.h"
#include "core/autoeq/Smoothing.h"
#include "core/autoeq/Targets.h"
#include "core/model/ParameterModel.h"

namespace vantrel {

// The passband starts this far above a channel's high-pass and ends this far below its low-pass:
// the EQ keeps away from the crossover slopes, where a boost would move the crossover.
inline constexpr double kPassbandMarginOctaves = 0.5;
// The passband of a channel without a high-pass or low-pass.
inline constexpr double kPassbandLowestHz = 20.0;
inline constexpr double kPassbandHighestHz = 20000.0;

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

struct AutoTuneRequest {
    std::vector<TuneChannelInput> Channels;
    TargetSpec Target;
    double LowHz = kDefaultFitLowHz;  // the EQ's match range; each channel's passband limits it
    double HighHz = kDefaultFitHighHz;
    double MaxBoostDb = kDefaultMaxBoostDb;
    double SmoothingFraction = kDefaultSmoothingFraction;
    FitControls Controls = FitControls::Both;
};

struct Passband {
    double LowHz = kPassbandLowestHz;
    double HighHz = kPassbandHighestHz;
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
    double LevelDb = 0.0;    // passband level with the new EQ, as measured (see After)
    double FitLowHz = 0.0;   // where the EQ was fitted and the figures taken
    double FitHighHz = 0.0;

    // On the figure grid over FitLowHz..FitHighHz: the smoothed power average as the channel
    // sounded when measured (its EQ then, whether or not the sweep bypassed it), as it will sound
    // with the new EQ, and the target aligned to the latter. Levels are as measured: with the
    // trim heard in the sweep, without the new one.
    Curve Before;
    Curve After;
    Curve Target;
    FitFigures FiguresBefore;
    FitFigures FiguresAfter;
    std::vector<std::string> Rules;  // what shaped the result, for the user

    ChannelRecord Record;  // the channel as it will be: the setup's record with all of the above
};

struct AutoTuneResult {
    bool Ok = false;                    // at least one channel tuned
    std::string Error;                  // why nothing could be tuned
    std::vector<ChannelTune> Channels;  // in the order of the request
    std::vector<std::string> Notes;     // about the whole tune (delays limited, ...)
};

// A tuned channel measured again (the average of its positions, or the first alone), against the
// target over the band its tune used: what the amplifier now does.
struct ChannelCheck {
    Curve Measured;  // smoothed, on the figure grid over the tune's FitLowHz..FitHighHz
    Curve Target;    // aligned to it
    FitFigures Figures;
    double LevelDb = 0.0;  // the passband level, as LevelDb of the tune
};

// A channel's passband: its crossovers' corners, narrowed by kPassbandMarginOctaves, within
// kPassbandLowestHz..kPassbandHighestHz.
Passband ChannelPassband(const ChannelRecord& channel);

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

// The pairs of channels that play one side together, by their marks: the neighbouring ways
// (tweeter and midrange, midrange and woofer; tweeter and woofer when there is no midrange) of
// the same side among `channels` (0-based). Sorted by channel.
std::vector<std::pair<int, int>> SidePairs(const ParameterModel& model,
                                           const std::vector<int>& channels);

}  // namespace vantrel
