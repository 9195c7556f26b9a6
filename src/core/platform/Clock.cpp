/*
 * Gives the real clock: SystemClock returns one function-local static SteadyClock, which reads
 * steady_clock in whole milliseconds and sleeps the calling thread.
 */
#include "core/platform/Clock.h"

#include <chrono>
#include <thread>

namespace vantrel {

namespace {

class SteadyClock final : public Clock {
public:
    std::int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(std::int64_t ms) override {
        // A zero or negative pause returns at once.
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace vantrel
