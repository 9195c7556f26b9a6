#pragma once

// The virtual amplifier seen from the wire: frames built by hand, a raw loopback client whose
// every read is bounded in time, and a fixture with a running simulator.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "core/link/FirmwareFiles.h"
#include "core/link/Frame.h"
#include "core/model/DeviceImage.h"
#include "core/model/ParameterModel.h"
#include "sim/VirtualAmplifier.h"
#include "sim/VirtualDevice.h"
#include "sim/VirtualTemplate.h"

namespace vantrel::sim::wire {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kWaitMs = 3000;  // upper bound for anything the sim should answer
inline constexpr int kQuietMs = 50;   // how long silence must last to count as "no reply"

inline constexpr std::uint8_t kWriteParams = 0x01, kIdentify = 0x03, kReadStatus = 0x04,
                              kWriteMemory = 0x05, kReadMemory = 0x06, kLoadSetup = 0x07,
                              kSetLevel = 0x08, kUpdateDone = 0x09, kWriteFirmware = 0x23;

inline Bytes Frame(std::uint8_t command, const Bytes& payload) {
    Bytes tx(kFrameBufferSize);
    BuildFrame(tx.data(), command, payload.data(), static_cast<std::uint16_t>(payload.size()));
    // Sized here: the returned 16-bit length wraps for the largest memory-read replies.
    tx.resize(payload.size() + kFrameOverhead);
    return tx;
}

inline Bytes Reply(std::uint8_t command, const Bytes& payload) {
    return Frame(static_cast<std::uint8_t>(command | 0x80), payload);
}

inline Bytes MemoryRequest(std::uint16_t address, std::uint16_t count, const Bytes& data = {}) {
    // Sized at once: GCC 12 at -O3 misreads an insert after a four-byte list as running past it
    // (a false -Warray-bounds).
    Bytes p(4 + data.size());
    p[0] = static_cast<std::uint8_t>(address);
    p[1] = static_cast<std::uint8_t>(address >> 8);
    p[2] = static_cast<std::uint8_t>(count);
    p[3] = static_cast<std::uint8_t>(count >> 8);
    std::copy(data.begin(), data.end(), p.begin() + 4);
    return p;
}

inline void AppendBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

inline std::uint32_t PairAddress(int setup, int pair) {
    return static_cast<std::uint32_t>(kParamImageAddress + kSetupImageOffset +
                                      kSetupImageSize * static_cast<std::size_t>(setup) +
                                      8 * static_cast<std::size_t>(pair));
}

// A blocking loopback client whose every read is bounded in time. Nagle is off, so what it sends
// in separate calls can travel in separate segments.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return m_connected; }
    int Fd() const { return m_fd; }
    bool Closed() const { return m_closed; }
    bool Reset() const { return m_reset; }

    bool Send(const Bytes& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == ECONNRESET) m_closed = m_reset = true;
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Sends `bytes` and waits until all of them have left in segments, so that whatever is sent
    // next cannot join them.
    bool SendApart(const Bytes& bytes) {
        if (!Send(bytes)) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        int unsent = 0;
        while (::ioctl(m_fd, SIOCOUTQNSD, &unsent) == 0 && unsent > 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return unsent == 0;
    }

    // Up to `count` bytes: fewer when the peer closes or `ms` pass first. `reads` counts the
    // receive calls that returned data.
    Bytes Read(std::size_t count, int ms = kWaitMs, std::size_t* reads = nullptr) {
        Bytes out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < count && !m_closed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t buffer[65536];
            const std::size_t want = std::min(sizeof buffer, count - out.size());
            const ssize_t n = ::recv(m_fd, buffer, want, 0);
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
                if (reads != nullptr) ++*reads;
            } else {
                m_closed = true;
                m_reset = n < 0 && errno == ECONNRESET;
            }
        }
        return out;
    }

    // One whole frame as its header announces it.
    Bytes ReadFrame() {
        Bytes frame = Read(5);
        if (frame.size() < 5) return frame;
        const Bytes rest = Read(std::size_t{frame[3]} + 256u * frame[4] + 2);
        frame.insert(frame.end(), rest.begin(), rest.end());
        return frame;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    bool m_reset = false;
};

inline SimOptions TestOptions() {
    SimOptions options;
    options.port = 0;
    return options;
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { StartWith(TestOptions()); }

    void StartWith(const SimOptions& options) {
        m_sim = std::make_unique<VirtualAmplifier>(options);
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
    }

    // The reply payload of one transaction on a fresh connection, checked to be a sound frame.
    Bytes Ask(std::uint8_t command, const Bytes& payload = {}) {
        RawClient client(m_sim->Port());
        EXPECT_TRUE(client.Send(Frame(command, payload)));
        const Bytes frame = client.ReadFrame();
        if (frame.size() < kFrameOverhead) {
            ADD_FAILURE() << "no reply to command " << int{command};
            return {};
        }
        const Bytes payloadOut(frame.begin() + 5, frame.end() - 2);
        EXPECT_EQ(frame, Reply(command, payloadOut)) << "unsound reply to " << int{command};
        return payloadOut;
    }

    // The raw bytes sent back for one request, up to `count`.
    Bytes Raw(std::uint8_t command, const Bytes& payload, std::size_t count) {
        RawClient client(m_sim->Port());
        EXPECT_TRUE(client.Send(Frame(command, payload)));
        return client.Read(count);
    }

    Bytes Memory(std::uint32_t address, std::size_t count) const {
        return m_sim->ReadMemory(address, count);
    }

    std::unique_ptr<VirtualAmplifier> m_sim;
};

}  // namespace vantrel::sim::wire
