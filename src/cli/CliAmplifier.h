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
    // `command` names the command in what it says on `err`.
    AmplifierLoop(CDSPSocket& socket, std::ostream& err, std::string command);

    // Reads what is needed; false when the link failed.
    bool Open(int& imageChannels);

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
    DeviceImage m_original{};
    std::array<std::uint8_t, kChannelCount> m_marks{};
    SetupRecord m_played;  // the setup the amplifier plays, as the window would show it
    int m_setup = 0;
    int m_channels = 0;
    std::vector<ImageRange> m_posted;
    std::optional<ExactChannel> m_playing;
};

// SIGINT sets the flag InterruptFlag() gives for as long as the guard lives; the old handler
// comes back after.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static const std::atomic<bool>& Flag();

private:
    struct sigaction m_old {};
};

}  // namespace vantrel
