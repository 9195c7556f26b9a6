#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/TuneOwner.h"

namespace vantrel {
namespace {

// No writable model leaves the owner.
static_assert(
    std::is_const_v<std::remove_reference_t<decltype(std::declval<TuneOwner&>().Model())>>);

ChannelRecord& Ch(ParameterModel& m, int s, int c) {
    return m.Setups[static_cast<std::size_t>(s)].Channels[static_cast<std::size_t>(c)];
}

// What the owner told its follower, one entry per change.
struct RecordingFollower : TuneFollower {
    struct Change {
        ParameterModel before;
        ParameterModel after;
        TuneSend send;
    };
    void TuneChanged(const ParameterModel& before, const ParameterModel& after,
                     const TuneSend& send) override {
        changes.push_back({before, after, send});
    }
    std::vector<Change> changes;
};

class TuneOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParameterModel start;
        InitSetups(start);
        start.MarkIndex = {1, 2, 3, 4, 5, 6};
        tune.TakeOver(start);
        tune.clock = [this] { return now; };
        tune.Follow(&follower);
    }

    // An edit of `source` that applies `change` to the tune as it stands.
    void Edit(const std::function<void(ParameterModel&)>& change, std::uint64_t source = 1,
              TuneSend send = {}) {
        ParameterModel next = tune.Model();
        change(next);
        tune.Edit(next, {source, false}, std::move(send));
    }

    TuneOwner tune;
    RecordingFollower follower;
    std::int64_t now = 0;
};

// Every part of the tune the amplifier keeps counts; what it does not keep does not. A preset
// is judged the same way.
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
        {"a mark beyond the channel count", [](ParameterModel& m) { m.MarkIndex[5] = 9; }, false},
        {"a mark of a six-channel amplifier",
         [](ParameterModel& m) {
             m.ChannelNum = 6;
             m.MarkIndex[5] = 9;
         },
         true},
        {"a lock", [](ParameterModel& m) { Ch(m, 0, 0).LevelLock = 1; }, false},
        {"the EQ selection", [](ParameterModel& m) { m.Setups[0].GroupEQFlag = 0x30; }, false},
        {"the setup shown", [](ParameterModel& m) { m.CurrentSetupIndex = 3; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TuneOwner owner;
        ParameterModel start;
        InitSetups(start);
        owner.TakeOver(start);
        owner.MarkInPreset(true);
        ParameterModel next = owner.Model();
        c.change(next);
        owner.Edit(next, {});
        EXPECT_EQ(owner.Unsaved(), c.unsaved);
        EXPECT_EQ(owner.InPreset(), !c.unsaved);
        owner.MarkSaved();
        EXPECT_FALSE(owner.Unsaved());
        owner.MarkInPreset(false);
        EXPECT_FALSE(owner.InPreset()) << "a tune in no file";
    }
}

// An edit becomes the tune, fit to be shown, is handed to the follower with how to send it, and
// is one undo step per burst of a source.
TEST_F(TuneOwnerTest, AnEditIsAppliedRecordedAndHandedOn) {
    Edit([](ParameterModel& m) { Ch(m, 0, 1).Trim = 3.0f; }, 7, {TuneSend::Kind::Difference, {1}});
    ASSERT_EQ(follower.changes.size(), 1u);
    EXPECT_EQ(Ch(follower.changes[0].before, 0, 1).Trim, 0.0f);
    EXPECT_EQ(Ch(follower.changes[0].after, 0, 1).Trim, 3.0f);
    EXPECT_EQ(follower.changes[0].send.levels, std::vector<int>{1});
    EXPECT_EQ(tune.Model().Setups[0].Channels[1].Trim, 3.0f);

    // The same control within the join time grows the step; another control starts one.
    now = 500;
    Edit([](ParameterModel& m) { Ch(m, 0, 1).Trim = 4.0f; }, 7);
    EXPECT_EQ(tune.History().UndoCount(), 1u);
    Edit([](ParameterModel& m) { Ch(m, 0, 2).Mute = 1; }, 8);
    EXPECT_EQ(tune.History().UndoCount(), 2u);
    // A command's edit is a step of its own, even from a source just used.
    tune.Edit(tune.Model(), {8, true});
    ParameterModel next = tune.Model();
    Ch(next, 0, 2).Mute = 0;
    tune.Edit(next, {8, true});
    EXPECT_EQ(tune.History().UndoCount(), 3u);

    // An index beyond the setups comes back in range.
    Edit([](ParameterModel& m) { m.CurrentSetupIndex = 9; });
    EXPECT_EQ(tune.Model().CurrentSetupIndex, 3);

    follower.changes.clear();
    ASSERT_TRUE(tune.Undo());
    ASSERT_EQ(follower.changes.size(), 1u);
    EXPECT_EQ(follower.changes[0].send.kind, TuneSend::Kind::Difference);
    EXPECT_EQ(tune.Model().Setups[0].Channels[2].Mute, 1);
    ASSERT_TRUE(tune.Undo());
    ASSERT_TRUE(tune.Undo());
    EXPECT_EQ(tune.Model().Setups[0].Channels[1].Trim, 0.0f) << "the burst undone as one";
    EXPECT_FALSE(tune.Undo());
    EXPECT_TRUE(tune.Redo());
    EXPECT_EQ(tune.Model().Setups[0].Channels[1].Trim, 4.0f);
}

