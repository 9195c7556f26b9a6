#include <gtest/gtest.h>

#include "core/model/TuneOwner.h"

namespace vantrel {
namespace {

ChannelRecord& Ch(ParameterModel& m, int s, int c) {
    return m.Setups[static_cast<std::size_t>(s)].Channels[static_cast<std::size_t>(c)];
}

class TuneOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSetups(tune.Model());
        tune.Model().MarkIndex = {1, 2, 3, 4, 5, 6};
        tune.MarkSaved();
    }
    TuneOwner tune;
};

// Every part of the tune the amplifier keeps counts; what it does not keep does not.
TEST_F(TuneOwnerTest, UnsavedFollowsWhatTheAmplifierKeeps) {
    struct Case {
        const char* what;
        void (*change)(ParameterModel&);
        bool unsaved;
    };
    const Case cases[] = {
        {"a level", [](ParameterModel& m) { Ch(m, 2, 1).LevelVal = 3.0f; }, true},
        {"the noise killer", [](ParameterModel& m) { m.ANS = 0; }, true},
        {"a stored mark", [](ParameterModel& m) { m.MarkIndex[3] = 9; }, true},
        {"a mark beyond the image", [](ParameterModel& m) { m.MarkIndex[5] = 9; }, false},
        {"the EQ selection", [](ParameterModel& m) { m.Setups[0].GroupEQFlag = 0x30; }, false},
        {"the setup shown", [](ParameterModel& m) { m.CurrentSetupIndex = 3; }, false},
    };
    for (const Case& c : cases) {
        TuneOwner owner;
        InitSetups(owner.Model());
        owner.MarkSaved();
        c.change(owner.Model());
        EXPECT_EQ(owner.Unsaved(), c.unsaved) << c.what;
        owner.MarkSaved();
        EXPECT_FALSE(owner.Unsaved()) << c.what;
    }
}

// A mark changed and then dropped leaves nothing unsaved behind, and the amplifier is told the
// old mark again.
TEST_F(TuneOwnerTest, RevertingPutsSetupsNoiseKillerAndMarksBack) {
    ParameterModel& m = tune.Model();
    Ch(m, 0, 0).DelayTime = 2.94f;
    m.ANS = 0;
    m.MarkIndex[1] = 11;
    ASSERT_TRUE(tune.Unsaved());

    const TuneOwner::Reverted reverted = tune.RevertToSaved();
    EXPECT_TRUE(reverted.noiseKiller);
    EXPECT_EQ(reverted.marks, (std::vector<MarkPost>{{1, 2}}));
    EXPECT_FALSE(tune.Unsaved());
    EXPECT_FALSE(tune.MarksUnsaved());
    EXPECT_EQ(m.ANS, 255);
}

// Only the answer to the store posted counts; a failed one saves nothing, and an edit made while
// the store was on its way stays unsaved after it succeeded.
TEST_F(TuneOwnerTest, AStoreSavesWhatItPostedOnlyWhenItSucceeds) {
    ParameterModel& m = tune.Model();
    m.MarkIndex[0] = 7;
    tune.StorePosted(41, false, 0);
    m.MarkIndex[0] = 8;
    Ch(m, 1, 0).Mute = 1;

    EXPECT_FALSE(tune.StoreFinished(40, true).has_value());
    ASSERT_TRUE(tune.Pending().has_value());
    const auto failed = tune.StoreFinished(41, false);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(tune.Pending().has_value());
    EXPECT_EQ(tune.Saved().marks[0], 1);

    tune.StorePosted(42, true, 2);
    m.MarkIndex[0] = 9;
    const auto done = tune.StoreFinished(42, true);
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->switching);
    EXPECT_EQ(done->activate, 2);
    EXPECT_EQ(tune.Saved().marks[0], 8);
    EXPECT_TRUE(tune.MarksUnsaved());
    m.MarkIndex[0] = 8;
    EXPECT_FALSE(tune.Unsaved());
}

TEST_F(TuneOwnerTest, ABridgedAmplifierKeepsPairOneLinkedAndTheIndexStaysInRange) {
    ParameterModel& m = tune.Model();
    m.CurrentSetupIndex = 7;
    m.ChannelNum = 4;
    EXPECT_FALSE(tune.NormaliseCurrentSetup());
    EXPECT_EQ(m.CurrentSetupIndex, 3);

    m.ChannelNum = kBridgedChannelNum;
    m.Setups[3].GroupFlag = 0;
    m.Setups[3].GroupEQFlag = 1;
    EXPECT_TRUE(tune.NormaliseCurrentSetup());
    EXPECT_EQ(m.Setups[3].GroupFlag, 3);
    EXPECT_EQ(m.Setups[3].GroupEQFlag, 3);
    EXPECT_EQ(m.Setups[0].GroupEQFlag, 1) << "only the setup shown";
}

TEST_F(TuneOwnerTest, TheEqSelectionFollowsThePairLastEdited) {
    SetupRecord& setup = tune.Model().Setups[0];
    setup.GroupFlag = 0x1E;  // CH 2 of the first pair, both of the second, CH 5 of the third
    setup.GroupEQFlag = 0x01;
    tune.SyncEqSelection(1);
    EXPECT_EQ(setup.GroupEQFlag, 0x0C);
    tune.SyncEqSelection(2);
    EXPECT_EQ(setup.GroupEQFlag, 0x10);
    tune.SyncEqSelection(3);  // no such pair: nothing changes
    EXPECT_EQ(setup.GroupEQFlag, 0x10);
}

}  // namespace
}  // namespace vantrel
