#include "core/model/TweeterGuard.h"

#include <cstddef>

namespace vantrel {

namespace {

// Marks run "Not used", then per position Full, Tweeter, Midrange, Woofer.
constexpr int kMarksPerPosition = 4;
constexpr int kTweeterPlace = 1;

}  // namespace

bool IsTweeterMark(int markIndex) {
    if (markIndex < 1 || markIndex >= kChannelMarkCount) return false;
    return (markIndex - 1) % kMarksPerPosition == kTweeterPlace;
}

bool IsUnprotectedTweeter(int markIndex, const ChannelRecord& channel) {
    if (!IsTweeterMark(markIndex)) return false;
    // Written so that a frequency that is not a number counts as no protection.
    const bool protectedByHighPass =
        channel.HighPassOn != 0 && channel.HighPassFreq >= kTweeterSafeHighPassHz;
    return !protectedByHighPass;
}

bool IsUnprotectedTweeter(const ParameterModel& model, int channel) {
    if (channel < 0 || channel >= kChannelCount) return false;
    const auto c = static_cast<std::size_t>(channel);
    // A setup that cannot be read protects nothing.
    if (model.CurrentSetupIndex < 0 || model.CurrentSetupIndex >= kSetupCount) {
        return IsTweeterMark(model.MarkIndex[c]);
    }
    return IsUnprotectedTweeter(model.MarkIndex[c], model.CurrentSetup().Channels[c]);
}

}  // namespace vantrel
