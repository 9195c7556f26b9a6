/*
 * Opens PulseAudio playback and recording for measuring with only the sink and source set, and
 * lists its devices with a two-second limit on the connect wait.
 */
#include "ui/app/SoundCard.h"

#include "core/measure/PulseAudioIo.h"

namespace vantrel {

std::unique_ptr<AudioIo> OpenSoundCard(const std::string& sink, const std::string& source) {
    PulseAudioOptions options;
    options.Sink = sink;
    options.Source = source;
    return std::make_unique<PulseAudioIo>(options);
}

std::vector<AudioDevice> ListSoundCards() {
    PulseAudioOptions options;
    options.ConnectTimeout = std::chrono::milliseconds(2000);
    PulseAudioIo io(options);
    return io.Devices();
}

}  // namespace vantrel
