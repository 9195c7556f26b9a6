#pragma once

// Automatic EQ: from one channel's measurements (one per microphone position) and a target, the
// EQ values on the grids that bring the channel closest to the target, the predicted response
// and the figures before and after. No device and no files here: callers bring curves and the
// EQ's capabilities.

#include <functional>
#include <string>
#include <vector>

#include "core/autoeq/Curve.h"
#include "core/autoeq/DipJudge.h"
#include "core/autoeq/EqCapabilities.h"
#include "core/autoeq/EqResponse.h"
#include "core/autoeq/Figures.h"
#include "core/autoeq/FitSolver.h"
#include "core/autoeq/Smoothing.h"
#include "core/autoeq/Targets.h"

namespace vantrel {

inline constexpr double kDefaultFitLowHz = 100.0;
inline constexpr double kDefaultFitHighHz = 10000.0;
inline constexpr double kDefaultMaxBoostDb = 3.0;
// A null: the smoothed response this far below its one-octave neighbourhood gets no boost, and
// from kDipStartDb on the boost allowed shrinks towards it. Where the measurements have a phase,
// only a dip judged a cancellation is held so; a minimum-phase dip is boosted like any region.
inline constexpr double kDipStartDb = 3.0;
inline constexpr double kDipNullDb = 6.0;
// A channel plays where its smoothed response lies within this of its passband level (the
// loudest octave of it): the band fitted ends where its own roll-off takes it further down.
inline constexpr double kPlayedDepthDb = 10.0;

// The band a channel's crossovers pass. Without crossovers: all of 20 Hz..20 kHz.
inline constexpr double kPassbandLowestHz = 20.0;
inline constexpr double kPassbandHighestHz = 20000.0;
struct Passband {
    double LowHz = kPassbandLowestHz;
    double HighHz = kPassbandHighestHz;
};

// The level in dB of an EQ at the given frequencies.
using EqResponseFunction = std::function<std::vector<double>(const std::vector<double>& hz)>;

struct FitRequest {
    std::vector<Curve> Measurements;  // one per position, all of the same channel
    // Set when the measurements were taken with the channel's current EQ active: its exact
    // response, which is taken out of each measurement first so the fit starts from the speaker.
    EqResponseFunction CurrentEq;
    TargetSpec Target;
    double LowHz = kDefaultFitLowHz;  // the match range
    double HighHz = kDefaultFitHighHz;
    // What the channel's crossovers pass: the fit keeps within it, and takes it instead of a match
    // range that misses it (a subwoofer below the default range).
    Passband Crossovers;
    // How far below its passband level the channel still counts as playing (kPlayedDepthDb).
    double PlayedDepthDb = kPlayedDepthDb;
    double MaxBoostDb = kDefaultMaxBoostDb;  // per filter; never above the EQ's own limit
    double SmoothingFraction = kDefaultSmoothingFraction;  // 1/N octave
    FitControls Controls = FitControls::Both;
};

struct FitResult {
    bool Ok = false;
    std::string Error;   // why there is no fit; empty when Ok
    EqSettings Eq;       // on the grids, within the limits
    // The band fitted: the match range within the crossovers' passband, within what was measured
    // and where the channel plays; the rules say why it is narrower than asked.
    double LowHz = 0.0;
    double HighHz = 0.0;
    // On the figure grid: the averaged, smoothed response without EQ, with the fitted EQ, and the
    // target aligned to the latter.
    Curve Measured;
    Curve Predicted;
    Curve Target;
    FitFigures Before;
    FitFigures After;
    std::vector<std::string> Rules;  // each rule that shaped the result, for the user
    std::vector<JudgedDip> Dips;     // every dip the null rule looked at, and how it was judged
};

FitResult FitEq(const FitRequest& request, const EqCapabilities& caps);

}  // namespace vantrel
