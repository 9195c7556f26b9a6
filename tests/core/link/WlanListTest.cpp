/*
 * Checks the wireless list wrapper against a fake Wi-Fi source and a loopback direct-link source.
 * It covers how signal quality becomes a level and picture keys, interface enumeration and network
 * scans, duplicate removal, the 32-byte name cut, prefix search, the chosen interface and network,
 * the current connection, and the adapter reachability rule. The fixture builds one FakeWifiSource
 * with two interfaces whose scans hold duplicates and case variants, then a WlanList over it. The
 * tests change the source's fields after the list is built and expect the list to follow, so the
 * list reads the source on each call rather than a copy.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/ReservedPort.h"
#include "core/link/WlanList.h"
#include "core/platform/DirectLinkSource.h"
#include "support/FakeWifiSource.h"

namespace vantrel {
namespace {

using test::FakeWifiSource;

// The rows pin each threshold edge: unlinked is level 0 whatever the quality, and linked quality
// at or below 0 is 1, 1..20 is 2, 21..40 is 3, 41..60 is 4, 80 is 5, and 81..100 is 6. Level 0's
// keys carry no digit, and level n's keys end in n-1, so quality 21 gives level 3 and "STA_name2".
TEST(SignalLevelTest, QualityPicksLevelAndPictureKeys) {
    struct Case {
        bool linked;
        int quality;
        int level;
        const char* standard;
        const char* alternate;
    };
    const Case cases[] = {
        {false, 90, 0, "STA_name", "ALT_name"},  {true, -5, 1, "STA_name0", "ALT_name0"},
        {true, 0, 1, "STA_name0", "ALT_name0"},  {true, 1, 2, "STA_name1", "ALT_name1"},
        {true, 20, 2, "STA_name1", "ALT_name1"}, {true, 21, 3, "STA_name2", "ALT_name2"},
        {true, 40, 3, "STA_name2", "ALT_name2"}, {true, 41, 4, "STA_name3", "ALT_name3"},
        {true, 60, 4, "STA_name3", "ALT_name3"}, {true, 80, 5, "STA_name4", "ALT_name4"},
        {true, 81, 6, "STA_name5", "ALT_name5"}, {true, 100, 6, "STA_name5", "ALT_name5"},
    };
    for (const Case& c : cases) {
        // The rows differ only in their numbers, so the trace labels each failure with linked and
        // quality.
        SCOPED_TRACE(testing::Message() << c.linked << " " << c.quality);
        const std::uint8_t level = SignalLevel(c.linked, c.quality);
        EXPECT_EQ(level, c.level);
        // The keys come from the level alone, so any two qualities with the same level share
        // pictures.
        const SignalImageKeys keys = SignalLevelKeys(level);
        EXPECT_EQ(keys.standard, c.standard);
        EXPECT_EQ(keys.alternate, c.alternate);
    }
}

class WlanListTest : public testing::Test {
protected:
    WlanListTest() {
        source.interfaces = {{"if-a", "Wireless A"}, {"if-b", "Wireless B"}};
        // if-a repeats "Amp"; if-b repeats "Cafe" and holds "amp-2" and "AMP", which match "Amp"
        // only ignoring case or as a prefix.
        source.networks["if-a"] = {"Amp", "Home", "Amp"};
        source.networks["if-b"] = {"Cafe", "amp-2", "AMP", "Cafe"};
    }

    FakeWifiSource source;
    WlanList list{source};
};

TEST_F(WlanListTest, ScanListsEachNameOnceInFirstSeenOrder) {
    ASSERT_TRUE(list.EnumInterfaces());
    ASSERT_EQ(list.InterfaceCount(), 2);
    EXPECT_EQ(list.InterfaceId(1), "if-b");
    EXPECT_EQ(list.InterfaceDescription(0), "Wireless A");
    // An index past the end, or a negative one, gives an empty description rather than failing.
    EXPECT_EQ(list.InterfaceDescription(2), "");
    EXPECT_EQ(list.InterfaceDescription(-1), "");

    ASSERT_TRUE(list.ScanNetworks("if-a"));
    // The scan asks the source for exactly the named interface, once.
    EXPECT_EQ(source.scanRequests, std::vector<std::string>{"if-a"});
    // Until RemoveDuplicates is called, the scan keeps the repeated "Amp", giving 3 entries.
    EXPECT_EQ(list.NetworkCount(), 3);
    list.RemoveDuplicates();
    ASSERT_EQ(list.NetworkCount(), 2);
    EXPECT_EQ(list.NetworkName(0), "Amp");
    EXPECT_EQ(list.NetworkName(1), "Home");
    EXPECT_EQ(list.NetworkName(2), "");

    // Names differing in case are different networks; later duplicates go, the order stays.
    ASSERT_TRUE(list.ScanNetworks("if-b"));
    // The second scan replaces the first rather than appending. Appending would leave Amp, Home,
    // Cafe, amp-2, AMP, which is 5 entries, not 3.
    list.RemoveDuplicates();
    ASSERT_EQ(list.NetworkCount(), 3);
    EXPECT_EQ(list.NetworkName(0), "Cafe");
    EXPECT_EQ(list.NetworkName(1), "amp-2");
    EXPECT_EQ(list.NetworkName(2), "AMP");
}

// A failed enumeration or scan returns false and leaves the earlier results standing: still 2
// interfaces and 3 networks.
TEST_F(WlanListTest, FailedCallsKeepWhatWasListedAndLaterEnumerationsMayGrow) {
    ASSERT_TRUE(list.EnumInterfaces());
    ASSERT_TRUE(list.ScanNetworks("if-a"));

    source.failInterfaces = true;
    EXPECT_FALSE(list.EnumInterfaces());
    EXPECT_FALSE(list.ScanNetworks("gone"));
    EXPECT_EQ(list.InterfaceCount(), 2);
    EXPECT_EQ(list.NetworkCount(), 3);

    source.failInterfaces = false;
    source.interfaces.push_back({"if-c", "USB stick"});
    // Once the source recovers, a new enumeration rebuilds the interface list, so the added third
    // interface appears at index 2.
    ASSERT_TRUE(list.EnumInterfaces());
    EXPECT_EQ(list.InterfaceCount(), 3);
    EXPECT_EQ(list.InterfaceDescription(2), "USB stick");
}

TEST_F(WlanListTest, NamesAreCutToThirtyTwoBytesAndKeepEveryByte) {
    // The name holds an embedded NUL and bytes above 0x7F, so any C-string handling or text
    // conversion would change it.
    const std::string raw{'\xE4', '\0', 'C', 'a', 'f', '\xE9'};
    source.networks["if-a"] = {std::string(40, 'x'), raw};
    // ScanNetworks works here without a prior EnumInterfaces; it takes the interface id directly.
    ASSERT_TRUE(list.ScanNetworks("if-a"));
    EXPECT_EQ(list.NetworkName(0), std::string(32, 'x'));
    EXPECT_EQ(list.NetworkName(1), raw);
}

TEST_F(WlanListTest, FindNetworkMatchesTheStartIgnoringCase) {
    ASSERT_TRUE(list.ScanNetworks("if-b"));
    list.RemoveDuplicates();  // Cafe, amp-2, AMP
    // After deduplication the list is Cafe(0), amp-2(1), AMP(2). "AMP" returns 1 because "amp-2"
    // starts with it ignoring case and comes first, so the first prefix match beats a later exact
    // one.
    EXPECT_EQ(list.FindNetwork("AMP"), 1);
    EXPECT_EQ(list.FindNetwork("cafe"), 0);
    // "Home" belongs only to if-a's scan, which this list no longer holds, so the search gives -1.
    EXPECT_EQ(list.FindNetwork("Home"), -1);
}

TEST_F(WlanListTest, RescanTakesTheChosenInterfaceOnlyWhenItExists) {
    ASSERT_TRUE(list.EnumInterfaces());
    // Index 1 chooses if-b, scans it and deduplicates its four names down to 3.
    list.RescanInterface(1);
    EXPECT_EQ(list.ChosenInterface(), 1);
    EXPECT_EQ(list.NetworkCount(), 3);

    // Out of range: no scan, but the list is still cleaned.
    source.networks["if-b"] = {"X"};
    // Index 5 is out of range, so the choice stays 1 and no scan happens: the source's new "X"
    // list never shows.
    list.RescanInterface(5);
    EXPECT_EQ(list.ChosenInterface(), 1);
    // Only the one earlier scan of if-b is on record across both rescans.
    EXPECT_EQ(source.scanRequests, std::vector<std::string>{"if-b"});
    EXPECT_EQ(list.NetworkCount(), 3);
    EXPECT_EQ(list.NetworkName(0), "Cafe");
}

TEST_F(WlanListTest, CurrentConnectionAsksTheFirstInterface) {
    source.connections["if-a"] = {true, "Amp", 64};
    source.connections["if-b"] = {true, "Cafe", 90};
    // CurrentConnection is called without EnumInterfaces and follows each later change to the
    // source, so it asks the source for interfaces every time. It reports if-a's 64 and ignores
    // if-b's stronger 90.
    EXPECT_TRUE(list.CurrentConnection().connected);
    EXPECT_EQ(list.CurrentConnection().ssid, "Amp");
    EXPECT_EQ(list.CurrentConnection().quality, 64);

    // Only the first interface counts, even when another one is connected.
    source.connections["if-a"] = {false, "", 0};
    EXPECT_FALSE(list.CurrentConnection().connected);
    source.connections.erase("if-a");
    EXPECT_FALSE(list.CurrentConnection().connected);
    source.failInterfaces = true;
    EXPECT_FALSE(list.CurrentConnection().connected);

    // No interface at all: connected to nothing.
    source.failInterfaces = false;
    source.interfaces.clear();
    const WifiConnection none = list.CurrentConnection();
    // With no interfaces, the result reads connected with an empty SSID. The next test's check
    // that IsChosenNetwork("") is false guards against this case counting as linked.
    EXPECT_TRUE(none.connected);
    EXPECT_EQ(none.ssid, "");
}

TEST_F(WlanListTest, OnlyTheChosenEntryOfTheLastScanCountsAsLinked) {
    ASSERT_TRUE(list.EnumInterfaces());
    ASSERT_TRUE(list.ScanNetworks("if-a"));
    list.RemoveDuplicates();
    // Nothing chosen yet: not even the empty name of "no interface" matches.
    EXPECT_FALSE(list.IsChosenNetwork(""));
    EXPECT_FALSE(list.IsChosenNetwork("Amp"));

    // The choice is an index into the last scan, here if-a's deduplicated Amp, Home, so entry 1 is
    // "Home".
    list.SetChosenNetwork(1);
    EXPECT_TRUE(list.IsChosenNetwork("Home"));
    EXPECT_FALSE(list.IsChosenNetwork("Amp"));
    list.RescanInterface(1);  // entry 1 is now "amp-2"
    // A rescan keeps the index but changes what sits under it, so "Home" stops matching.
    EXPECT_FALSE(list.IsChosenNetwork("Home"));
    EXPECT_TRUE(list.IsChosenNetwork("amp-2"));
    list.SetChosenNetwork(7);
    // An index past the end matches nothing, not even the empty name.
    EXPECT_FALSE(list.IsChosenNetwork(""));
}

TEST(AdaptorReachableTest, FollowsTheAdapterRule) {
    struct Case {
        const char* what;
        std::vector<NetworkAdapter> adapters;
        const char* interfaceDescription;
        bool reachable;
    };
    const Case cases[] = {
        {"description within the interface's",
         {{"Wireless", true, {"10.10.100.254"}}},
         "Wireless Adapter #2",
         true},
        {"first matching adapter decides",
         {{"Ethernet", true, {"10.10.100.254"}},
          {"Wireless", false, {"10.10.100.254"}},
          {"Wireless Adapter", true, {"10.10.100.254"}}},
         "Wireless Adapter #2",
         false},
        {"an exact description wins",
         {{"wlan1", true, {"192.168.1.1"}}, {"wlan10", true, {"10.10.100.254"}}},
         "wlan10",
         true},
        {"no DHCP", {{"Wireless", false, {"10.10.100.254"}}}, "Wireless", false},
        {"gateway not within the address",
         {{"Wireless", true, {"10.10.100.1"}}},
         "Wireless",
         false},
        {"only the first gateway counts",
         {{"Wireless", true, {"192.168.0.1", "10.10.100.254"}}},
         "Wireless",
         false},
        {"no gateway", {{"Wireless", true, {}}}, "Wireless", false},
        {"empty gateway", {{"Wireless", true, {""}}}, "Wireless", false},
        {"empty description matches nothing", {{"", true, {"10.10.100.254"}}}, "Wireless", false},
        {"no such adapter", {{"Ethernet", true, {"10.10.100.254"}}}, "Wireless", false},
        {"no adapters", {}, "Wireless", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own source and list, so no adapter or state carries from one row to
        // the next.
        FakeWifiSource source;
        source.adapters = c.adapters;
        WlanList list(source);
        EXPECT_EQ(list.AdaptorReachable("10.10.100.254", c.interfaceDescription), c.reachable);
    }
    FakeWifiSource failing;
    failing.adapters = {{"Wireless", true, {"10.10.100.254"}}};
    failing.failAdapters = true;
    // When the adapter listing fails, the result is false even though the adapter given would
    // otherwise pass.
    EXPECT_FALSE(WlanList(failing).AdaptorReachable("10.10.100.254", "Wireless"));
}

// A loopback port that accepts connections while the object lives.
class LoopbackListener {
public:
    // Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back.
    // If any step fails, m_port stays 0, which the test asserts against. Nothing ever accepts, but
    // the kernel completes incoming TCP connects into the listen backlog of 4, so a probe still
    // sees success.
    LoopbackListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
            ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            m_port = ntohs(addr.sin_port);
        }
    }
    ~LoopbackListener() { Close(); }
    // Close resets the descriptor to -1 so that the destructor, after an explicit Close, does not
    // close the same descriptor twice.
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // The port is held in 32 bits, matching the test below that probes the out-of-range port
    // 70000.
    std::uint32_t Port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint32_t m_port = 0;
};

TEST(DirectLinkSourceTest, AlwaysLinkedToTheAdaptorAndReachableWhenItsPortOpens) {
    LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0u);
    // The source is given a host and a port rather than a radio, and presents them through
    // WlanList as one interface and one network.
    DirectLinkSource source("127.0.0.1", listener.Port());
    WlanList list(source);

    ASSERT_TRUE(list.EnumInterfaces());
    ASSERT_EQ(list.InterfaceCount(), 1);
    EXPECT_EQ(list.InterfaceDescription(0), "Direct link");
    ASSERT_TRUE(list.ScanNetworks(list.InterfaceId(0)));
    ASSERT_EQ(list.NetworkCount(), 1);
    // The single network is named after the host.
    EXPECT_EQ(list.NetworkName(0), "127.0.0.1");
    const WifiConnection connection = list.CurrentConnection();
    EXPECT_TRUE(connection.connected);
    EXPECT_EQ(connection.ssid, "127.0.0.1");
    EXPECT_EQ(connection.quality, 100);
    // The fixed quality of 100 is level 6, the top picture key.
    EXPECT_EQ(SignalLevelKeys(SignalLevel(true, connection.quality)).standard, "STA_name5");
    // No dialog choice needed.
    EXPECT_TRUE(list.IsChosenNetwork(connection.ssid));

    // Reachability here comes from a TCP connect to the listener's port, not from the adapter rule
    // tested above.
    EXPECT_TRUE(list.AdaptorReachable("127.0.0.1", "Direct link"));
    // A port held by nobody listening: refused at once.
    const test::ReservedPort closed;
    ASSERT_NE(closed.Port(), 0u);
    DirectLinkSource refused("127.0.0.1", closed.Port());
    WlanList refusedList(refused);
    // The refused list is enumerated just as the first one was before its reachability is asked.
    ASSERT_TRUE(refusedList.EnumInterfaces());
    EXPECT_FALSE(refusedList.AdaptorReachable("127.0.0.1", "Direct link"));

    EXPECT_FALSE(DirectLinkSource("", listener.Port()).ProbeAdaptor());
    // An empty host fails the probe, and so does 70000, which lies past the 16-bit TCP port range.
    EXPECT_FALSE(DirectLinkSource("127.0.0.1", 70000).ProbeAdaptor());
}

}  // namespace
}  // namespace vantrel
