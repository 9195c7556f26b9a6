#pragma once

#include <string>
#include <string_view>

#include "core/model/ParameterModel.h"

namespace vantrel {

// A complete configuration for a convolution-and-biquad engine (YAML) of the first
// `channelCount` channels of `setup`: a devices section (48000 Hz, chunks of 1024, standard input
// to standard output, to be replaced by real devices), a filter per crossover (ButterworthHighpass
// or ButterworthLowpass with its order), per custom point and band with a gain (Peaking), for the
// delay (ms) and for the trim and mute (Gain), named "chN_hp", "chN_lp", "chN_peqJ", "chN_bandBB",
// "chN_delay", "chN_gain" with N and J from 1 and BB the band number from 01; and a pipeline step
// per channel that has filters. The level steps are not part of it.
std::string ExportCamillaDsp(const SetupRecord& setup, int channelCount,
                             std::string_view title = {});

}  // namespace vantrel
