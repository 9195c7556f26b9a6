/*
 * Reads and writes RIFF/WAVE audio in memory, with all integers little-endian through the U16/U32
 * and PutU16/PutU32 helpers. ParseWav walks the chunks, keeping the last format chunk and the data
 * chunk's place, checks the format, then decodes every sample to float through Decode. A data
 * chunk that claims more bytes than remain is read only as far as the bytes go. LoadWav reads a
 * whole file under a size cap and prefixes errors with its path; EncodeWav writes a fixed header
 * (with a fact chunk for float) before the samples, and SaveWav writes that by an atomic replace.
 */
#include "core/measure/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/platform/FileText.h"

namespace vantrel {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 64;

// The cast to unsigned char stops a byte of 0x80 or more from sign-extending; the caller must make
// sure at + 1 lies inside b.
std::uint32_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t U32(std::string_view b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

void PutU16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Fields read from a format chunk; for the extensible format Tag holds the sub-format's tag
// instead.
struct Format {
    std::uint32_t Tag = 0;
    int Channels = 0;
    int SampleRate = 0;
    int BlockAlign = 0;
    int Bits = 0;
};

WavRead Fail(std::string error) {
    WavRead result;
    result.Error = std::move(error);
    return result;
}

// 16-bit 0x8000 gives −1.0 and 0x7FFF gives about 0.99997; non-finite floats read as silence.
float Decode(std::string_view b, std::size_t at, const Format& format) {
    if (format.Tag == kFormatFloat) {
        const std::uint32_t bits = U32(b, at);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? value : 0.0f;
    }
    switch (format.Bits) {
        case 16:
            return static_cast<float>(static_cast<std::int16_t>(U16(b, at))) / 32768.0f;
        case 24: {
            const std::uint32_t raw =
                U16(b, at) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2]))
                                 << 16;
            // Shifting left, then arithmetically right by 8 sign-extends the 24-bit value:
            // 0xFFFFFF becomes −1, that is −1/8388608.
            const auto value = static_cast<std::int32_t>(raw << 8) >> 8;
            return static_cast<float>(value) / 8388608.0f;
        }
        default:
            // 32-bit PCM divides in double so the full-scale integer keeps its precision before
            // rounding to float.
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(U32(b, at))) /
                                      2147483648.0);
    }
}

}  // namespace

WavRead ParseWav(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return Fail("not a WAV file (no RIFF/WAVE header)");
    }
    std::optional<Format> format;
    std::size_t dataAt = 0;
    std::size_t dataBytes = 0;
    bool haveData = false;
    std::size_t at = 12;
    // Each chunk needs its 8-byte id and size; a shorter tail is ignored.
    while (at + 8 <= bytes.size()) {
        const std::string_view id = bytes.substr(at, 4);
        const std::size_t size = U32(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t left = bytes.size() - body;
        if (id == "data") {
            // A stream that was never finalised claims more than there is: read what is there.
            dataAt = body;
            dataBytes = std::min(size, left);
            haveData = true;
            // A data chunk that reaches or passes the end has nothing after it, so the walk stops;
            // an earlier one lets later chunks, such as a trailing format chunk, still be read.
            if (size >= left) {
                break;
            }
        } else if (size > left) {
            return Fail("the WAV file's \"" + std::string(id) + "\" chunk claims " +
                        std::to_string(size) + " bytes, but only " + std::to_string(left) +
                        " follow");
        } else if (id == "fmt ") {
            // Tag, channels, rate, byte rate, block align and bits take the first 16 bytes; the
            // byte rate at body + 4 is not used.
            if (size < 16) {
                return Fail("the WAV file's format chunk is too short");
            }
            Format f;
            f.Tag = U16(bytes, body);
            f.Channels = static_cast<int>(U16(bytes, body + 2));
            f.SampleRate =
                static_cast<int>(std::min<std::uint32_t>(U32(bytes, body + 4), 1u << 30));
            f.BlockAlign = static_cast<int>(U16(bytes, body + 12));
            f.Bits = static_cast<int>(U16(bytes, body + 14));
            if (f.Tag == kFormatExtensible) {
                if (size < 40) {
                    return Fail("the WAV file's extensible format chunk is too short");
                }
                f.Tag = U16(bytes, body + 24);  // the sub-format GUID's first two bytes
            }
            format = f;
        }
        // Odd-sized chunks are followed by one pad byte.
        at = body + size + (size & 1);
    }
    if (!format) {
        return Fail("the WAV file has no format chunk");
    }
    if (!haveData) {
        return Fail("the WAV file has no data chunk");
    }
    const Format& f = *format;
    const bool pcm = f.Tag == kFormatPcm && (f.Bits == 16 || f.Bits == 24 || f.Bits == 32);
    const bool floating = f.Tag == kFormatFloat && f.Bits == 32;
    if (!pcm && !floating) {
        return Fail("WAV sample format " + std::to_string(f.Tag) + " with " +
                    std::to_string(f.Bits) +
                    " bits is not read (16, 24 or 32-bit PCM and 32-bit float are)");
    }
    if (f.Channels < 1 || f.Channels > kMaxChannels) {
        return Fail("the WAV file has " + std::to_string(f.Channels) +
                    " channels (1..64 are read)");
    }
    if (f.SampleRate < 1000 || f.SampleRate > 768000) {
        return Fail("the WAV file's sample rate " + std::to_string(f.SampleRate) +
                    " Hz is not one a sound card plays");
    }
    // Stereo 24-bit, for example, needs 2·24/8 = 6 bytes; passing this check also keeps frameBytes
    // from being zero in the division below.
    if (f.BlockAlign != f.Channels * f.Bits / 8) {
        return Fail("the WAV file's frame size " + std::to_string(f.BlockAlign) +
                    " bytes does not match its channels and bits");
    }
    const auto frameBytes = static_cast<std::size_t>(f.BlockAlign);
    // A trailing partial frame is dropped.
    const std::size_t frames = dataBytes / frameBytes;
    const auto channels = static_cast<std::size_t>(f.Channels);
    const auto sampleBytes = static_cast<std::size_t>(f.Bits / 8);
    WavAudio audio;
    audio.SampleRate = f.SampleRate;
    audio.Audio.Channels = f.Channels;
    audio.Audio.Samples.resize(frames * channels);
    // Samples stay interleaved in file order; the offsets stay inside the data chunk because
    // frames·frameBytes ≤ dataBytes.
    for (std::size_t i = 0; i < frames * channels; ++i) {
        audio.Audio.Samples[i] = Decode(bytes, dataAt + i * sampleBytes, f);
    }
    WavRead result;
    result.Data = std::move(audio);
    return result;
}

