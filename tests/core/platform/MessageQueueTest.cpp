/*
 * Tests a message queue that takes its clock as an argument. Posted messages drain before timers
 * that are due, and a timer fires once per period until it is killed. Get waits for a post from
 * another thread and returns empty once a quit has been posted. The fake clock lets the first test
 * step time to the exact millisecond.
 */
#include "core/platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/FakeClock.h"

namespace vantrel {
namespace {

// Empties the queue without waiting. Timer messages are recorded as 10000 plus the timer id, so
// timer 7 reads as 10007 and stays apart from posted numbers in the same vector.
std::vector<std::uint32_t> Drain(MessageQueue& queue) {
    std::vector<std::uint32_t> out;
    while (auto m = queue.TryGet()) {
        out.push_back(m->message == kTimerMessage ? 10000 + static_cast<std::uint32_t>(m->wParam)
                                                  : m->message);
    }
    return out;
}

TEST(MessageQueue, PostsComeFirstAndTimersFireEveryPeriodUntilKilled) {
    test::FakeClock clock;
    MessageQueue queue(clock);
    queue.SetTimer(7, 500);
    queue.Post({1});
    queue.Post({2});
    EXPECT_EQ(Drain(queue), (std::vector<std::uint32_t>{1, 2}));
    clock.Advance(499);
    EXPECT_TRUE(Drain(queue).empty());
    // 499 of the 500 ms period have passed, so the next firing is 1 ms away.
    EXPECT_EQ(queue.NextTimerIn(), 1);
    clock.Advance(1);
    queue.Post({3});
    EXPECT_EQ(Drain(queue), (std::vector<std::uint32_t>{3, 10007}));
    clock.Advance(500);
    EXPECT_EQ(Drain(queue), (std::vector<std::uint32_t>{10007}));
    // Restarting a timer moves its due time; killing it ends it.
    clock.Advance(400);
    // At 1400 ms the timer is next due at 1500. Restarting it here moves that to 1900, so nothing
    // has fired by 1800.
    queue.SetTimer(7, 500);
    clock.Advance(400);
    EXPECT_TRUE(Drain(queue).empty());
    queue.KillTimer(7);
    clock.Advance(1000);
    EXPECT_TRUE(Drain(queue).empty());
    EXPECT_FALSE(queue.NextTimerIn());
}

TEST(MessageQueue, GetWaitsForPostsFromAnotherThreadAndEndsAfterQuit) {
    MessageQueue queue(SystemClock());
    std::thread poster([&] {
        queue.Post({42, 1, 2});
        queue.PostQuit();
    });
    auto first = queue.Get();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, 42u);
    EXPECT_EQ(first->lParam, 2);
    // After the quit, Get returns an empty result instead of waiting.
    EXPECT_FALSE(queue.Get());
    poster.join();
}

}  // namespace
}  // namespace vantrel
