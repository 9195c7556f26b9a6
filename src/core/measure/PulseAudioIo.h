#pragma once

// The PulseAudio backend (PipeWire desktops serve the same client API). It runs the asynchronous
// API on a threaded main loop, and the caller waits on a condition with its own deadline and
// cancel flag, which the blocking simple API could not give. The connection and both streams stay
// open from one PlayRecord to the next and close with the object (or when a call fails, to be
// opened anew by the next): the recording stream runs, and a call takes what it delivers after
// the call's own flush; the playing stream waits corked, filled, until the first block of that
// recording is in, so nothing played is missed.

#include <memory>
#include <string>

#include "core/measure/AudioIo.h"

namespace vantrel {

struct PulseAudioOptions {
    std::string Server;  // empty: the default (PULSE_SERVER, then the user's session)
    std::string Sink;    // played to; empty: the server's default sink
    std::string Source;  // recorded from; empty: the server's default source
    std::string ClientName = "vantrel";
    AudioFormat Format;
    // Time for connecting and opening the streams, beyond a request's own timeout.
    std::chrono::milliseconds ConnectTimeout{5000};
};

class PulseAudioIo : public AudioIo {
public:
    explicit PulseAudioIo(PulseAudioOptions options);
    ~PulseAudioIo() override;
    PulseAudioIo(const PulseAudioIo&) = delete;
    PulseAudioIo& operator=(const PulseAudioIo&) = delete;

    AudioFormat Format() const override { return m_options.Format; }
    // Sinks (outputs) and sources (inputs, monitors included); empty when the server cannot be
    // reached, LastError() says why.
    std::vector<AudioDevice> Devices() override;
    PlayRecordResult PlayRecord(const PlayRecordRequest& request) override;
    // The same kept streams, playing what request.Fill gives until request.Stop is set.
    StreamResult Stream(const StreamRequest& request) override;

    const std::string& LastError() const { return m_lastError; }

private:
    struct Session;
    // The kept session, or a new one; empty when it is ready, else why not (`cancelled` set when
    // `cancel` stopped it).
    std::string OpenSession(const std::atomic<bool>* cancel, bool& cancelled);

    PulseAudioOptions m_options;
    std::string m_lastError;
    std::unique_ptr<Session> m_session;  // kept between PlayRecord calls
};

}  // namespace vantrel
