// The NetworkManager backend against python-dbusmock's NetworkManager template on the session bus
// of a private dbus-run-session (see run_nm_tests.sh).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>

#include "ui/app/NmWifiSource.h"
#include "core/link/WlanList.h"

namespace vantrel {
namespace {

const QString kNm = QStringLiteral("org.freedesktop.NetworkManager");
const QString kMockIface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kMockMain = QStringLiteral("/org/freedesktop");
const QString kDeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWirelessIface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
constexpr int kDisconnected = 30;  // device states; the template takes them signed
constexpr int kActivated = 100;
constexpr unsigned kInfrastructure = 2;

// One entry of the method list dbusmock's AddObject takes: name, in and out signature, code.
struct MockMethod {
    QString name, inSignature, outSignature, code;
};
// Writes the fields in the order name, in, out, code, which gives the structure signature (ssss).
QDBusArgument& operator<<(QDBusArgument& arg, const MockMethod& m) {
    arg.beginStructure();
    arg << m.name << m.inSignature << m.outSignature << m.code;
    arg.endStructure();
    return arg;
}
// The reading operator is never used by the tests, but qDBusRegisterMetaType needs both
// directions.
const QDBusArgument& operator>>(const QDBusArgument& arg, MockMethod& m) {
    arg.beginStructure();
    arg >> m.name >> m.inSignature >> m.outSignature >> m.code;
    arg.endStructure();
    return arg;
}

// Wraps a value as a D-Bus variant, the form AddProperty takes for a property value.
QVariant Variant(const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); }
QVariant Path(const QString& path) { return Variant(QVariant::fromValue(QDBusObjectPath(path))); }

bool NmOnBus(const QDBusConnection& bus) {
    // interface() can be null on a connection that is not open, and a failed query reads as not
    // registered.
    return bus.interface() && bus.interface()->isServiceRegistered(kNm).value();
}

class NmWifiSourceTest : public testing::Test {
protected:
    void SetUp() override {
        // The fields bus, source and list are built before SetUp runs, so a missing bus is
        // reported here rather than at construction.
        ASSERT_TRUE(bus.isConnected()) << "no session bus; run through run_nm_tests.sh";
        ASSERT_TRUE(NmOnBus(bus)) << "no mock NetworkManager on the bus";
        // Reset drops the objects earlier tests added, so device counts, access points and
        // recorded calls start afresh in each test.
        Mock(kMockMain, QStringLiteral("Reset"));
    }

    // Calls a method of dbusmock's control interface on `path`; returns the first string result.
    QString Mock(const QString& path, const QString& method, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kNm, path, kMockIface, method);
        call.setArguments(args);
        // Blocks for at most 5000 ms, so a hung mock fails the call instead of stalling the suite.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        // EXPECT rather than ASSERT: the test goes on after a failed mock call and gets an empty
        // string back.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        // Control methods with no result, such as Reset or AddProperty, give an empty string.
        if (reply.arguments().isEmpty()) return {};
        return reply.arguments().constFirst().toString();
    }

    // Adds an object without methods (AddObject) at `path`.
    void AddObject(const QString& path, const QString& interface, const QVariantMap& properties) {
        // The empty method list still needs its element type marshalled as a structure of four
        // strings, which works only once main has registered QList<MockMethod>.
        Mock(kMockMain, QStringLiteral("AddObject"),
             {path, interface, properties, QVariant::fromValue(QList<MockMethod>())});
    }
    // Counts the calls the mock recorded for `method` on `path`; -1 means the query failed, which
    // sets it apart from zero calls.
    int CallsOf(const QString& path, const QString& method) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kNm, path, kMockIface, QStringLiteral("GetMethodCalls"));
        call << method;
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
        const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
        int count = 0;
        calls.beginArray();
        while (!calls.atEnd()) {
            // Each call record is read whole as a variant only to move past it; without the read
            // atEnd never turns true and the loop never ends.
            calls.asVariant();
            ++count;
        }
        calls.endArray();
        return count;
    }

    // Returns the object path the template gives the new device, which the source later reports as
    // that interface's id.
    QString AddWifi(const QString& name, const QString& interface, int state) {
        return Mock(kMockMain, QStringLiteral("AddWiFiDevice"), {name, interface, state});
    }
    QString AddAp(const QString& device, const QString& name, const QString& ssid,
                  std::uint8_t strength) {
        // Every access point shares one hardware address and the same fixed radio values; strength
        // is wrapped as a single byte so it goes over D-Bus as a byte.
        return Mock(kMockMain, QStringLiteral("AddAccessPoint"),
                    {device, name, ssid, QStringLiteral("00:11:22:33:44:55"), kInfrastructure,
                     2437u, 54000u, QVariant::fromValue(strength), 0u});
    }
    // Connects `device` to `ap` (whose SSID is `ssid`) as NetworkManager reports it.
    void Connect(const QString& device, const QString& ap, const QString& ssid) {
        // A path ending in /ap0 gives the names c_ap0 and ac_ap0 for the connection objects.
        const QString name = ap.section(QLatin1Char('/'), -1);  // object paths allow no '-'
        const QString connection = Mock(kMockMain, QStringLiteral("AddWiFiConnection"),
                                        {device, QStringLiteral("c_") + name, ssid, QString()});
        Mock(kMockMain, QStringLiteral("AddActiveConnection"),
             {QStringList{device}, connection, ap, QStringLiteral("ac_") + name, 2u});
        // The template leaves the device's ActiveAccessPoint out.
        Mock(device, QStringLiteral("AddProperty"),
             {kWirelessIface, QStringLiteral("ActiveAccessPoint"), Path(ap)});
    }

    // Declaration order matters: source is built on bus, and list on source, so moving these lines
    // would hand them unbuilt members.
    QDBusConnection bus = QDBusConnection::sessionBus();
    NmWifiSource source{bus};
    WlanList list{source};
};

