/*
 * Holds the amplifier state that a command playing through it needs, and the Ctrl+C flag such a
 * command polls. Open reads the identity, the active setup, the channel marks and the whole device
 * image once; that first image (m_original) is the reference for every later step. Isolate writes
 * a changed copy range by range and records the ranges it posted; Restore writes those same ranges
 * back from m_original and reads the image again until it matches. CancelFlag installs a SIGINT
 * handler that only sets an atomic, so the command's loop sees Ctrl+C and can still restore before
 * it ends.
 */
#include "cli/CliAmplifier.h"

#include <ostream>
#include <utility>

#include "cli/Cli.h"
#include "core/link/AmpStatus.h"
#include "core/model/SetupTransfer.h"
#include "core/model/SoloImage.h"
#include "core/model/TweeterGuard.h"

namespace vantrel {

namespace {

// Timeout for every ReadMemory here, including the reads of the whole image.
constexpr std::uint32_t kImageReadTimeoutMs = 20000;
// Rounds Restore tries (write, then read back and compare) before it gives up.
constexpr int kRestoreAttempts = 5;

// Set only by the signal handler and cleared when a CancelFlag takes over SIGINT; atomic so the
// command's polling loop sees the store.
std::atomic<bool> g_interrupted{false};

// C linkage for the signal API; the handler does nothing but one atomic store.
extern "C" void OnInterrupt(int) { g_interrupted = true; }

}  // namespace

AmplifierLoop::AmplifierLoop(CDSPSocket& socket, std::ostream& err, std::string command,
                             std::string adaptor)
    : m_socket(socket), m_err(err), m_command(std::move(command)), m_adaptor(std::move(adaptor)) {}

void AmplifierLoop::SayLinkFailed() const {
    m_err << "Communication fail, please retry.\n"
          << m_command << ": " << AdaptorProblem(m_adaptor, m_socket.LastRefused()) << "\n";
}

bool AmplifierLoop::Open(int& imageChannels) {
    std::uint8_t identity[8] = {};
    std::uint8_t active = 0;
    // Short-circuits on the first failure, so a failed identify skips the memory reads; an
    // identity reply of any length but 8 counts as a failed link.
    if (!m_socket.Identify(identity) || m_socket.LastReplyLength() != 8 ||
        !m_socket.ReadMemory(kActiveSetupAddress, 1, &active, kImageReadTimeoutMs) ||
        !m_socket.ReadMemory(kChannelAssignAddress, static_cast<std::uint16_t>(m_marks.size()),
                             m_marks.data(), kImageReadTimeoutMs) ||
        !m_socket.ReadMemory(kDeviceImageAddress, static_cast<std::uint16_t>(kDeviceImageSize),
                             m_original.data(), kImageReadTimeoutMs)) {
        SayLinkFailed();
        return false;
    }
    // The played setup is decoded from the image just read, so UnprotectedTweeter judges the
    // channel as the amplifier holds it now.
    m_setup = ActiveSetupIndex(active);
    imageChannels = TransferChannelCount(DecodeIdentity(identity).channelNum);
    m_channels = imageChannels;
    SetupArray setups{};
    DownloadConversion(m_original, identity[0], setups);
    m_played = setups[static_cast<std::size_t>(m_setup)];
    return true;
}

bool AmplifierLoop::UnprotectedTweeter(int channel) const {
    const auto c = static_cast<std::size_t>(channel);
    return IsUnprotectedTweeter(m_marks[c], m_played.Channels[c]);
}

std::string AmplifierLoop::MarkName(int channel) const {
    const std::uint8_t mark = m_marks[static_cast<std::size_t>(channel)];
    return mark < kChannelMarkCount ? ChannelMarkList[mark] : "?";
}

bool AmplifierLoop::Isolate(int channel, bool bypassEq) {
    // Only the copy is changed; m_original stays as read and is what Restore writes back.
    DeviceImage image = m_original;
    ImageBackup backup;  // Restore writes back from m_original
    // m_posted is set before any write, so a write that fails part way still leaves Dirty() true
    // and Restore rewrites every range.
    m_posted = SoloChannel(image, backup, m_setup, m_channels, channel, bypassEq);
    m_playing = PlayedShape(image, m_setup, channel);
    for (const ImageRange& range : m_posted) {
        if (!m_socket.WriteParams(&image[range.Offset], static_cast<std::uint16_t>(range.Length))) {
            return false;
        }
    }
    return true;
}

bool AmplifierLoop::Restore() {
    // Each round rewrites all posted ranges, then reads the whole image and compares it byte for
    // byte with m_original; a failed write, a failed read or any difference starts another round.
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        bool sent = true;
        for (const ImageRange& range : m_posted) {
            sent = sent && m_socket.WriteParams(&m_original[range.Offset],
                                                static_cast<std::uint16_t>(range.Length));
        }
        DeviceImage now{};
        if (sent &&
            m_socket.ReadMemory(kDeviceImageAddress, static_cast<std::uint16_t>(kDeviceImageSize),
                                now.data(), kImageReadTimeoutMs) &&
            now == m_original) {
            // Emptying m_posted makes Dirty() false, so a second Restore does nothing.
            m_posted.clear();
            return true;
        }
        m_socket.Close();  // a fresh connection for the next attempt
    }
    m_err << m_command
          << ": the amplifier could not be put back as it was: outputs other than the measured "
             "one may stay muted; check the link and run the command again or reload the tune\n";
    return false;
}

// With a caller's flag nothing is installed and the destructor leaves SIGINT alone.
CancelFlag::CancelFlag(const std::atomic<bool>* given) : m_flag(given) {
    if (m_flag != nullptr) return;
    // Cleared before the handler goes in, so a Ctrl+C seen under an earlier CancelFlag does not
    // cancel this command at once.
    g_interrupted = false;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler in place before is kept in m_old and put back by the destructor.
    sigaction(SIGINT, &action, &m_old);
    m_guarding = true;
    m_flag = &g_interrupted;
}

CancelFlag::~CancelFlag() {
    if (m_guarding) sigaction(SIGINT, &m_old, nullptr);
}

}  // namespace vantrel
