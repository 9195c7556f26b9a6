#pragma once

// The private PulseAudio server the test run starts (ctest fixture pulse_server), for the tests
// that play through the virtual car.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/measure/PulseAudioIo.h"

namespace vantrel::test {

inline std::string PulseServer() {
    const char* server = std::getenv("PULSE_SERVER");
    return server != nullptr ? server : "";
}

// The private server's `sink` and `source`.
inline PulseAudioOptions PrivateDevices(const std::string& sink, const std::string& source) {
    PulseAudioOptions options;
    options.Server = PulseServer();
    options.Sink = sink;
    options.Source = source;
    return options;
}

// Empty when the private server is there with both null sinks, else what is wrong.
inline std::string CheckPulseServer() {
    if (PulseServer().empty()) {
        return "PULSE_SERVER is not set: run through ctest, whose fixture pulse_server starts "
               "the private PulseAudio server (tests/audio/PulseServer.sh)";
    }
    PulseAudioOptions options;
    options.Server = PulseServer();
    PulseAudioIo io(options);
    const auto devices = io.Devices();
    if (devices.empty()) return "cannot reach " + options.Server + ": " + io.LastError();
    for (const char* name : {"vantrel_line", "vantrel_mic.monitor"}) {
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const AudioDevice& d) { return d.Id == name; })) {
            return std::string("the server has no ") + name;
        }
    }
    return {};
}

}  // namespace vantrel::test
