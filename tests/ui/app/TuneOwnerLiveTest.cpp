// The window keeps one tune: what it shows, what it saves and what the amplifier plays agree after
// marks are chosen, pages visited, setups switched, presets opened and steps undone. Driven with
// the mouse and keyboard against the virtual amplifier.
#include <unistd.h>

#include <QTest>
#include <filesystem>

#include "core/model/PresetFile.h"
#include "core/response/ExactResponse.h"
#include "support/LiveWindowFixture.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpComboBox.h"

namespace vantrel {
namespace {

// Mark indexes the tests choose and then look for in the channel lists, the model and the
// amplifier's assign bytes. The preset test asserts that channel 0 does not already hold
// kFlWoofer, so that a pass shows the mark moved.
constexpr int kFlFull = 1;
constexpr int kFlWoofer = 4;
constexpr int kRlFull = 9;

class TuneOwnerLiveTest : public test::LiveWindowTest {
protected:
    // The error_code overload keeps remove_all from throwing when the folder was never made
    // (m_folder still empty) or is already gone. The fixture's own teardown then runs whatever
    // happened.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        LiveWindowTest::TearDown();
    }

    // Opens channel c's mark list with a click and clicks the entry of `mark` (the list repeats
    // the current mark first).
    void ChooseMark(int c, int mark) {
        CTpComboBox* list = window->Controls().ChCBox[static_cast<std::size_t>(c)];
        QPoint local;
        // HitAt reports the widget actually under the list and the point inside it. The click goes
        // to that point, so a covering control fails here instead of quietly taking the click.
        ASSERT_EQ(HitAt(list, &local), list->viewport()) << "another control covers the list";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, local);
        ASSERT_TRUE(list->IsOpen());
        // Row 0 repeats the current mark, so mark m sits at row m + 1. For example, kFlWoofer (4)
        // is clicked at row 5.
        const QRect row = list->visualItemRect(list->item(mark + 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        // Picking a row must close the list and make it report the picked mark. Otherwise later
        // checks would read a list still waiting for a choice.
        ASSERT_FALSE(list->IsOpen());
        ASSERT_EQ(list->Mark(), mark);
    }

    std::uint8_t AmplifierMark(int c) const {
        // The amplifier keeps one assign byte per channel from kChannelAssignAddress, so channel 3
        // reads the fourth byte.
        return amp->ReadMemory(sim::kChannelAssignAddress + static_cast<std::uint32_t>(c), 1)[0];
    }

    void StoreAndWait() {
        ClickOn(window->Controls().StoreBtn);
        // The store is taken as finished once the window no longer reports unsaved changes. Settle
        // then lets the link go quiet, so AmplifierMark reads what was stored.
        ASSERT_TRUE(WaitUntil([&] { return !window->HasUnsavedChanges(); }, 10000));
        ASSERT_TRUE(Settle());
    }

    // Every image channel of the amplifier's current setup is silent (muted, or stopped by the
    // master mute), as it runs its words.
    bool AmplifierSilent() const {
        // Only the current setup's image is read: kSetupImageSize bytes at kParamImageAddress plus
        // that setup's offset.
        const int s = window->Model().CurrentSetupIndex;
        const auto memory = amp->ReadMemory(
            static_cast<std::uint32_t>(sim::kParamImageAddress + SetupImageOffset(s)),
            kSetupImageSize);
        // Each channel is decoded the way the amplifier runs it, and the first one that still
        // plays makes the answer false.
        for (int c = 0; c < kImageChannelCount; ++c) {
            if (!DecodeExactChannel(ConstSetupImage(memory.data(), kSetupImageSize), c).Silent()) {
                return false;
            }
        }
        return true;
    }

    std::filesystem::path Folder() {
        // The folder is made on first use and named with the process id, so test processes running
        // at once do not share it. Anything left from an earlier process with the same id is wiped
        // first.
        if (m_folder.empty()) {
            m_folder = std::filesystem::temp_directory_path() /
                       ("vantrel-owner-" + std::to_string(::getpid()));
            std::filesystem::remove_all(m_folder);
            std::filesystem::create_directories(m_folder);
        }
        return m_folder;
    }

    std::filesystem::path m_folder;
};

TEST_F(TuneOwnerLiveTest, AMarkChosenOnTheMainPageSurvivesTheEqPageAndIsStored) {
    Connect();
    const SkinControls& k = window->Controls();
    // The mark is chosen on the main page and must outlive a visit to the EQ page, both in the
    // list and in the model, and it must still count as unsaved until the store.
    ChooseMark(0, kFlWoofer);
    ClickOn(k.EQLoadBtn);
    ClickOn(k.HomeBtn);
    EXPECT_EQ(k.ChCBox[0]->Mark(), kFlWoofer);
    EXPECT_EQ(window->Model().MarkIndex[0], kFlWoofer);
    EXPECT_TRUE(window->HasUnsavedChanges());

    StoreAndWait();
    EXPECT_EQ(AmplifierMark(0), kFlWoofer);
    EXPECT_EQ(k.ChCBox[0]->Mark(), kFlWoofer);
}

TEST_F(TuneOwnerLiveTest, AMarkDroppedAtASwitchIsDroppedOnceAndForAll) {
    Connect();
    const SkinControls& k = window->Controls();
    // The mark in the model before any edit; after the No answer both the model and the amplifier
    // must hold it again.
    const int stored = window->Model().MarkIndex[1];
    int questions = 0;
    // The hook answers the save question with No and counts how often it is asked.
    window->editorHooks.askYesNo = [&](const QString&, const QString&) {
        ++questions;
        return false;
    };
    ChooseMark(1, kRlFull);
    // Switching setup with the new mark pending asks once, and No discards it together with any
    // other edits.
    ClickOn(k.SetupBtn[1]);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(window->Model().MarkIndex[1], stored) << "No drops the mark with the other edits";
    EXPECT_EQ(k.ChCBox[1]->Mark(), stored);
    EXPECT_FALSE(window->HasUnsavedChanges());

    // Going to another setup and back must not ask again, because the dropped mark is no longer
    // pending. Storing then writes the old mark, not kRlFull.
    ClickOn(k.SetupBtn[2]);
    ClickOn(k.SetupBtn[0]);
    EXPECT_EQ(questions, 1) << "nothing is left to ask about";
    ASSERT_TRUE(Settle());
    StoreAndWait();
    EXPECT_EQ(AmplifierMark(1), stored);
}

TEST_F(TuneOwnerLiveTest, APresetsMarksShowAndAreSavedAndStored) {
    Connect();
    const SkinControls& k = window->Controls();
    // A copy of the window's model, so the preset file differs from the running tune only in the
    // two marks.
    ParameterModel preset = window->Model();
    preset.MarkIndex[0] = kFlWoofer;
    preset.MarkIndex[3] = kRlFull;
    const std::filesystem::path file = Folder() / "woofer.dat";
    ASSERT_TRUE(SavePresetFile(preset, file, {}));
    ASSERT_NE(window->Model().MarkIndex[0], kFlWoofer);

    window->editorHooks.choosePresetToOpen = [&] { return file; };
    ClickOn(k.OpenBtn);
    EXPECT_EQ(k.ChCBox[0]->Mark(), kFlWoofer);
    EXPECT_EQ(k.ChCBox[3]->Mark(), kRlFull);
    EXPECT_EQ(window->Model().MarkIndex[0], kFlWoofer);
    ClickOn(k.EQLoadBtn);
    ClickOn(k.HomeBtn);
    EXPECT_EQ(k.ChCBox[0]->Mark(), kFlWoofer);

    const std::filesystem::path saved = Folder() / "saved.dat";
    window->editorHooks.choosePresetToSave = [&] { return saved; };
    ClickOn(k.SaveBtn);
    ParameterModel reread;
    // A fresh model is set up before loading, so the marks read back come from the saved file
    // alone.
    InitSetups(reread);
    ASSERT_TRUE(LoadPresetFile(reread, saved));
    EXPECT_EQ(reread.MarkIndex[0], kFlWoofer);
    EXPECT_EQ(reread.MarkIndex[3], kRlFull);

    StoreAndWait();
    EXPECT_EQ(AmplifierMark(0), kFlWoofer);
    EXPECT_EQ(AmplifierMark(3), kRlFull);
    // The stored byte must be the preset's mark and not kFlFull.
    EXPECT_NE(AmplifierMark(0), kFlFull);
}

// Undoing back to a muted setup mutes the amplifier and the window says so.
TEST_F(TuneOwnerLiveTest, UndoBackToAMasterMutedSetupShowsTheMute) {
    Connect();
    const SkinControls& k = window->Controls();
    // The amplifier must be playing at the start, or the silence checks below would prove nothing.
    ASSERT_FALSE(AmplifierSilent());
    ClickOn(k.MuteBtn);
    ASSERT_EQ(window->Model().CurrentSetup().MasterMute, 1);
    // A level edit after the mute makes a second step. Ctrl+Z then takes back only the level and
    // lands on the muted setup, which must stay silent and show MUTE checked.
    ClickOn(k.LevelPlusBtn[0]);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(AmplifierSilent());

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(AmplifierSilent());
    EXPECT_EQ(window->Model().CurrentSetup().MasterMute, 1);
    EXPECT_EQ(k.MuteBtn->GetCheck(), 1);
    ExpectAmplifierEqualsWindow(false);

    // A page switch leaves it so, and the next click on MUTE unmutes.
    ClickOn(k.EQLoadBtn);
    ClickOn(k.HomeBtn);
    EXPECT_EQ(window->Model().CurrentSetup().MasterMute, 1);
    EXPECT_EQ(k.MuteBtn->GetCheck(), 1);
    // One click on the still-checked MUTE unmutes, so the button's check and the model's
    // MasterMute agree after the page switch.
    ClickOn(k.MuteBtn);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(AmplifierSilent());
    EXPECT_EQ(k.MuteBtn->GetCheck(), 0);
}

}  // namespace
}  // namespace vantrel