TEST_F(NmWifiSourceTest, ListsWifiDevicesAndTheNetworksEachSeesOnce) {
    // An activated Ethernet device on the bus, so the test shows that only Wi-Fi devices are
    // listed.
    Mock(kMockMain, QStringLiteral("AddEthernetDevice"),
         {QStringLiteral("eth"), QStringLiteral("eth0"), kActivated});
    const QString wlan0 = AddWifi(QStringLiteral("wifi0"), QStringLiteral("wlan0"), kDisconnected);
    const QString wlan1 = AddWifi(QStringLiteral("wifi1"), QStringLiteral("wlan1"), kDisconnected);
    AddAp(wlan0, QStringLiteral("ap0"), QStringLiteral("AmpLink-7"), 80);
    AddAp(wlan0, QStringLiteral("ap1"), QStringLiteral("Home"), 40);
    // Repeats the SSID of ap0 at a lower strength, so after RemoveDuplicates four access points
    // give three networks.
    AddAp(wlan0, QStringLiteral("ap2"), QStringLiteral("AmpLink-7"), 30);
    // A non-ASCII SSID, checked below to come through byte for byte.
    AddAp(wlan0, QStringLiteral("ap3"), QStringLiteral("Caf\u00e9"), 10);

    ASSERT_TRUE(list.EnumInterfaces());
    ASSERT_EQ(list.InterfaceCount(), 2);
    EXPECT_EQ(list.InterfaceId(0), wlan0.toStdString());
    EXPECT_EQ(list.InterfaceDescription(0), "wlan0");
    EXPECT_EQ(list.InterfaceDescription(1), "wlan1");

    ASSERT_TRUE(list.ScanNetworks(list.InterfaceId(0)));
    list.RemoveDuplicates();
    ASSERT_EQ(list.NetworkCount(), 3);
    EXPECT_EQ(list.NetworkName(0), "AmpLink-7");
    EXPECT_EQ(list.NetworkName(1), "Home");
    EXPECT_EQ(list.NetworkName(2), "Caf\xC3\xA9");  // the SSID's bytes, untouched

    // One ScanNetworks on wlan0 must ask NetworkManager to scan exactly once.
    EXPECT_EQ(CallsOf(wlan0, QStringLiteral("RequestScan")), 1);

    // wlan1 has no access points: the scan succeeds and the list holds no networks.
    ASSERT_TRUE(list.ScanNetworks(list.InterfaceId(1)));
    EXPECT_EQ(list.NetworkCount(), 0);
    // A device that is not there (any more).
    EXPECT_FALSE(list.ScanNetworks("/org/freedesktop/NetworkManager/Devices/gone"));
    EXPECT_EQ(list.NetworkCount(), 0);
}

TEST_F(NmWifiSourceTest, CurrentConnectionIsTheActiveAccessPointOfTheFirstDevice) {
    const QString wlan0 = AddWifi(QStringLiteral("wifi0"), QStringLiteral("wlan0"), kDisconnected);
    const QString amp = AddAp(wlan0, QStringLiteral("ap0"), QStringLiteral("AmpLink-7"), 57);
    AddAp(wlan0, QStringLiteral("ap1"), QStringLiteral("Home"), 90);

    // With no active access point set on the device, nothing counts as connected.
    EXPECT_FALSE(list.CurrentConnection().connected);

    Connect(wlan0, amp, QStringLiteral("AmpLink-7"));
    const WifiConnection linked = list.CurrentConnection();
    EXPECT_TRUE(linked.connected);
    EXPECT_EQ(linked.ssid, "AmpLink-7");
    // Quality is the access point's strength as given to AddAp, here 57, not the stronger Home
    // network at 90.
    EXPECT_EQ(linked.quality, 57);
    EXPECT_EQ(SignalLevel(linked.connected, linked.quality), 4);

    // Once the template marks the device disconnected, the same access point no longer counts as
    // the current connection.
    Mock(kMockMain, QStringLiteral("SetDeviceDisconnected"), {wlan0});
    EXPECT_FALSE(list.CurrentConnection().connected);
}

