#pragma once

// The amplifier in the loop of a command that plays through it (measure, analyze): the words of
// the setup it plays, what was changed to play one output alone and how to put it all back; and
// Ctrl+C, which such a command answers by putting the amplifier back before it ends.

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/link/CDSPSocket.h"
#include "core/model/DeviceImage.h"
#include "core/model/ParameterModel.h"
#include "core/response/ExactResponse.h"

namespace vantrel {

class AmplifierLoop {
public:
    // `command` names the command in what it says on `err`, `adaptor` the address tried.
    AmplifierLoop(CDSPSocket& socket, std::ostream& err, std::string command, std::string adaptor);

    // Reads what is needed; false when the link failed, which it says.
    bool Open(int& imageChannels);
    // The tool's own text for a link that failed, and the address tried.
    void SayLinkFailed() const;

    // The channel would feed a tweeter the whole band, as the amplifier is set now.
    bool UnprotectedTweeter(int channel) const;
    std::string MarkName(int channel) const;

    // Every other output muted (its output gain word 0, as the window's mute writes it) and,
    // when asked, the channel's EQ flat. False when the link failed (Restore still follows).
    bool Isolate(int channel, bool bypassEq);
    // Writes back every word changed and reads the setup again until it is as it was.
    bool Restore();
    bool Dirty() const { return !m_posted.empty(); }

    // The filters the isolated channel plays through; nothing when it is silent.
    const std::optional<ExactChannel>& Playing() const { return m_playing; }

private:
    CDSPSocket& m_socket;
    std::ostream& m_err;
    std::string m_command;
    std::string m_adaptor;
    DeviceImage m_original{};
    std::array<std::uint8_t, kChannelCount> m_marks{};
    SetupRecord m_played;  // the setup the amplifier plays, as the window would show it
    int m_setup = 0;
    int m_channels = 0;
    std::vector<ImageRange> m_posted;
    std::optional<ExactChannel> m_playing;
};

// What stops a command: the caller's flag, or without one Ctrl+C for as long as this lives (the
// old SIGINT handler comes back after).
class CancelFlag {
public:
    explicit CancelFlag(const std::atomic<bool>* given);
    ~CancelFlag();
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    const std::atomic<bool>* Get() const { return m_flag; }
    bool Set() const { return m_flag->load(); }

private:
    const std::atomic<bool>* m_flag;
    bool m_guarding = false;
    struct sigaction m_old {};
};

}  // namespace vantrel
