#pragma once

// Playing and recording at once, behind one small interface so that the measurement runs the
// same on a sound server and on files. A call blocks until its frames are recorded, the deadline
// passes or the cancel flag is set; it never throws.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// Interleaved 32-bit float samples, full scale +-1.
struct AudioBuffer {
    int Channels = 0;
    std::vector<float> Samples;

    std::size_t Frames() const {
        return Channels > 0 ? Samples.size() / static_cast<std::size_t>(Channels) : 0;
    }
};

struct AudioFormat {
    int SampleRate = 48000;
    int OutputChannels = 2;
    int InputChannels = 2;
};

struct AudioDevice {
    std::string Id;           // what a backend is told to open
    std::string Description;  // what a person is shown
    int Channels = 0;
    bool Input = false;
};

// What to show for each device, in order: its description, or its name when it has none; where
// two would read the same, each with its name after it, so that no two read the same.
std::vector<std::string> DeviceLabels(const std::vector<AudioDevice>& devices);

struct PlayRecordRequest {
    const AudioBuffer* Output = nullptr;  // Format().OutputChannels channels
    std::size_t RecordFrames = 0;         // recording starts with the playing
    // Gives up when the call has not finished by then (a stalled server, an unplugged card).
    std::chrono::milliseconds Timeout{10000};
    const std::atomic<bool>* Cancel = nullptr;
    // The peak of each input channel in the block just recorded (0..1), for a level meter; called
    // on the calling thread, about ten times a second of audio.
    std::function<void(const std::vector<float>& peaks)> Meter;
};

struct PlayRecordResult {
    bool Ok = false;
    bool Cancelled = false;
    AudioBuffer Recorded;  // Format().InputChannels channels, RecordFrames frames when Ok
    std::string Error;     // why not, in words for the user
};

// Playing and recording without an end, for a live analysis: what plays is asked for as the
// device wants it, and what is recorded is handed over as it comes, until the stop flag is set.
struct StreamRequest {
    // Fills whole frames of Format().OutputChannels interleaved samples. Called on the backend's
    // own thread while the call runs: it must be quick and never block.
    std::function<void(std::span<float> samples)> Fill;
    // Whole frames of Format().InputChannels interleaved samples, in order, every one: a gap the
    // device let in comes as zeros. Called on the calling thread.
    std::function<void(std::span<const float> samples)> Recorded;
    const std::atomic<bool>* Stop = nullptr;
    // Gives up when nothing has been recorded for this long (a stalled server, an unplugged card).
    std::chrono::milliseconds Stall{3000};
};

struct StreamResult {
    bool Ok = false;    // ran until stopped
    std::string Error;  // why not, in words for the user
};

class AudioIo {
public:
    virtual ~AudioIo() = default;
    virtual AudioFormat Format() const = 0;
    virtual std::vector<AudioDevice> Devices() = 0;
    virtual PlayRecordResult PlayRecord(const PlayRecordRequest& request) = 0;
    // Runs until request.Stop is set; a backend that cannot stream says so.
    virtual StreamResult Stream(const StreamRequest& request);
};

// Which channels carry what. The loopback is a wire from one output back to one input: what the
// tool plays arrives there with the same latency as at the microphone, so the difference is the
// acoustic delay alone. Without it (both -1) only the magnitude can be measured.
struct ChannelMap {
    int AmplifierOutput = 0;
    int LoopbackOutput = 1;
    int MicrophoneInput = 0;
    int LoopbackInput = 1;

    bool HasLoopback() const { return LoopbackOutput >= 0 && LoopbackInput >= 0; }
};

// Empty when `map` fits `format`, else what is wrong.
std::string CheckChannelMap(const ChannelMap& map, const AudioFormat& format);

}  // namespace vantrel
