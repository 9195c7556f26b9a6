/*
 * Round-trips audio through EncodeWav and ParseWav in each sample format, feeds ParseWav
 * hand-built headers and corrupted copies of a good file to check what it accepts and the reasons
 * it gives for refusing, and drives WavFileIo, which serves recordings from one WAV file and
 * appends playback to another. ParseWav returns a WavRead whose Data is empty on failure, with
 * Error then carrying the reason. The WavFileIo test depends on call order, because each
 * PlayRecord continues reading the recording where the previous call stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/measure/WavFile.h"
#include "core/measure/WavFileIo.h"
#include "core/measure/MeasureFixtures.h"

namespace vantrel {
namespace {

// Builds an interleaved buffer of frames × channels samples that follows a sine of the running
// sample index, so neighbouring samples and channels differ; the 0.9 scale keeps every value
// inside full scale, so PCM encoding never clips it.
AudioBuffer Ramp(int channels, std::size_t frames) {
    AudioBuffer audio;
    audio.Channels = channels;
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) {
        audio.Samples.push_back(static_cast<float>(std::sin(0.37 * static_cast<double>(i))) * 0.9f);
    }
    return audio;
}

// Writes v as four bytes, least significant first, the order RIFF fields are stored in: 48000
// (0x0000BB80) gives the bytes 0x80, 0xBB, 0x00, 0x00.
std::string Le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return s;
}

TEST(WavFile, ReadsBackWhatItWrites) {
    struct Case {
        WavSampleFormat Format;
        int Channels;
        double Step;  // one quantisation step
    };
    // Step is the value of one least significant bit of the PCM format; Float32 stores the samples
    // exactly, so its step is zero.
    const Case cases[] = {
        {WavSampleFormat::Pcm16, 1, 1.0 / 32768.0},
        {WavSampleFormat::Pcm24, 2, 1.0 / 8388608.0},
        {WavSampleFormat::Float32, 3, 0.0},
    };
    for (const Case& c : cases) {
        // Each case has a different channel count, so the traced count alone tells which format
        // failed.
        SCOPED_TRACE(c.Channels);
        const AudioBuffer audio = Ramp(c.Channels, 1000);
        const WavRead read = ParseWav(EncodeWav(audio, 44100, c.Format));
        ASSERT_TRUE(read.Data) << read.Error;
        EXPECT_EQ(read.Data->SampleRate, 44100);
        ASSERT_EQ(read.Data->Audio.Channels, c.Channels);
        ASSERT_EQ(read.Data->Audio.Samples.size(), audio.Samples.size());
        for (std::size_t i = 0; i < audio.Samples.size(); ++i) {
            // Rounding to the nearest PCM code is off by at most half a step, hence 0.51 steps,
            // about 1.56e-5 for Pcm16; the 1e-9 covers float arithmetic when the step is zero.
            ASSERT_NEAR(read.Data->Audio.Samples[i], audio.Samples[i], c.Step * 0.51 + 1e-9) << i;
        }
    }
    // Full scale and beyond land on the PCM limits.
    AudioBuffer loud;
    loud.Channels = 1;
    loud.Samples = {1.5f, -1.5f, -1.0f};
    // 1.5 has to clip to the largest positive 16-bit code, 32767, which reads back as 32767/32768;
    // -1.5 clips to -32768, which reads back as exactly -1.
    const WavRead pcm = ParseWav(EncodeWav(loud, 48000, WavSampleFormat::Pcm16));
    ASSERT_TRUE(pcm.Data);
    EXPECT_FLOAT_EQ(pcm.Data->Audio.Samples[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(pcm.Data->Audio.Samples[1], -1.0f);
}

TEST(WavFile, ReadsTheExtensibleHeaderAndAnUnfinishedStream) {
    // 32-bit float in a WAVE_FORMAT_EXTENSIBLE header, with a data size a stream never filled in.
    std::string bytes = "RIFF" + Le32(0xFFFFFFFF) + "WAVEfmt " + Le32(40);
    bytes += std::string("\xFE\xFF\x01\x00", 4) + Le32(48000) + Le32(48000 * 4);
    bytes += std::string("\x04\x00\x20\x00\x16\x00\x20\x00", 8) + Le32(4);
    bytes += std::string("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    bytes += "data" + Le32(0xFFFFFFFF);
    // Two float samples follow the header, written as their raw bit patterns in little-endian
    // order.
    const float samples[] = {0.25f, -0.5f};
    for (float s : samples) {
        std::uint32_t word = 0;
        // memcpy copies the float's bits into the integer without a numeric conversion, so Le32
        // writes the IEEE bytes a float WAV stores.
        std::memcpy(&word, &s, 4);
        bytes += Le32(word);
    }
    bytes += "\x01\x02";  // half a frame: dropped
    const WavRead read = ParseWav(bytes);
    ASSERT_TRUE(read.Data) << read.Error;
    // The sample count comes from the bytes actually present: two whole 4-byte frames, with the
    // two trailing bytes too few for a third.
    ASSERT_EQ(read.Data->Audio.Samples.size(), 2u);
    EXPECT_EQ(read.Data->Audio.Samples[1], -0.5f);
}

TEST(WavFile, RefusesWhatItCannotReadWithAReason) {
    // A valid 16-bit stereo file of ten frames, the base that every corrupted case starts from.
    const std::string good = EncodeWav(Ramp(2, 10), 48000, WavSampleFormat::Pcm16);
    // Returns a copy of good with the bytes at offset at overwritten by with; the length stays the
    // same, so only that one field differs.
    auto patched = [&](std::size_t at, std::string with) {
        std::string bytes = good;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Error;
    };
    // The first 36 bytes hold the 12-byte RIFF header and the format chunk, so cutting there
    // leaves no data chunk; offsets 16, 22, 24, 32 and 34 are the format chunk's size, channel
    // count, sample rate, frame size and bits per sample, matching the reason each case expects.
    const Case cases[] = {
        {"empty", "", "not a WAV file"},
        {"text", "RIFF1234WAVX", "not a WAV file"},
        {"no format", "RIFF" + Le32(12) + "WAVEdata" + Le32(0), "no format chunk"},
        {"no data", good.substr(0, 36), "no data chunk"},
        {"long chunk", patched(16, Le32(1000)), "\"fmt \" chunk claims 1000 bytes"},
        {"8-bit", patched(34, std::string("\x08\x00", 2)), "is not read"},
        {"no channels", patched(22, std::string("\x00\x00", 2)), "0 channels"},
        {"frame size", patched(32, std::string("\x03\x00", 2)), "frame size 3 bytes"},
        {"rate", patched(24, Le32(10)), "sample rate 10 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const WavRead read = ParseWav(c.Bytes);
        EXPECT_FALSE(read.Data);
        // Only a fragment of the message is matched, so the wording around the value may vary;
        // every case must still yield no Data.
        EXPECT_NE(read.Error.find(c.Error), std::string::npos) << read.Error;
    }
}

TEST(WavFileIo, RecordsOnFromTheFileAndAppendsWhatItPlays) {
    // The recording file is written first as 300 stereo frames of 24-bit PCM; the io reads every
    // recorded frame from it and appends whatever is played to out.wav.
    test::TempFolder folder("io");
    const AudioBuffer recording = Ramp(2, 300);
    ASSERT_TRUE(SaveWav(folder.Path / "in.wav", recording, 48000, WavSampleFormat::Pcm24));
    WavFileIoOptions options;
    options.PlaybackFile = folder.Path / "out.wav";
    options.RecordingFile = folder.Path / "in.wav";
    WavFileIo io(options);
    ASSERT_EQ(io.Devices().size(), 2u);

    const AudioBuffer output = Ramp(2, 100);
    PlayRecordRequest request;
    request.Output = &output;
    // Records 200 frames while only 100 are played.
    request.RecordFrames = 200;
    std::vector<std::vector<float>> meter;
    // The meter receives one vector of peaks per call, one peak per channel, which the size check
    // below relies on.
    request.Meter = [&](const std::vector<float>& peaks) { meter.push_back(peaks); };
    const PlayRecordResult first = io.PlayRecord(request);
    ASSERT_TRUE(first.Ok) << first.Error;
    EXPECT_EQ(first.Recorded.Frames(), 200u);
    // Index 2 * 150 + 1 is frame 150, channel 1; the 1e-6 tolerance covers one 24-bit step, about
    // 1.2e-7.
    EXPECT_NEAR(first.Recorded.Samples[2 * 150 + 1], recording.Samples[2 * 150 + 1], 1e-6);
    ASSERT_FALSE(meter.empty());
    EXPECT_EQ(meter.front().size(), 2u);

    request.Meter = {};
    request.RecordFrames = 100;
    const PlayRecordResult second = io.PlayRecord(request);
    ASSERT_TRUE(second.Ok);
    // The second call starts at frame 200 of in.wav, index 2 * 200, so the read position carries
    // over between calls.
    EXPECT_NEAR(second.Recorded.Samples[0], recording.Samples[2 * 200], 1e-6);
    const WavRead played = LoadWav(options.PlaybackFile);
    ASSERT_TRUE(played.Data);
    // Each call appended its 100 played frames, so out.wav holds 200.
    EXPECT_EQ(played.Data->Audio.Frames(), 200u);

    // The second call consumed frames 200 to 299, leaving none of the 300; 100 frames at 48000 Hz
    // need about 2.08 ms, reported as 2 ms.
    const PlayRecordResult beyond = io.PlayRecord(request);
    EXPECT_FALSE(beyond.Ok);
    EXPECT_NE(beyond.Error.find("in.wav ends 0 ms into this recording; it needs 2 ms"),
              std::string::npos)
        << beyond.Error;

    // A new WavFileIo at 44100 Hz over the same files must refuse, because in.wav was saved at
    // 48000 Hz.
    options.SampleRate = 44100;
    WavFileIo wrongRate(options);
    const PlayRecordResult refused = wrongRate.PlayRecord(request);
    EXPECT_NE(refused.Error.find("is recorded at 48000 Hz, the measurement runs at 44100 Hz"),
              std::string::npos)
        << refused.Error;
}

}  // namespace
}  // namespace vantrel
