#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel {

// autoeq PRESET SETUP CHANNEL MEASUREMENT... [--target flat|car|trend|FILE] [--bass DB]
// [--tilt DB] [--range LO:HI] [--into points|bands|both] [--max-boost DB] [--smoothing 3|6|12]
// [--measured-with current|flat]
// SETUP 1..4 and CHANNEL 1..6 as the window numbers them. Fits the channel's EQ to the target
// from the measurements and rewrites the preset in one atomic replace; prints each value set,
// each rule applied and one figures line. Returns 0, 1 when a file could not be read or written
// or no fit was possible (the preset then stays as it was), 2 on a usage error.
int RunAutoEqCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel
