// The worker once the amplifier stops answering: what it sends and what it does not, how often it
// tries again, and what its download after the reconnect tells the window. Driven by hand on a
// fake clock against the virtual amplifier; every failure here is immediate (a refused or closed
// connection), so no time-out is waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/link/CDspCtlThread.h"
#include "sim/VirtualAmplifier.h"
#include "support/FakeClock.h"
#include "support/TemplateFolder.h"
#include "support/WorkerDoubles.h"

namespace vantrel {
namespace {

constexpr std::size_t kGainPair = kSetupImagesOffset + 2976;  // setup 1, channel 1 output gain
const VersionRecord kVersion = {4, 0, 1, 5, 1, 0, 'Q', 'V', 2, 0};

class LinkRecoveryTest : public ::testing::Test {
protected:
    LinkRecoveryTest() : worker(sink, questions, clock, folder) {
        test::WriteTemplate(folder, "E2", test::TemplateMemory(3));
        StartAmplifier(0);
        worker.SetAdaptor("127.0.0.1", amp->Port());
    }
    ~LinkRecoveryTest() override {
        amp.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A fresh amplifier on `port` (any free one for 0), holding `memory` when given.
    void StartAmplifier(std::uint16_t port, const std::vector<std::uint8_t>& memory = {}) {
        sim::SimOptions options;
        options.port = port;
        amp = std::make_unique<sim::VirtualAmplifier>(options);
        ASSERT_TRUE(amp->Start());
        if (!memory.empty()) amp->WriteMemory(0, memory.data(), memory.size());
    }
    std::vector<std::uint8_t> Memory() const { return amp->ReadMemory(0, 0x10000); }

    void Connect() {
        worker.PostConnect(kVersion, 1);
        worker.ProcessPending();
        ASSERT_EQ(worker.Link(), LinkState::Connected);
        sink.Clear();
    }
    // Edits the gain word in the worker's image, as the window does, and posts it.
    void EditGain(std::uint8_t value) {
        {
            std::lock_guard lock(worker.State().mutex);
            worker.State().current[kGainPair + 7] = value;
        }
        worker.Post(TM_SET_PARAMS_0, kGainPair, 8);
    }
    // Moves the clock on in steps, handling what falls due on the way.
    void Run(std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += 10) {
            clock.Advance(10);
            worker.ProcessPending();
        }
    }
    std::size_t Sent(std::uint8_t command) const {
        std::size_t n = 0;
        for (const auto& r : amp->Requests()) n += r.command == command;
        return n;
    }
    std::vector<LinkState> LinkReports() {
        std::vector<LinkState> states;
        for (const auto& m : sink.Messages()) {
            if (m.message == UM_LINK_STATE) states.push_back(static_cast<LinkState>(m.lParam));
        }
        return states;
    }
    DownloadMatch Match() const {
        std::lock_guard lock(worker.State().mutex);
        return worker.State().lastMatch;
    }

