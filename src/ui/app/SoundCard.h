#pragma once

// The sound card the window measures through: PulseAudio (which PipeWire desktops serve too),
// for the guided tuning's sweeps and the live analysis alike.

#include <memory>
#include <string>
#include <vector>

#include "core/measure/AudioIo.h"

namespace vantrel {

// Playing to `sink` and recording from `source`; empty names are the server's defaults.
std::unique_ptr<AudioIo> OpenSoundCard(const std::string& sink, const std::string& source);
// The sinks and sources there are. Asked before a window opens: a server that is not there keeps
// the window waiting two seconds at most.
std::vector<AudioDevice> ListSoundCards();

}  // namespace vantrel
