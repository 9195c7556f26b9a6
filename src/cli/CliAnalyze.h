#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/CliMeasure.h"

namespace vantrel {

// analyze CHANNEL|all --seconds S --out FILE [--averaging fast|medium|slow|forever]
// [--smoothing 3|6|12|0] [--play SINK] [--record SOURCE]: plays noise through the amplifier (one
// channel alone, the others muted by the same parameter writes the window sends, or the whole
// system as it is set) for S seconds while the live analysis runs, puts every word back, writes
// the averaged transfer function as REW text with a coherence column and prints
// "analyze channel C seconds S updates U coherence=K" (K the median coherence over
// 200 Hz..10 kHz). Exit 0, 1 (amplifier, audio or file failed; cancelled; a tweeter not played)
// or 2 (usage). The context is measure's.
int RunAnalyzeCommand(const std::vector<std::string>& args, const MeasureCommandContext& context,
                      std::ostream& out, std::ostream& err);

}  // namespace vantrel
