#pragma once

// Which dips an EQ can fill. A dip whose excess phase stays flat across it is minimum phase (a
// resonance's dip, a reflection weaker than the direct sound): an EQ cut the other way fixes it
// exactly. A dip across which the excess phase steps is a cancellation by a later, stronger
// path: it moves with the microphone and no boost fills it.

#include <string>
#include <vector>

#include "core/autoeq/ExcessPhase.h"

namespace vantrel {

// Across a cancellation the excess phase swings by more than this (a later path 3 dB stronger
// than the direct one swings it by 180 degrees, one three times as strong by 78); across a
// minimum-phase dip it stays within a few tens.
inline constexpr double kCancellationStepDeg = 65.0;

enum class DipKind {
    Unjudged,      // no phase to judge it by
    MinimumPhase,  // boosted like any other region
    Cancellation,  // left alone
};

struct JudgedDip {
    double LowHz = 0.0;  // where the smoothed response lies below its neighbourhood
    double HighHz = 0.0;
    double Hz = 0.0;       // its deepest point
    double DepthDb = 0.0;  // how far below its octave
    DipKind Kind = DipKind::Unjudged;
    // The largest swing of the excess phase across the dip (delay and trend taken out) over the
    // positions that have a phase; 0 when unjudged.
    double ExcessStepDeg = 0.0;
};

// The dip's span looked at: a twelfth of an octave beyond its edges each side, so that the flat
// excess phase on both flanks frames the step.
inline constexpr double kDipJudgeMarginOctaves = 1.0 / 12.0;

// The swing of one position's excess phase across lowHz..highHz (widened by the margin): its
// range once the slope it keeps over the octave around the dip (the median slope) is taken out.
// Nothing when the position has too few points there.
std::optional<double> ExcessStepDeg(const ExcessPhase& excess, double lowHz, double highHz);

// A later path stronger than the direct sound lags the excess phase by a whole turn around its
// notch, however shallow the notch and whatever dip it lies in; a minimum-phase response keeps it
// within a few degrees. The excess phase is read as a drop across each frequency: the mean over a
// twelfth of an octave below f * 2^-1/8 minus the mean over a twelfth above f * 2^1/8, once the
// slope it keeps over the four octaves around (the median slope: a delay left over) is taken out.
// A drop beyond this marks a cancellation.
inline constexpr double kCancellationDropDeg = 90.0;

// The excess phase's drop across each of the rising frequencies `hz` (0 where the position has
// too few points around it).
std::vector<double> ExcessDropDeg(const ExcessPhase& excess, const std::vector<double>& hz);

// Judges `dip` by the positions' excess phases (those without a phase are left out): a
// cancellation when any position steps by more than kCancellationStepDeg, minimum phase when
// every position that shows the dip stays within it, unjudged when none does.
void JudgeDip(JudgedDip& dip, const std::vector<ExcessPhase>& positions);

// "minimum phase", "cancellation" or "not judged", for rule lines and plots.
std::string DipKindText(DipKind kind);

}  // namespace vantrel