    test::FakeClock clock;
    test::RecordingSink sink;
    test::NoQuestions questions;
    std::filesystem::path folder = test::MakeDataFolder(
        "[BaseInfo]\nDeviceNumber=1\n[Model1]\nPartNo=3\nName=Four\nChannle=4\nType=ClassD\n");
    std::unique_ptr<sim::VirtualAmplifier> amp;
    CDspCtlThread worker;
};

// However the answer fails to come, the write is tried once; the link is then not answering, the
// edits waiting are dropped and nothing more goes out, whatever the window still posts.
TEST_F(LinkRecoveryTest, AWriteWithoutAnswerIsNotSentAgainAndStopsTheLink) {
    struct Case {
        const char* name;
        std::function<void(sim::VirtualAmplifier&)> fail;
        std::size_t writesSeen;  // a refused connection never carries the request
    };
    const Case cases[] = {
        {"closed mid-reply",
         [](sim::VirtualAmplifier& a) {
             a.InjectFault(CMD_WRITE_PARAMS, sim::Fault::CloseMidReply);
         },
         1},
        {"refused", [](sim::VirtualAmplifier& a) { a.RefuseConnections(1000); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAmplifier(0);
        worker.SetAdaptor("127.0.0.1", amp->Port());
        Connect();
        c.fail(*amp);
        EditGain(1);
        worker.Post(TM_SET_LEVEL_0, 1, 9);
        worker.Post(TM_SET_PARAMS_1, kGainPair + 8, 8);
        Run(CDspCtlThread::kPacingMs + 10);
        EXPECT_EQ(worker.Link(), LinkState::NotAnswering);
        EXPECT_FALSE(worker.IsConnected());
        EXPECT_EQ(LinkReports(), std::vector<LinkState>{LinkState::NotAnswering});
        EXPECT_EQ(worker.PendingEdits(), 0u);
        const auto requests = amp->Requests().size();
        EditGain(2);
        worker.Post(TM_SET_NOISE_KILLER, 0, 1);
        worker.Post(TM_LOAD_SETUP, 2);
        worker.ProcessPending();
        Run(CDspCtlThread::kPacingMs + 10);  // due now, were they kept; before the first retry
        EXPECT_EQ(amp->Requests().size(), requests) << "sent while not answering";
        EXPECT_EQ(worker.PendingEdits(), 0u);
        amp->ClearFaults();
        amp->RefuseConnections(0);
        Run(CDspCtlThread::kLongestReconnectMs);
        EXPECT_EQ(worker.Link(), LinkState::Connected);
        EXPECT_EQ(Sent(CMD_WRITE_PARAMS), c.writesSeen) << "sent again";
    }
}

// While the amplifier is gone the worker looks for it after 1, 2, 4, 8 and then every 10 s,
// quietly; a left click's request looks at once. Back, it runs the connect sequence again.
TEST_F(LinkRecoveryTest, ReconnectsWithBackOffAndAtOnceOnRequest) {
    Connect();
    const auto port = amp->Port();
    const auto memory = Memory();
    amp.reset();
    clock.Advance(*worker.NextTimerIn());  // the status poll finds it gone
    worker.ProcessPending();
    ASSERT_EQ(worker.Link(), LinkState::NotAnswering);

    std::vector<std::int64_t> waits;
    for (int attempt = 0; attempt < 6; ++attempt) {
        const auto next = worker.NextTimerIn();
        ASSERT_TRUE(next);
        waits.push_back(*next);
        clock.Advance(*next);
        worker.ProcessPending();
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 10000, 10000}));
    for (const auto& m : sink.Messages()) {
        EXPECT_NE(m.message, UM_BUSY) << "a quiet attempt held the window";
    }

    StartAmplifier(port, memory);
    worker.Post(TM_RECONNECT);
    worker.ProcessPending();
    EXPECT_EQ(worker.Link(), LinkState::Connected);
    EXPECT_TRUE(worker.IsConnected());
    EXPECT_EQ(Match(), DownloadMatch::Same);
    EXPECT_EQ(LinkReports(), (std::vector<LinkState>{LinkState::NotAnswering, LinkState::Connecting,
                                                     LinkState::Connected}));
}

// The download after the reconnect says whether the amplifier still holds what the worker knew:
// the words it acknowledged, a write whose answer was lost counting either way; a power cycle that
// lost live edits, or another tune, differs.
TEST_F(LinkRecoveryTest, TheReconnectDownloadComparesWithWhatTheAmplifierHeld) {
    Connect();
    EditGain(3);
    Run(CDspCtlThread::kPacingMs + 10);
    ASSERT_EQ(Sent(CMD_WRITE_PARAMS), 1u);
    const auto port = amp->Port();
    const auto withEdit = Memory();

    // The write lands but its answer is lost: the same either way.
    amp->InjectFault(CMD_WRITE_PARAMS, sim::Fault::CloseMidReply, 1);
    EditGain(4);
    Run(CDspCtlThread::kPacingMs + 10);
    ASSERT_EQ(worker.Link(), LinkState::NotAnswering);
    Run(CDspCtlThread::kFirstReconnectMs);
    ASSERT_EQ(worker.Link(), LinkState::Connected);
    EXPECT_EQ(Match(), DownloadMatch::Same);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> memory;
        DownloadMatch match;
    };
    std::vector<std::uint8_t> lostEdit = withEdit;
    lostEdit[sim::kParamImageAddress + kGainPair + 7] = 0;
    std::vector<std::uint8_t> sameAsLast = Memory();
    const Case cases[] = {
        {"the same amplifier", sameAsLast, DownloadMatch::Same},
        {"a power cycle lost the live edit", lostEdit, DownloadMatch::Differs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        amp.reset();
        Run(CDspCtlThread::kStatusPeriodMs + 10);
        ASSERT_EQ(worker.Link(), LinkState::NotAnswering);
        StartAmplifier(port, c.memory);
        worker.Post(TM_RECONNECT);
        worker.ProcessPending();
        ASSERT_EQ(worker.Link(), LinkState::Connected);
        EXPECT_EQ(Match(), c.match);
        // Back on the amplifier as it was, for the next case.
        amp->WriteMemory(0, sameAsLast.data(), sameAsLast.size());
        worker.Post(TM_GET_SETUPS);
        worker.ProcessPending();
        EXPECT_EQ(Match(), DownloadMatch::FirstContact) << "a reload asked for is no reconcile";
    }
}

// The first writes after a reconnect do not hold the window: an amplifier that stalls again
// costs the window nothing. Once one is answered, they hold it again, at most for their time-out.
TEST_F(LinkRecoveryTest, WritesProbingAReconnectedLinkDoNotHoldTheWindow) {
    Connect();
    amp->RefuseConnections(1000);
    Run(CDspCtlThread::kStatusPeriodMs + 10);
    ASSERT_EQ(worker.Link(), LinkState::NotAnswering);
    amp->RefuseConnections(0);
    Run(CDspCtlThread::kFirstReconnectMs);
    ASSERT_EQ(worker.Link(), LinkState::Connected);
    sink.Clear();

    const auto busyLimits = [&] {
        std::vector<std::intptr_t> limits;
        for (const auto& m : sink.Messages()) {
            if (m.message == UM_BUSY) limits.push_back(m.lParam);
        }
        return limits;
    };
    EditGain(5);
    Run(CDspCtlThread::kPacingMs + 10);
    EXPECT_TRUE(busyLimits().empty());
    EditGain(6);
    Run(CDspCtlThread::kPacingMs + 10);
    EXPECT_EQ(busyLimits(), std::vector<std::intptr_t>{kWriteParamsTimeoutMs});
}

// The window took the link down (its network went) while the worker was looking for the
// amplifier: it stops looking; the window connects again itself.
TEST_F(LinkRecoveryTest, ALinkTheWindowTookDownIsNotLookedFor) {
    Connect();
    amp->RefuseConnections(1000);
    Run(CDspCtlThread::kStatusPeriodMs + 10);
    ASSERT_EQ(worker.Link(), LinkState::NotAnswering);
    worker.SetConnected(false);
    Run(CDspCtlThread::kFirstReconnectMs + 10);
    EXPECT_EQ(worker.Link(), LinkState::Offline);
    EXPECT_FALSE(worker.NextTimerIn());
}

}  // namespace
}  // namespace vantrel
