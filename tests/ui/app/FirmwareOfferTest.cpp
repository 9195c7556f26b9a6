// The worker's firmware offers are the window's questions like every other: asked through its
// dialogs, so a test answers them through the window's hooks.
#include "support/AmplifierWindowFixture.h"
#include "ui/app/WorkerSession.h"

namespace vantrel {
namespace {

class FirmwareOfferTest : public test::AmplifierWindowTest {};

TEST_F(FirmwareOfferTest, OffersAndTheDeviceSelectionAreAskedThroughTheWindowsHooks) {
    StartAmplifier(4, 3);
    // An amplifier whose adaptor link is broken: the first offer is the update.
    amp->SetIdentity({0, 3, 1, 0, 1, 0, 'G', 'M'});
    OpenWindow();
    std::vector<std::pair<QString, QString>> asked;
    std::vector<std::uint16_t> presets;
    window->editorHooks.askYesNo = [&](const QString& text, const QString& caption) {
        asked.emplace_back(text, caption);
        return true;
    };
    window->editorHooks.selectDevice = [&](const DeviceCatalogue& catalogue, std::uint16_t preset) {
        EXPECT_FALSE(catalogue.Entries.empty());
        presets.push_back(preset);
        return std::optional<std::uint8_t>();  // Cancel
    };
    window->show();
    ASSERT_TRUE(WaitUntil([&] { return !presets.empty(); }, 10000));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].first.startsWith("Adaptor link to amplifier fail"));
    EXPECT_EQ(asked[0].second, "Update Firmware");
    // Cancelled: nothing is written and nothing downloaded; the amplifier answered, so the link
    // is not looked for again.
    ASSERT_TRUE(WaitUntil(
        [&] { return window->Session()->ShownLink().state == LinkState::Offline; }, 10000));
    EXPECT_EQ(Count(CMD_WRITE_FIRMWARE), 0u);
    EXPECT_EQ(Count(CMD_READ_MEMORY), 0u);
    EXPECT_FALSE(window->SetupsLoaded());
}

}  // namespace
}  // namespace vantrel
