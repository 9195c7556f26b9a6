#pragma once

// A live analysis as Room EQ Wizard's text export, with a fourth column: the coherence. The
// measurement reader of the window and of the automatic EQ reads it like a sweep's file.

#include <optional>
#include <string>
#include <string_view>

#include "core/live/LiveAnalyser.h"
#include "core/live/LiveRun.h"

namespace vantrel {

// The band the coherence is judged over.
inline constexpr double kCoherenceLowHz = 200.0;
inline constexpr double kCoherenceHighHz = 10000.0;

// The median coherence of the curve's points from `lowHz` to `highHz`; nothing when none lies
// there.
std::optional<double> MedianCoherence(const LiveCurve& curve, double lowHz = kCoherenceLowHz,
                                      double highHz = kCoherenceHighHz);

// The curve with a header saying how it was measured; `title` (one line, may be empty) first.
std::string FormatLiveRewText(const LiveCurve& curve, const LiveRunSettings& settings,
                              std::string_view title);

}  // namespace vantrel