// A step that changed the setup shown goes back to the setup before it: the follower sends that
// setup whole, with every level of the image.
TEST_F(TuneOwnerTest, AStepBackToAnotherSetupIsSentWhole) {
    Edit([](ParameterModel& m) {
        m.CurrentSetupIndex = 2;
        Ch(m, 2, 0).LevelVal = 5.0f;
    });
    follower.changes.clear();
    ASSERT_TRUE(tune.Undo());
    EXPECT_EQ(tune.Model().CurrentSetupIndex, 0);
    ASSERT_EQ(follower.changes.size(), 1u);
    EXPECT_EQ(follower.changes[0].send.kind, TuneSend::Kind::WholeSetup);
    EXPECT_EQ(follower.changes[0].send.levels, (std::vector<int>{0, 1, 2, 3}));
}

// Dropped edits go back to the saved tune, marks included, and the amplifier gets its stored
// image back; nothing is left unsaved.
TEST_F(TuneOwnerTest, RevertingPutsSetupsNoiseKillerAndMarksBack) {
    Edit([](ParameterModel& m) {
        Ch(m, 0, 0).DelayTime = 2.94f;
        m.ANS = 0;
        m.MarkIndex[1] = 11;
    });
    ASSERT_TRUE(tune.Unsaved());
    follower.changes.clear();

    tune.RevertToSaved({1, false});
    ASSERT_EQ(follower.changes.size(), 1u);
    EXPECT_EQ(follower.changes[0].send.kind, TuneSend::Kind::Stored);
    EXPECT_EQ(follower.changes[0].before.ANS, 0);
    EXPECT_FALSE(tune.Unsaved());
    EXPECT_FALSE(tune.MarksUnsaved());
    EXPECT_EQ(tune.Model().ANS, 255);
    EXPECT_EQ(tune.Model().MarkIndex[1], 2);
}

// Only the answer to the store posted counts; a failed one saves nothing, and an edit made while
// the store was on its way stays unsaved after it succeeded.
TEST_F(TuneOwnerTest, AStoreSavesWhatItPostedOnlyWhenItSucceeds) {
    Edit([](ParameterModel& m) { m.MarkIndex[0] = 7; });
    tune.StorePosted(41, false, 0);
    Edit([](ParameterModel& m) {
        m.MarkIndex[0] = 8;
        Ch(m, 1, 0).Mute = 1;
    });

    EXPECT_FALSE(tune.StoreFinished(40, true).has_value());
    ASSERT_TRUE(tune.Pending().has_value());
    const auto failed = tune.StoreFinished(41, false);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(tune.Pending().has_value());
    EXPECT_EQ(tune.Saved().marks[0], 1);

    tune.StorePosted(42, true, 2);
    Edit([](ParameterModel& m) { m.MarkIndex[0] = 9; });
    const auto done = tune.StoreFinished(42, true);
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->switching);
    EXPECT_EQ(done->activate, 2);
    EXPECT_EQ(tune.Saved().marks[0], 8);
    EXPECT_TRUE(tune.MarksUnsaved());
    Edit([](ParameterModel& m) { m.MarkIndex[0] = 8; });
    EXPECT_FALSE(tune.Unsaved());
}

// The amplifier's tune taken over is the saved one, in no preset, sent nowhere, and the history
// starts from it.
TEST_F(TuneOwnerTest, ATakeOverSavesAndStartsTheHistoryAgain) {
    Edit([](ParameterModel& m) { Ch(m, 0, 0).LevelVal = 9.0f; });
    tune.MarkInPreset(true);
    ParameterModel amplifier;
    InitSetups(amplifier);
    amplifier.CurrentSetupIndex = 2;
    follower.changes.clear();
    tune.TakeOver(amplifier);
    ASSERT_EQ(follower.changes.size(), 1u);
    EXPECT_EQ(follower.changes[0].send.kind, TuneSend::Kind::Nothing);
    EXPECT_EQ(tune.Model().CurrentSetupIndex, 2);
    EXPECT_FALSE(tune.Unsaved());
    EXPECT_FALSE(tune.InPreset());
    EXPECT_FALSE(tune.History().CanUndo());
}

TEST_F(TuneOwnerTest, ABridgedAmplifierKeepsPairOneLinkedAndTheIndexStaysInRange) {
    ParameterModel m = tune.Model();
    m.CurrentSetupIndex = 7;
    m.ChannelNum = 4;
    EXPECT_FALSE(NormaliseCurrentSetup(m));
    EXPECT_EQ(m.CurrentSetupIndex, 3);

    m.ChannelNum = kBridgedChannelNum;
    m.Setups[3].GroupFlag = 0;
    m.Setups[3].GroupEQFlag = 1;
    EXPECT_TRUE(NormaliseCurrentSetup(m));
    EXPECT_EQ(m.Setups[3].GroupFlag, 3);
    EXPECT_EQ(m.Setups[3].GroupEQFlag, 3);
    EXPECT_EQ(m.Setups[0].GroupEQFlag, 1) << "only the setup shown";

    // An edit keeps the tune that way.
    m.Setups[3].GroupFlag = 1;
    tune.Edit(m, {});
    EXPECT_EQ(tune.Model().Setups[3].GroupFlag, 3);
}

TEST_F(TuneOwnerTest, TheEqSelectionFollowsThePairLastEdited) {
    ParameterModel m = tune.Model();
    SetupRecord& setup = m.Setups[0];
    setup.GroupFlag = 0x1E;  // CH 2 of the first pair, both of the second, CH 5 of the third
    setup.GroupEQFlag = 0x01;
    FollowPairSelection(m, 1);
    EXPECT_EQ(setup.GroupEQFlag, 0x0C);
    FollowPairSelection(m, 2);
    EXPECT_EQ(setup.GroupEQFlag, 0x10);
    FollowPairSelection(m, 3);  // no such pair: nothing changes
    EXPECT_EQ(setup.GroupEQFlag, 0x10);
}

}  // namespace
}  // namespace vantrel
