/*
 * Checks a channel map against a device format, labels devices for display, and gives the default
 * answer for backends that cannot stream.
 */
#include "core/measure/AudioIo.h"

#include <map>

namespace vantrel {

// Base-class default: a backend that can stream overrides it; any other reports failure instead of
// running.
StreamResult AudioIo::Stream(const StreamRequest&) {
    return {false, "this audio backend cannot play and record without an end"};
}

std::string CheckChannelMap(const ChannelMap& map, const AudioFormat& format) {
    // Channels are 0-based in the map but shown 1-based.
    auto name = [](int channel) { return std::to_string(channel + 1); };
    if (map.AmplifierOutput < 0 || map.AmplifierOutput >= format.OutputChannels) {
        return "output channel " + name(map.AmplifierOutput) +
               " for the amplifier does not exist (" + std::to_string(format.OutputChannels) +
               " outputs)";
    }
    if (map.MicrophoneInput < 0 || map.MicrophoneInput >= format.InputChannels) {
        return "input channel " + name(map.MicrophoneInput) +
               " for the microphone does not exist (" + std::to_string(format.InputChannels) +
               " inputs)";
    }
    // Exactly one loopback channel set is an error; both negative means there is no loopback, and
    // the map is accepted at the next check.
    if ((map.LoopbackOutput >= 0) != (map.LoopbackInput >= 0)) {
        return "a loopback needs both an output and an input channel";
    }
    if (!map.HasLoopback()) {
        return {};
    }
    // Both are known to be non-negative here, so only the upper bound and the clash with the
    // amplifier remain.
    if (map.LoopbackOutput >= format.OutputChannels || map.LoopbackOutput == map.AmplifierOutput) {
        return "output channel " + name(map.LoopbackOutput) +
               " cannot carry the loopback: it must exist and differ from the amplifier's";
    }
    if (map.LoopbackInput >= format.InputChannels || map.LoopbackInput == map.MicrophoneInput) {
        return "input channel " + name(map.LoopbackInput) +
               " cannot record the loopback: it must exist and differ from the microphone's";
    }
    return {};
}

std::vector<std::string> DeviceLabels(const std::vector<AudioDevice>& devices) {
    std::vector<std::string> labels;
    std::map<std::string, int> uses;
    for (const AudioDevice& d : devices) {
        labels.push_back(d.Description.empty() ? d.Id : d.Description);
        ++uses[labels.back()];
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Only a label shared with another device gets its Id appended, and not when the label
        // already is the Id. For example, two "USB Audio" devices with Ids a and b become "USB
        // Audio (a)" and "USB Audio (b)".
        if (uses[labels[i]] > 1 && labels[i] != devices[i].Id) labels[i] += " (" + devices[i].Id + ")";
    }
    return labels;
}

}  // namespace vantrel
