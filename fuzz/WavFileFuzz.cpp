// Reads arbitrary bytes as a WAV file: either an error naming what is wrong, or audio whose
// samples are finite, whose channel count is sane and whose sample count is whole frames that
// fit in the bytes given; writing it back as float and reading that again gives the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/measure/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const WavRead read = ParseWav(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read.Data) {
        if (read.Error.empty()) std::abort();
        return 0;
    }
    const AudioBuffer& audio = read.Data->Audio;
    if (!read.Error.empty() || audio.Channels < 1 || audio.Channels > 64) std::abort();
    if (audio.Samples.size() % static_cast<std::size_t>(audio.Channels) != 0) std::abort();
    if (audio.Samples.size() * 2 > size) std::abort();
    for (float s : audio.Samples) {
        if (!std::isfinite(s)) std::abort();
    }
    const WavRead again = ParseWav(EncodeWav(audio, read.Data->SampleRate));
    if (!again.Data || again.Data->Audio.Samples != audio.Samples) std::abort();
    return 0;
}
