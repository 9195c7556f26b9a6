/*
 * Tests the WiFi dialog over a WlanList fed by a fake source of interfaces and per-interface scan
 * results, checking what the device and network lists show, which rows are selected, and the
 * messages the dialog hands to its host callback. Open() enumerates interfaces, builds the dialog
 * with a callback that records every message and, for a scan request, rescans the interface whose
 * row is in wParam and refreshes the network list. The Selete and Exit buttons close the dialog,
 * and its deletion only happens once posted deferred deletes are flushed, so tests flush them
 * before checking that the QPointer went null.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "ui/dialogs/CWiFiDlg.h"
#include "core/link/WlanList.h"
#include "support/FakeWifiSource.h"

namespace vantrel {
namespace {

// Gathers every row's text in order, so a whole list is compared against one QStringList.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Lets the closed dialog's deferred deletion happen.
void ProcessDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The fake scans repeat names ("Home" twice on if-a, "Office" twice on if-b), so the tests can see
// duplicates dropped while the order of first appearance is kept.
class CWiFiDlgTest : public testing::Test {
protected:
    CWiFiDlgTest() {
        source.interfaces = {{"if-a", "Wireless A"}, {"if-b", "Wireless B"}};
        source.networks["if-a"] = {"Home", "AmpLink", "Home", "Caf\xE9"};
        source.networks["if-b"] = {"Office", "Office", "AmpLink"};
    }

    // A dialog as the main window opens it; the host answers "Find AP" the way the main window
    // does.
    QPointer<CWiFiDlg> Open() {
        // Re-enumerating on each Open() means a test that changes the fake source between opens
        // sees the new interfaces and scans.
        list.EnumInterfaces();
        // The host callback receives each control message; only UM_WIFI_SCAN gets an answer, a
        // rescan of interface row wParam followed by a refresh of the shown networks.
        auto* dialog = new CWiFiDlg(list, [this](const ControlMessage& m) {
            messages.push_back(m);
            if (m.message == UM_WIFI_SCAN) {
                list.RescanInterface(static_cast<std::int32_t>(m.wParam));
                // m_dialog is a QPointer, so a dialog that has already deleted itself is skipped
                // instead of being touched.
                if (m_dialog) m_dialog->ShowNetworks();
            }
        });
        // The callback reads m_dialog, so it has to point at the new dialog before any button can
        // send a scan request.
        m_dialog = dialog;
        dialog->ShowLists();
        dialog->show();
        return dialog;
    }

    // source is declared before list because list is built from it, and members are constructed in
    // declaration order.
    test::FakeWifiSource source;
    WlanList list{source};
    std::vector<ControlMessage> messages;

private:
    // Turns null when the dialog deletes itself, which is what the callback checks.
    QPointer<CWiFiDlg> m_dialog;
};

// Selete sends UM_WIFI_CONNECT with the device row in wParam and the network row in lParam; here
// rows 0 and 1 give 0 and 1.
TEST_F(CWiFiDlgTest, ListsInterfacesAndNetworksAndSeleteReportsTheChoice) {
    QPointer<CWiFiDlg> dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "WiFi Connection Control");
    EXPECT_EQ(Texts(dialog->DeviceList()), QStringList({"Wireless A", "Wireless B"}));
    EXPECT_EQ(dialog->DeviceList()->currentRow(), 0);
    // Each network once; the name's bytes shown as characters of the same code.
    EXPECT_EQ(Texts(dialog->ApList()), QStringList({"Home", "AmpLink", QString::fromUtf8("Café")}));
    EXPECT_EQ(dialog->ApList()->currentRow(), 0);
    // Showing the lists records the selected device row, 0, as the chosen interface in the
    // WlanList.
    EXPECT_EQ(list.ChosenInterface(), 0);

    dialog->ApList()->setCurrentRow(1);
    QTest::mouseClick(dialog->SeleteButton(), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UM_WIFI_CONNECT);
    EXPECT_EQ(messages[0].id, CWiFiDlg::kSeleteId);
    EXPECT_EQ(messages[0].wParam, 0);
    EXPECT_EQ(messages[0].lParam, 1);
    ProcessDeletions();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(CWiFiDlgTest, FindApRescansTheDeviceLastSelected) {
    QPointer<CWiFiDlg> dialog = Open();
    dialog->DeviceList()->setCurrentRow(1);
    QTest::mouseClick(dialog->FindApButton(), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UM_WIFI_SCAN);
    EXPECT_EQ(messages[0].id, CWiFiDlg::kFindApId);
    EXPECT_EQ(messages[0].wParam, 1);
    EXPECT_EQ(Texts(dialog->ApList()), QStringList({"Office", "AmpLink"}));
    EXPECT_EQ(dialog->ApList()->currentRow(), 0);

    // Again without touching the device list: the same interface.
    source.networks["if-b"] = {"Lab"};
    QTest::mouseClick(dialog->FindApButton(), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].wParam, 1);
    EXPECT_EQ(Texts(dialog->ApList()), QStringList({"Lab"}));
    // if-a is scanned once while the dialog opens, then if-b once per Find AP click, which shows
    // that the second click reused row 1.
    EXPECT_EQ(source.scanRequests, std::vector<std::string>({"if-a", "if-b", "if-b"}));

    QTest::mouseClick(dialog->ExitButton(), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 2u);  // Exit reports nothing
    ProcessDeletions();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(CWiFiDlgTest, ReopeningSelectsTheChosenNetworkByNameWhereverItIsNow) {
    list.EnumInterfaces();
    list.ScanNetworks("if-a");
    list.RemoveDuplicates();
    list.SetChosenNetwork(1);  // "AmpLink"
    source.networks["if-a"] = {"New", "Home", "amplink-2", "AmpLink"};

    // Open rescans if-a into New, Home, amplink-2, AmpLink; row 2 wins over the exact name at row
    // 3 because the prefix search stops at its first match.
    QPointer<CWiFiDlg> dialog = Open();
    // The first name beginning with the chosen one, ignoring case.
    EXPECT_EQ(dialog->ApList()->currentRow(), 2);
    // The chosen index follows the new row, so it stays valid against the new scan.
    EXPECT_EQ(list.ChosenNetwork(), 2);
    dialog->close();

    // Gone from the scan: nothing selected, nothing chosen.
    source.networks["if-a"] = {"New", "Home"};
    dialog = Open();
    EXPECT_EQ(dialog->ApList()->currentRow(), -1);
    // The choice is cleared, so a later open has no name left to search for.
    EXPECT_EQ(list.ChosenNetwork(), -1);
    dialog->close();
    ProcessDeletions();
}

// With no interfaces the device list holds one placeholder row that cannot be selected, and Selete
// still reports, with -1 for both rows.
TEST_F(CWiFiDlgTest, WithoutInterfaceSaysSoAndOffersNothingToChoose) {
    source.interfaces.clear();
    QPointer<CWiFiDlg> dialog = Open();
    EXPECT_EQ(Texts(dialog->DeviceList()), QStringList({"No wireless interface found"}));
    EXPECT_FALSE(dialog->DeviceList()->item(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(dialog->DeviceList()->currentRow(), -1);
    EXPECT_EQ(dialog->ApList()->count(), 0);

    QTest::mouseClick(dialog->SeleteButton(), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, -1);
    EXPECT_EQ(messages[0].lParam, -1);
    ProcessDeletions();
}

}  // namespace
}  // namespace vantrel
