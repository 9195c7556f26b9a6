#pragma once

// WAV files: read 16-bit, 24-bit and 32-bit integer PCM and 32-bit float (plain or extensible
// header); write 32-bit float, or 16/24-bit PCM for files other programs expect.
// The reader checks every length against the bytes there are; a data chunk that claims more
// than the file holds (a stream that was never finalised) is read up to the last whole frame.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/measure/AudioIo.h"

namespace vantrel {

// Larger files are refused rather than read: a long measurement at 48 kHz stays far below.
inline constexpr std::uintmax_t kMaxWavFileBytes = std::uintmax_t{1} << 30;

struct WavAudio {
    int SampleRate = 0;
    AudioBuffer Audio;
};

struct WavRead {
    std::optional<WavAudio> Data;
    std::string Error;  // empty on success
};

enum class WavSampleFormat { Pcm16, Pcm24, Float32 };

WavRead ParseWav(std::string_view bytes);
WavRead LoadWav(const std::filesystem::path& file);

// The file's bytes; samples beyond +-1 are clipped in the PCM formats.
std::string EncodeWav(const AudioBuffer& audio, int sampleRate,
                      WavSampleFormat format = WavSampleFormat::Float32);
// Written by an atomic replace; false when it could not be.
bool SaveWav(const std::filesystem::path& file, const AudioBuffer& audio, int sampleRate,
             WavSampleFormat format = WavSampleFormat::Float32);

}  // namespace vantrel
