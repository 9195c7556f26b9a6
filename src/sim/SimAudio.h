#pragma once

// The virtual amplifier's audio: line input from a PulseAudio source, the amplifier's DSP from its
// memory words and the car at the microphone, played as two channels (microphone, then the line
// input unchanged as the loopback) to a PulseAudio sink. Blocking simple-API streams on a thread
// of their own: the loop only ever reads a block, works and writes it.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "sim/VirtualAmplifier.h"
#include "sim/VirtualCar.h"

namespace vantrel::sim {

struct SimAudioOptions {
    std::string Server;  // empty: the default server
    std::string Source = "vantrel_line.monitor";
    std::string Sink = "vantrel_mic";
    std::uint32_t NoiseSeed = 1;
};

class SimAudio {
public:
    SimAudio(const VirtualAmplifier& amplifier, VirtualCar car, SimAudioOptions options = {});
    ~SimAudio();  // stops
    SimAudio(const SimAudio&) = delete;
    SimAudio& operator=(const SimAudio&) = delete;

    // Opens both streams and starts the loop; false with the reason when a stream cannot open.
    bool Start(std::string* error = nullptr);
    void Stop();
    // Why the loop stopped on its own (the server went away), empty while it runs.
    std::string Failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantrel::sim
