#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel {

// view MEASUREMENT... --out FILE.png [--view magnitude|phase|excess-phase|group-delay|impulse|
// step|waterfall|spectrogram] [--smoothing N] [--unwrapped] [--db] [--size WIDTHxHEIGHT]
// Draws a measurement view of the files (overlaid; text with a phase column or a WAV impulse
// response) into a PNG without a window. Returns 0, 1 when a file could not be read or the view
// needs what a file lacks, 2 on a usage error.
int RunViewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel
