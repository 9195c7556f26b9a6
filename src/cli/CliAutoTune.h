#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel {

// autotune PRESET SETUP DIR [--channels C,C,...] [--target flat|car|trend|FILE] [--range LO:HI]
// [--into points|bands|both] [--max-boost DB]
// Reads the measurements DIR/chC-NAME.txt that measure wrote (every position of a channel; the
// first position by name gives the arrival) against the tune they were measured with
// (DIR/measured-with.dat, else setup SETUP of the preset), sets delay, trim and EQ of those
// channels (all that have files, or the ones listed) in setup SETUP (1..4) and rewrites the
// preset in one atomic replace. Measurements taken with another setup playing, or before a
// measured channel's crossovers, level or mute changed, are refused. Prints one line per channel: "channel C delay=X.XX ms trim=Y.Y dB residual rms=R dB
// before rms=R0 dB". Returns 0, 1 when a file could not be read or written or a channel could not
// be tuned (the preset then stays as it was), 2 on a usage error.
int RunAutoTuneCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel
