/*
 * Checks the tweeter guard. IsTweeterMark must agree with which entries of ChannelMarkList contain
 * "Tweeter". The per-channel IsUnprotectedTweeter flags a tweeter mark unless its high-pass is on
 * at a usable frequency. The model overload looks up the channel's mark in MarkIndex and reads the
 * record from the current setup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/model/TweeterGuard.h"

namespace vantrel {
namespace {

TEST(TweeterGuardTest, OnlyTheTweeterMarksOfEveryPositionAreTweeters) {
    // Runs one step past each end of the mark list, so -1 and kChannelMarkCount, which have no
    // name, must also be reported as non-tweeters.
    for (int mark = -1; mark <= kChannelMarkCount; ++mark) {
        const bool named =
            mark >= 0 && mark < kChannelMarkCount &&
            std::string(ChannelMarkList[static_cast<std::size_t>(mark)]).find("Tweeter") !=
                std::string::npos;
        EXPECT_EQ(IsTweeterMark(mark), named) << "mark " << mark;
    }
}

TEST(TweeterGuardTest, ATweeterIsUnprotectedUnlessItsHighPassIsOnAndHighEnough) {
    struct Case {
        int mark;
        bool highPassOn;
        float freq;
        bool unprotected;
    };
    // The third row sits exactly at kTweeterSafeHighPassHz and counts as protected, so the
    // threshold is inclusive. Marks without a tweeter name are never flagged, whatever their
    // filter.
    const Case cases[] = {
        {2, false, 3000.0f, true},                 // FL Tweeter, high-pass off
        {18, true, 999.0f, true},                  // C Tweeter, too low
        {6, true, kTweeterSafeHighPassHz, false},  // at the safe frequency
        {10, true, 3500.0f, false},                // a usual crossover
        {14, true, std::nanf(""), true},           // a broken frequency protects nothing
        {4, false, 50.0f, false},                  // FL Woofer
        {1, false, 50.0f, false},                  // FL Full
        {0, false, 50.0f, false},                  // Not used
    };
    for (const Case& c : cases) {
        ChannelRecord ch;
        ch.HighPassOn = c.highPassOn ? 1 : 0;
        ch.HighPassFreq = c.freq;
        EXPECT_EQ(IsUnprotectedTweeter(c.mark, ch), c.unprotected)
            << "mark " << c.mark << " on " << c.highPassOn << " at " << c.freq;
    }
}

TEST(TweeterGuardTest, TheModelIsAskedForItsCurrentSetupAndBadIndicesDoNotReadPastIt) {
    ParameterModel model;
    InitSetups(model);
    // Channel 1 gets a tweeter mark and different high-pass settings in setups 0 and 2, so the
    // result shows which setup the model overload reads.
    model.MarkIndex[1] = 6;  // FR Tweeter
    model.Setups[0].Channels[1].HighPassOn = 1;
    model.Setups[0].Channels[1].HighPassFreq = 4000.0f;
    model.Setups[2].Channels[1].HighPassOn = 0;

    model.CurrentSetupIndex = 0;
    EXPECT_FALSE(IsUnprotectedTweeter(model, 1));
    model.CurrentSetupIndex = 2;
    EXPECT_TRUE(IsUnprotectedTweeter(model, 1));
    EXPECT_FALSE(IsUnprotectedTweeter(model, 0));

    // Channel indices outside 0..kChannelCount-1 give false rather than indexing MarkIndex.
    EXPECT_FALSE(IsUnprotectedTweeter(model, -1));
    EXPECT_FALSE(IsUnprotectedTweeter(model, kChannelCount));
    // A setup index past the end is still expected to answer for channel 1, and to report it
    // unprotected.
    model.CurrentSetupIndex = kSetupCount;
    EXPECT_TRUE(IsUnprotectedTweeter(model, 1));
}

}  // namespace
}  // namespace vantrel