WavRead LoadWav(const std::filesystem::path& file) {
    TextRead read = ReadTextFile(file, static_cast<std::size_t>(kMaxWavFileBytes));
    if (!read.text) {
        // Falls back to a generic message when the reader gives none.
        return Fail(read.error.empty() ? "cannot read " + file.string() : read.error);
    }
    WavRead result = ParseWav(*read.text);
    if (!result.Error.empty()) {
        result.Error = file.string() + ": " + result.Error;
    }
    return result;
}

std::string EncodeWav(const AudioBuffer& audio, int sampleRate, WavSampleFormat format) {
    const int bits = format == WavSampleFormat::Pcm16   ? 16
                     : format == WavSampleFormat::Pcm24 ? 24
                                                        : 32;
    const bool floating = format == WavSampleFormat::Float32;
    const auto channels = static_cast<std::uint32_t>(std::max(audio.Channels, 1));
    const auto frames = static_cast<std::uint32_t>(audio.Frames());
    const std::uint32_t blockAlign = channels * static_cast<std::uint32_t>(bits / 8);
    const std::uint32_t dataBytes = frames * blockAlign;
    // The float format chunk adds a 2-byte extension size, and float data carries a 12-byte fact
    // chunk holding the frame count.
    const std::uint32_t formatBytes = floating ? 18 : 16;
    const std::uint32_t factBytes = floating ? 12 : 0;

    std::string out;
    out.reserve(44 + factBytes + dataBytes + 2);
    out += "RIFF";
    // The RIFF size counts everything after its own 8 bytes: stereo 16-bit with 1000 frames gives
    // 4 + 24 + 0 + 4008 = 4036 bytes, in a file of 4044.
    PutU32(out, 4 + (8 + formatBytes) + factBytes + (8 + dataBytes));
    out += "WAVEfmt ";
    PutU32(out, formatBytes);
    PutU16(out, floating ? kFormatFloat : kFormatPcm);
    PutU16(out, channels);
    PutU32(out, static_cast<std::uint32_t>(sampleRate));
    // Byte rate: bytes per second, the rate times the frame size.
    PutU32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, static_cast<std::uint32_t>(bits));
    if (floating) {
        PutU16(out, 0);  // no extension
        out += "fact";
        PutU32(out, 4);
        PutU32(out, frames);
    }
    out += "data";
    PutU32(out, dataBytes);
    const std::size_t count = static_cast<std::size_t>(frames) * channels;
    for (std::size_t i = 0; i < count; ++i) {
        const float sample = audio.Samples[i];
        if (floating) {
            std::uint32_t word = 0;
            std::memcpy(&word, &sample, sizeof word);
            PutU32(out, word);
            continue;
        }
        const double scale = bits == 16 ? 32768.0 : 8388608.0;
        // Clamping to −scale..scale−1 maps +1.0 to 32767 and −1.0 to −32768 for 16 bits, so full
        // scale cannot wrap around.
        const double clipped = std::clamp(static_cast<double>(sample) * scale, -scale, scale - 1.0);
        const auto value =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(clipped)));
        // The two's-complement bits are written low byte first; 24-bit samples add the third byte.
        PutU16(out, value & 0xFFFF);
        if (bits == 24) {
            out.push_back(static_cast<char>((value >> 16) & 0xFF));
        }
    }
    return out;
}

bool SaveWav(const std::filesystem::path& file, const AudioBuffer& audio, int sampleRate,
             WavSampleFormat format) {
    return WriteFileAtomic(file, EncodeWav(audio, sampleRate, format));
}

}  // namespace vantrel
