#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/platform/Clock.h"

namespace vantrel::test {

// A clock that runs `factor` times faster than the wall, for a worker that runs on its own thread
// against a real socket: its time-outs, pacing and back-off pass in a fraction of their time, in
// their order.
class FastClock final : public Clock {
public:
    explicit FastClock(int factor) : m_factor(factor) {}

    std::int64_t NowMs() override {
        const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_start);
        return kOrigin + real.count() * m_factor;
    }
    void SleepMs(std::int64_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / m_factor));
    }
    // What `ms` on this clock take on the wall.
    int WallMs(std::int64_t ms) const { return static_cast<int>(ms / m_factor); }

private:
    static constexpr std::int64_t kOrigin = 1'000'000;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    const int m_factor;
};

}  // namespace vantrel::test
