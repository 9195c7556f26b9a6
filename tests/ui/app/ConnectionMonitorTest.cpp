/*
 * Drives a ConnectionMonitor by hand, one Tick or ReachabilityTick at a time, over a WlanList
 * built on a fake WiFi source, and checks what it reports through its hooks and its state queries.
 * Each hook the monitor is given appends a line to one shared HookLog, so a test can compare the
 * exact order of prompts, picture loads, resets and connects; the fifth hook only clears a flag.
 * The WlanList must have enumerated interfaces and scanned before a monitor is given a network
 * index into it. The last test swaps the fake for a DirectLinkSource talking to a real loopback
 * socket.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/ConnectionMonitor.h"
#include "core/link/WlanList.h"
#include "core/platform/DirectLinkSource.h"
#include "support/FakeWifiSource.h"

namespace vantrel {
namespace {

// Used both as the address every monitor watches and as the one address the fake adapter reports.
constexpr const char* kAddress = "10.10.100.254";
// Written as the prompt hook logs them, with the "prompt:" prefix, so they compare directly with
// HookLog entries.
const std::string kConnect = "prompt:Connect to Adaptor";
const std::string kReconnect = "prompt:Please try to reconnect";

// Everything the monitor asks of the main window, in order, as one log.
struct HookLog {
    // One entry per hook call, in call order.
    std::vector<std::string> events;
    // Starts true and only the fifth hook clears it; tests set it back to true before an event to
    // see whether that event disconnected the worker.
    bool workerConnected = true;

    // The lambdas capture this, so a HookLog must outlive any monitor holding its hooks; the order
    // here is the order ConnectionMonitorHooks takes them: prompt, pictures, reset, connect,
    // worker disconnect.
    ConnectionMonitorHooks Hooks() {
        return {
            [this](const QString& text) { events.push_back("prompt:" + text.toStdString()); },
            [this](const SignalImageKeys& keys) {
                // Both picture keys joined by a comma, so a shown level of 0 logs as
                // "pictures:STA_name,ALT_name".
                events.push_back("pictures:" + keys.standard + "," + keys.alternate);
            },
            [this] { events.push_back("reset"); },
            [this] { events.push_back("connect"); },
            [this] { workerConnected = false; },
        };
    }
    // Counts exact matches only, so "connect" never counts the "prompt:Connect to Adaptor" line.
    long Count(const std::string& event) const {
        return std::count(events.begin(), events.end(), event);
    }
};

// One wireless interface seeing "Home" and "AmpLink"; the adaptor network "AmpLink" is entry 1 and
// its adapter answers the reachability rule until told otherwise.
class ConnectionMonitorTest : public testing::Test {
protected:
    // With "AmpLink" at index 1 of the scan, OnWifiConnect(0, 1) chooses it on interface 0.
    ConnectionMonitorTest() {
        source.interfaces = {{"if0", "Wireless A"}};
        source.networks["if0"] = {"Home", "AmpLink"};
        source.adapters = {{"Wireless A", true, {kAddress}}};
        // Scanned once here; later steps change only connections and adapters, so the network list
        // keeps these two entries.
        list.EnumInterfaces();
        list.ScanNetworks("if0");
    }

    // Quality is what the monitor turns into a shown level; 100 is the top.
    void Join(const std::string& ssid, int quality = 100) {
        source.connections["if0"] = {true, ssid, quality};
    }
    void Leave() { source.connections["if0"] = {false, {}, 0}; }
    // The adapter's dhcp flag is what these tests flip to make the adaptor reachable or not.
    void SetReachable(bool reachable) { source.adapters.front().dhcp = reachable; }

    // Declaration order matters: source before list, which holds a reference to it, and log before
    // monitor, whose hooks point into it.
    test::FakeWifiSource source;
    WlanList list{source};
    HookLog log;
    ConnectionMonitor monitor{list, kAddress, log.Hooks()};
};

TEST_F(ConnectionMonitorTest, SignalQualityPicksTheButtonPicturesOncePerChange) {
    // Choosing a network starts the monitor on its 150 ms period.
    monitor.OnWifiConnect(0, 1);
    EXPECT_EQ(monitor.NextRunInMs(), 150);
    const struct {
        int quality;
        std::uint8_t level;
        const char* pictures;
    } cases[] = {
        {0, 1, "pictures:STA_name0,ALT_name0"},
        {20, 2, "pictures:STA_name1,ALT_name1"},
        {21, 3, "pictures:STA_name2,ALT_name2"},
        {100, 6, "pictures:STA_name5,ALT_name5"},
    };
    // Quality maps to a level, and level N loads pictures with suffix N-1: 21 gives level 3 and
    // "STA_name2", 100 gives level 6 and "STA_name5".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        Join("AmpLink", c.quality);
        monitor.Tick();
        EXPECT_EQ(monitor.ShownLevel(), c.level);
        EXPECT_EQ(log.Count(c.pictures), 1);
        EXPECT_EQ(monitor.NextRunInMs(), 150);
    }
    // The same level again loads nothing.
    const auto before = log.events.size();
    // Quality is still 100, so the level is unchanged and no hook fires.
    monitor.Tick();
    EXPECT_EQ(log.events.size(), before);

    Leave();
    // Without a link the level drops to 0 and the suffixless pictures load once.
    monitor.Tick();
    EXPECT_EQ(monitor.ShownLevel(), 0);
    EXPECT_EQ(log.Count("pictures:STA_name,ALT_name"), 1);
}

TEST_F(ConnectionMonitorTest, NoChosenNetworkNeverLinks) {
    const struct {
        const char* name;
        int chosen;  // -1: the monitor started without a choice
        const char* ssid;
        bool noInterface;
    } cases[] = {
        {"another network", 1, "Home", false},
        {"name with the chosen one as prefix", 1, "AmpLink2", false},
        {"nothing chosen", -1, "AmpLink", false},
        {"no wireless interface at all", 1, "", true},
    };
    // Each case builds its own source copy, list and monitor, so the fixture's monitor and log
    // stay untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeWifiSource fake = source;
        // With no interface the scan of "if0" finds nothing to choose.
        if (c.noInterface) fake.interfaces.clear();
        WlanList wlan{fake};
        wlan.EnumInterfaces();
        wlan.ScanNetworks("if0");
        HookLog hooks;
        ConnectionMonitor m{wlan, kAddress, hooks.Hooks()};
        if (c.chosen >= 0) {
            m.OnWifiConnect(0, c.chosen);
        } else {
            m.Start();
        }
        fake.connections["if0"] = {true, c.ssid, 90};
        // Three runs at quality 90 still show nothing, and the monitor keeps running rather than
        // stopping.
        for (int i = 0; i < 3; ++i) m.Tick();
        EXPECT_EQ(m.ShownLevel(), 0);
        EXPECT_FALSE(m.IsWifiUp());
        EXPECT_FALSE(m.IsAdaptorLinked());
        EXPECT_TRUE(hooks.events.empty());
        EXPECT_TRUE(m.IsRunning());
    }
}

TEST_F(ConnectionMonitorTest, MovingToAnotherNetworkShowsNoLinkAndConnectsOnlyOnReturn) {
    monitor.OnWifiConnect(0, 1);
    Join("AmpLink", 70);
    // Quality 70 gives level 5; a new link to the chosen network then prompts, resets and
    // connects, in that order.
    monitor.Tick();
    ASSERT_EQ(log.events, (std::vector<std::string>{"pictures:STA_name4,ALT_name4", kConnect,
                                                    "reset", "connect"}));
    log.events.clear();

    Join("Home", 100);
    // Two runs on "Home" log only the level-0 pictures once; the worker is disconnected and both
    // flags are down.
    monitor.Tick();
    monitor.Tick();
    EXPECT_EQ(log.events, std::vector<std::string>{"pictures:STA_name,ALT_name"});
    EXPECT_FALSE(monitor.IsWifiUp());
    EXPECT_FALSE(monitor.IsAdaptorLinked());
    EXPECT_FALSE(log.workerConnected);

    // Back on the adaptor network counts as a new WiFi connection.
    log.events.clear();
    Join("AmpLink", 70);
    monitor.Tick();
    EXPECT_EQ(log.events, (std::vector<std::string>{"pictures:STA_name4,ALT_name4", kConnect,
                                                    "reset", "connect"}));
}

TEST_F(ConnectionMonitorTest, DroppedLinkClearsFlagsAndAsksForReconnectOnlyAfterALink) {
    const struct {
        const char* name;
        const char* joinedBefore;  // nullptr: never connected
        long reconnectPrompts;
    } cases[] = {
        {"adaptor link up", "AmpLink", 2},  // both prompt lines then read it
        {"on another network", "Home", 0},
        {"never connected", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, so the "never connected" case really starts with no connection
        // set.
        test::FakeWifiSource fake = source;
        WlanList wlan{fake};
        wlan.EnumInterfaces();
        wlan.ScanNetworks("if0");
        HookLog hooks;
        ConnectionMonitor m{wlan, kAddress, hooks.Hooks()};
        m.OnWifiConnect(0, 1);
        if (c.joinedBefore) {
            fake.connections["if0"] = {true, c.joinedBefore, 50};
            m.Tick();
        }
        hooks.events.clear();
        // Cleared in every case, so the expectation below shows the drop disconnects the worker
        // even when no link was ever made.
        hooks.workerConnected = true;

        fake.connections["if0"] = {false, {}, 0};
        // Only the case that reached the adaptor link logs the reconnect prompt, and it logs it
        // twice.
        m.Tick();
        EXPECT_EQ(hooks.Count(kReconnect), c.reconnectPrompts);
        EXPECT_FALSE(m.IsWifiUp());
        EXPECT_FALSE(m.IsAdaptorLinked());
        EXPECT_FALSE(hooks.workerConnected);
        EXPECT_EQ(m.ShownLevel(), 0);
        EXPECT_EQ(m.NextRunInMs(), 150);

        // A second run without a link says nothing more.
        hooks.events.clear();
        // The drop is reported once; staying down logs nothing further.
        m.Tick();
        EXPECT_TRUE(hooks.events.empty());
    }
}

TEST_F(ConnectionMonitorTest, ReachableOnCheckKConnectsOnce) {
    // k is the attempt on which the adaptor becomes reachable; 60 is the last attempt the monitor
    // makes.
    for (const int k : {1, 2, 37, 60}) {
        SCOPED_TRACE(k);
        test::FakeWifiSource fake = source;
        WlanList wlan{fake};
        wlan.EnumInterfaces();
        wlan.ScanNetworks("if0");
        HookLog hooks;
        ConnectionMonitor m{wlan, kAddress, hooks.Hooks()};
        m.OnWifiConnect(0, 1);
        fake.connections["if0"] = {true, "AmpLink", 100};
        // Reachable from the start only when k is 1, so the check made inside the first Tick
        // already succeeds.
        fake.adapters.front().dhcp = k == 1;

        // The first attempt happens in this Tick; each later one comes from a ReachabilityTick.
        m.Tick();
        for (int attempt = 2; attempt <= k; ++attempt) {
            ASSERT_TRUE(m.IsCheckingReachability());
            // The monitor pauses while the next attempt waits 500 ms, and its runs are ignored.
            EXPECT_FALSE(m.IsRunning());
            EXPECT_EQ(m.NextRunInMs(), 500);
            // A Tick while checking does nothing, so no connect can slip in between attempts.
            m.Tick();
            EXPECT_EQ(hooks.Count("connect"), 0);
            // Made reachable just before the kth attempt, so exactly k attempts are counted.
            if (attempt == k) fake.adapters.front().dhcp = true;
            m.ReachabilityTick();
        }
        EXPECT_FALSE(m.IsCheckingReachability());
        EXPECT_EQ(m.ReachabilityAttemptsMade(), k);
        EXPECT_EQ(hooks.events, (std::vector<std::string>{"pictures:STA_name5,ALT_name5", kConnect,
                                                          "reset", "connect"}));
        EXPECT_TRUE(m.IsAdaptorLinked());
        // After the check succeeds the monitor returns to its 150 ms period.
        EXPECT_EQ(m.NextRunInMs(), 150);

        // Staying on the link neither checks nor connects again.
        m.Tick();
        m.ReachabilityTick();
        EXPECT_EQ(hooks.Count("connect"), 1);
        EXPECT_EQ(m.ReachabilityAttemptsMade(), k);
    }
}

TEST_F(ConnectionMonitorTest, SixtyFailedChecksAskForReconnectAndWaitForTheLinkToDrop) {
    SetReachable(false);
    monitor.OnWifiConnect(0, 1);
    Join("AmpLink", 100);
    monitor.Tick();
    // One attempt in the Tick plus 59 here makes the 60 that end the check.
    for (int i = 2; i <= 60; ++i) monitor.ReachabilityTick();

    EXPECT_FALSE(monitor.IsCheckingReachability());
    EXPECT_EQ(monitor.ReachabilityAttemptsMade(), 60);
    // A failed check asks for a reconnect instead of connecting, yet the adaptor still counts as
    // linked.
    EXPECT_EQ(log.events, (std::vector<std::string>{"pictures:STA_name5,ALT_name5", kReconnect}));
    EXPECT_TRUE(monitor.IsAdaptorLinked());
    EXPECT_EQ(monitor.NextRunInMs(), 150);

    // Reachable now, but no new check until the WiFi link drops.
    SetReachable(true);
    // Neither a ReachabilityTick nor a Tick restarts the check while the same link holds.
    monitor.ReachabilityTick();
    monitor.Tick();
    EXPECT_EQ(log.Count("connect"), 0);

    Leave();
    monitor.Tick();
    Join("AmpLink", 100);
    // Only a drop followed by a new link to "AmpLink" checks again, and this time it connects.
    monitor.Tick();
    EXPECT_EQ(log.Count("connect"), 1);
}

TEST_F(ConnectionMonitorTest, StopOrNewChoiceDuringTheCheckAbandonsIt) {
    SetReachable(false);
    monitor.OnWifiConnect(0, 1);
    Join("AmpLink", 100);
    monitor.Tick();
    monitor.ReachabilityTick();
    ASSERT_TRUE(monitor.IsCheckingReachability());

    // The WiFi dialog opens: nothing runs, and the abandoned check does not count as done.
    monitor.Stop();
    EXPECT_EQ(monitor.NextRunInMs(), -1);
    EXPECT_FALSE(monitor.IsCheckingReachability());
    EXPECT_FALSE(monitor.IsAdaptorLinked());
    // A ReachabilityTick after Stop adds no attempt; the count stays at the 2 made before.
    monitor.ReachabilityTick();
    EXPECT_EQ(monitor.ReachabilityAttemptsMade(), 2);

    monitor.Start();
    // After Start the next Tick begins a fresh check, counting from 1.
    monitor.Tick();
    EXPECT_TRUE(monitor.IsCheckingReachability());
    EXPECT_EQ(monitor.ReachabilityAttemptsMade(), 1);

    // A new choice starts over as well.
    monitor.OnWifiConnect(0, 1);
    EXPECT_FALSE(monitor.IsCheckingReachability());
    EXPECT_FALSE(monitor.IsAdaptorLinked());
    EXPECT_EQ(monitor.NextRunInMs(), 150);
    SetReachable(true);
    monitor.Tick();
    EXPECT_EQ(log.Count("connect"), 1);
    EXPECT_EQ(log.Count(kReconnect), 0);
}

// A loopback port that accepts connections while the object lives.
class LoopbackListener {
public:
    // Binds to port 0 so the system picks a free port, then reads it back with getsockname; on any
    // failure m_port stays 0, which the test rejects.
    LoopbackListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        m_port = ntohs(addr.sin_port);
    }
    ~LoopbackListener() { Close(); }
    // Setting m_fd to -1 makes a second Close, such as the destructor's after an early Close, do
    // nothing.
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    std::uint32_t Port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint32_t m_port = 0;
};

// A direct link has no gateway to check: whether or not the adaptor's port opens, the connect
// sequence starts at once and the worker finds out whether the amplifier answers.
TEST(ConnectionMonitorDirectLinkTest, ConnectsAtOnceWithoutAReachabilityCheck) {
    // Both cases expect the same result: the monitor connects without probing the port.
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening);
        LoopbackListener listener;
        ASSERT_NE(listener.Port(), 0u);
        // Closing before the source is built leaves a port nothing listens on.
        if (!listening) listener.Close();  // the port now refuses
        DirectLinkSource direct("127.0.0.1", listener.Port(), 200);
        WlanList wlan{direct};
        HookLog hooks;
        ConnectionMonitor m{wlan, "127.0.0.1", hooks.Hooks()};

        // Start without OnWifiConnect, unlike the WiFi tests, where that leaves the monitor
        // without a choice.
        m.Start();  // no WiFi dialog: the one network counts as chosen
        EXPECT_EQ(m.NextRunInMs(), 150);
        m.Tick();
        EXPECT_TRUE(m.IsWifiUp());
        // The direct link shows the top level, as a WiFi link at quality 100 does.
        EXPECT_EQ(m.ShownLevel(), 6);
        EXPECT_EQ(hooks.events, (std::vector<std::string>{"pictures:STA_name5,ALT_name5", kConnect,
                                                          "reset", "connect"}));
        EXPECT_FALSE(m.IsCheckingReachability());
        m.Stop();
    }
}

}  // namespace
}  // namespace vantrel
