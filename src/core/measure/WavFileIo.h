#pragma once

// The file backend: what is played is appended to a WAV file (32-bit float), and what is
// recorded comes from a WAV file, read on from where the previous call stopped, as if the file
// were the sound card's input running on. Nothing waits, so it serves tests and offline analysis
// of a recording made elsewhere.

#include <filesystem>
#include <optional>
#include <string>

#include "core/measure/AudioIo.h"
#include "core/measure/WavFile.h"

namespace vantrel {

struct WavFileIoOptions {
    std::filesystem::path PlaybackFile;   // written after every call; empty: not written
    std::filesystem::path RecordingFile;  // read on the first call
    int SampleRate = 48000;
    int OutputChannels = 2;
    int InputChannels = 2;
};

class WavFileIo : public AudioIo {
public:
    explicit WavFileIo(WavFileIoOptions options);

    AudioFormat Format() const override;
    std::vector<AudioDevice> Devices() override;
    PlayRecordResult PlayRecord(const PlayRecordRequest& request) override;

    // Frames of the recording file used so far.
    std::size_t RecordPosition() const { return m_position; }

private:
    std::string LoadRecording();

    WavFileIoOptions m_options;
    AudioBuffer m_played;
    std::optional<AudioBuffer> m_recording;
    std::size_t m_position = 0;
};

}  // namespace vantrel
