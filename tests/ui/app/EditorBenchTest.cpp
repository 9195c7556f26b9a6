// Editors tested alone, on a small bench instead of the whole window.
#include <QTest>

#include "support/EditorBench.h"
#include "ui/app/SetupEditor.h"
#include "ui/app/StripEditor.h"
#include "ui/controls/CGdipButton.h"
#include "ui/controls/CTpComboBox.h"

namespace vantrel {
namespace {

// The bench supplies ctx, controls, host, sink, hooks and tune; each test registers its editor
// with host.table before clicking.
class EditorBenchTest : public test::EditorBench {};

TEST_F(EditorBenchTest, TheStripEditorSendsLevelsAndKeepsMarksForTheStore) {
    StripEditor editor(*ctx, StripControls::Of(controls));
    editor.Register(host.table);
    // Raising channel 0's level to 2.0 posts level 2 for channels 0 and 1, the first pair.
    QTest::mouseClick(controls.LevelPlusBtn[0], Qt::LeftButton);
    EXPECT_EQ(Model().Setups[0].Channels[0].LevelVal, 2.0f);
    EXPECT_EQ(sink.LevelPosts(), (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));

    controls.ChCBox[2]->SetMark(7);
    const int id = controls.ChCBox[2]->Id();
    // The selection reaches the editor as a UM_LIST_SELECTED message through the host. The mark is
    // stored and flagged unsaved, but not assigned yet.
    host.OnControlMessage({UM_LIST_SELECTED, id, id, 0, {}});
    EXPECT_EQ(Model().MarkIndex[2], 7);
    EXPECT_TRUE(tune.MarksUnsaved());
    EXPECT_TRUE(tune.Unsaved());
    EXPECT_EQ(sink.assign[2], 0) << "the mark travels with the next store";
}

// The switch question answered No drops the edits and the mark, and the next switch asks nothing.
TEST_F(EditorBenchTest, TheSetupEditorDropsEverythingOnNoAndAsksOnce) {
    SetupEditor editor(*ctx, SetupControls::Of(controls), {});
    editor.Register(host.table);
    int questions = 0;
    hooks.askYesNoCancel = [&](const QString&, const QString&) {
        ++questions;
        return Answer::No;
    };
    Model().Setups[0].Channels[1].Trim = 6.0f;
    Model().MarkIndex[1] = 9;
    QTest::mouseClick(controls.SetupBtn[1], Qt::LeftButton);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Model().CurrentSetupIndex, 1);
    // No reverts setup 0's trim and the mark and leaves nothing unsaved. So the switch to setup 2
    // asks nothing, and both switches load, giving loads 1 and 2.
    EXPECT_EQ(Model().Setups[0].Channels[1].Trim, 0.0f);
    EXPECT_EQ(Model().MarkIndex[1], 0);
    EXPECT_FALSE(tune.Unsaved());
    QTest::mouseClick(controls.SetupBtn[2], Qt::LeftButton);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(sink.loads, (std::vector<int>{1, 2}));

    // This handler does not count questions; it answers Cancel, which leaves setup 2 current, its
    // button checked and its mute edit in place.
    hooks.askYesNoCancel = [&](const QString&, const QString&) { return Answer::Cancel; };
    Model().Setups[2].Channels[0].Mute = 1;
    QTest::mouseClick(controls.SetupBtn[3], Qt::LeftButton);
    EXPECT_EQ(Model().CurrentSetupIndex, 2) << "Cancel: no switch";
    EXPECT_EQ(controls.SetupBtn[2]->GetCheck(), 1);
    EXPECT_EQ(Model().Setups[2].Channels[0].Mute, 1);
}

}  // namespace
}  // namespace vantrel