TEST_F(NmWifiSourceTest, AdaptersCarryDhcpAndGatewayForTheReachabilityRule) {
    const QString wlan0 = AddWifi(QStringLiteral("wifi0"), QStringLiteral("wlan0"), kActivated);
    const QString eth0 = Mock(kMockMain, QStringLiteral("AddEthernetDevice"),
                              {QStringLiteral("eth"), QStringLiteral("eth0"), kActivated});
    AddWifi(QStringLiteral("wifi1"), QStringLiteral("wlan1"), kDisconnected);
    // The template has no IPv4 objects: a DHCP lease and gateway on wlan0, a static address
    // with a gateway on eth0.
    const QString ip4Wlan = QStringLiteral("/org/freedesktop/NetworkManager/IP4Config/1");
    const QString ip4Eth = QStringLiteral("/org/freedesktop/NetworkManager/IP4Config/2");
    const QString dhcp = QStringLiteral("/org/freedesktop/NetworkManager/DHCP4Config/1");
    const QString ip4Iface = QStringLiteral("org.freedesktop.NetworkManager.IP4Config");
    AddObject(ip4Wlan, ip4Iface, {{QStringLiteral("Gateway"), QStringLiteral("10.10.100.254")}});
    AddObject(ip4Eth, ip4Iface, {{QStringLiteral("Gateway"), QStringLiteral("192.168.1.1")}});
    // An empty DHCP4Config object is enough: the device pointing at it is what the test reads as
    // DHCP.
    AddObject(dhcp, QStringLiteral("org.freedesktop.NetworkManager.DHCP4Config"), {});
    Mock(wlan0, QStringLiteral("AddProperty"),
         {kDeviceIface, QStringLiteral("Ip4Config"), Path(ip4Wlan)});
    Mock(wlan0, QStringLiteral("AddProperty"),
         {kDeviceIface, QStringLiteral("Dhcp4Config"), Path(dhcp)});
    Mock(eth0, QStringLiteral("AddProperty"),
         {kDeviceIface, QStringLiteral("Ip4Config"), Path(ip4Eth)});
    Mock(eth0, QStringLiteral("AddProperty"),
         {kDeviceIface, QStringLiteral("Dhcp4Config"), Path(QStringLiteral("/"))});

    const auto adapters = source.Adapters();
    ASSERT_TRUE(adapters);
    // Adapters cover Ethernet as well as Wi-Fi, listed here in the order the devices were added.
    ASSERT_EQ(adapters->size(), 3u);
    EXPECT_EQ((*adapters)[0].description, "wlan0");
    EXPECT_TRUE((*adapters)[0].dhcp);
    EXPECT_EQ((*adapters)[0].gateways, std::vector<std::string>{"10.10.100.254"});
    EXPECT_EQ((*adapters)[1].description, "eth0");
    EXPECT_FALSE((*adapters)[1].dhcp);
    EXPECT_EQ((*adapters)[1].gateways, std::vector<std::string>{"192.168.1.1"});
    EXPECT_EQ((*adapters)[2].description, "wlan1");
    EXPECT_FALSE((*adapters)[2].dhcp);
    EXPECT_TRUE((*adapters)[2].gateways.empty());

    // The tests expect an address to be reachable only when it is the gateway of a DHCP adapter
    // with that name: wlan0's gateway passes, another wlan0 address fails, eth0 fails for lack of
    // DHCP and wlan1 for lack of a gateway.
    EXPECT_TRUE(list.AdaptorReachable("10.10.100.254", "wlan0"));
    EXPECT_FALSE(list.AdaptorReachable("10.10.100.1", "wlan0"));
    EXPECT_FALSE(list.AdaptorReachable("192.168.1.1", "eth0"));  // no DHCP
    EXPECT_FALSE(list.AdaptorReachable("10.10.100.254", "wlan1"));
}

// Run by the script before the mock starts; skipped when NetworkManager is on the bus.
TEST(NmAbsentTest, NothingIsListedAndNothingWaits) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The test runs only where a session bus exists without NetworkManager, so every call below
    // meets an absent service.
    if (!bus.isConnected() || NmOnBus(bus)) GTEST_SKIP() << "needs a bus without NetworkManager";
    NmWifiSource source(bus);
    WlanList list(source);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(list.EnumInterfaces());
    EXPECT_EQ(list.InterfaceCount(), 0);
    EXPECT_FALSE(list.ScanNetworks("/org/freedesktop/NetworkManager/Devices/0"));
    EXPECT_FALSE(list.CurrentConnection().connected);
    EXPECT_FALSE(list.AdaptorReachable("10.10.100.254", "wlan0"));
    // The whole sequence must finish within one call time-out, so no call may sit waiting for a
    // reply that cannot come.
    EXPECT_LT(timer.elapsed(), kNmCallTimeoutMs);

    // No bus at all.
    NmWifiSource unconnected(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "vantrel-none"));
    // Without a working connection, Interfaces gives an empty result instead of a list.
    EXPECT_FALSE(unconnected.Interfaces());
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    // QtDBus needs an application object before any bus call is made.
    QCoreApplication app(argc, argv);
    // Both registrations must happen before any test marshals a method list for AddObject; the
    // list type is what AddObject receives.
    qDBusRegisterMetaType<vantrel::MockMethod>();
    qDBusRegisterMetaType<QList<vantrel::MockMethod>>();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
