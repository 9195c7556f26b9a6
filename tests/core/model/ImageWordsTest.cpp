// Every value of the parameter table against the image words: a value the amplifier plays reaches
// the image, a tune change writes what a rebuild writes, and a store keeps what a download gives
// back. A value added to the table but forgotten in a word group fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "core/model/DeviceImage.h"
#include "core/model/ImageWords.h"
#include "core/model/ParameterTable.h"
#include "core/model/SetupTransfer.h"
#include "support/PatternImage.h"

namespace vantrel {
namespace {

using test::PatternImage;

constexpr int kSetup = 2;
constexpr int kChannel = 1;

// A value other than `field`, within the spec's range.
template <typename T>
void Perturb(const ParamSpec& spec, T& field) {
    const double third = spec.Low + (spec.High - spec.Low) / 3.0;
    const double half = spec.Low + (spec.High - spec.Low) / 2.0;
    switch (spec.Format) {
        case ParamFormat::Flag:
            field = static_cast<T>(field != 0 ? 0 : 1);
            break;
        case ParamFormat::Slope: {
            const auto* next = std::upper_bound(kCrossoverSlopes.begin(), kCrossoverSlopes.end(),
                                                static_cast<std::uint8_t>(field));
            field = static_cast<T>(next != kCrossoverSlopes.end() ? *next : kCrossoverSlopes[0]);
            break;
        }
        case ParamFormat::Whole:
            field = static_cast<T>(static_cast<double>(field) < spec.High ? field + 1 : field - 1);
            break;
        case ParamFormat::Real:
            field = field == static_cast<T>(third) ? static_cast<T>(half) : static_cast<T>(third);
            break;
    }
}

// A value's name for failure messages: "HighPass\Freq", "point 2 Q".
std::string NameOf(const ParamSpec& spec, ParamPlace at) {
    const std::string key = spec.Key != nullptr ? spec.Key : "Mute";
    switch (at.What) {
        case ParamPlace::Kind::Point:
            return "point " + std::to_string(at.Index + 1) + " " + key;
        case ParamPlace::Kind::Band:
            return "band " + std::to_string(at.Index + 1) + " " + key;
        case ParamPlace::Kind::Channel:
            break;
    }
    return key;
}

int ValueCount() {
    const ChannelRecord ch;
    int n = 0;
    VisitChannelParams([&n](const ParamSpec&, ParamPlace, const auto&) { ++n; }, ch);
    return n;
}

// `ch` with value number k changed; its spec and name through the out parameters.
ChannelRecord WithOneChanged(const ChannelRecord& ch, int k, const ParamSpec** spec,
                             std::string* name) {
    ChannelRecord changed = ch;
    int i = 0;
    VisitChannelParams(
        [&](const ParamSpec& s, ParamPlace at, auto& field) {
            if (i++ != k) return;
            Perturb(s, field);
            *spec = &s;
            *name = NameOf(s, at);
        },
        changed);
    return changed;
}

// Every value away from its default.
ChannelRecord EveryValueChanged() {
    ChannelRecord ch;
    VisitChannelParams([](const ParamSpec& spec, ParamPlace, auto& field) { Perturb(spec, field); },
                       ch);
    return ch;
}

ParameterModel ModelWith(const ChannelRecord& ch) {
    ParameterModel model;
    model.ChannelNum = 4;
    model.Setups[kSetup].Channels[kChannel] = ch;
    return model;
}

DeviceImage Rebuilt(const ParameterModel& model) {
    DeviceImage image = PatternImage();
    RebuildSetupImage(image, model, kSetup);
    return image;
}

// The words a rebuild writes: setup kSetup's image and the level bytes of its channels.
bool SameRebuiltWords(const DeviceImage& a, const DeviceImage& b) {
    const std::size_t base = SetupImageOffset(kSetup);
    if (!std::equal(a.begin() + base, a.begin() + base + kSetupImageSize, b.begin() + base)) {
        return false;
    }
    for (int c = 0; c < kImageChannelCount; ++c) {
        const std::size_t level = SwitchRecordOffset(kSetup, c) + kSwitchLevel;
        if (a[level] != b[level]) return false;
    }
    return true;
}

TEST(ImageWords, EveryValueReachesTheImageAsItsReachSaysAndATuneChangeWritesIt) {
    // Every switch that would hide a value open: no mute, no bypass, the delay section on.
    ChannelRecord base = EveryValueChanged();
    base.Mute = 0;
    base.EQBypass = 0;
    for (EqPoint& p : base.CustomEQ) p.Bypass = 0;
    base.DelayOn = 1;
    const ParameterModel before = ModelWith(base);
    const DeviceImage beforeImage = Rebuilt(before);

    const int count = ValueCount();
    ASSERT_GT(count, 100);
    for (int k = 0; k < count; ++k) {
        const ParamSpec* spec = nullptr;
        std::string name;
        const ParameterModel after = ModelWith(WithOneChanged(base, k, &spec, &name));
        const DeviceImage afterImage = Rebuilt(after);
        EXPECT_EQ(spec->Reach == ParamReach::Image, !SameRebuiltWords(beforeImage, afterImage))
            << name;

        DeviceImage changed = beforeImage;
        UpdateTuneChange(changed, before, after);
        EXPECT_TRUE(SameRebuiltWords(changed, afterImage)) << name;
    }
}

TEST(ImageWords, AStoreKeepsEveryValueTheDownloadReadsBack) {
    SetupArray window{};
    window[kSetup].Channels[kChannel] = EveryValueChanged();
    SetupArray worker{};
    DeviceImage image = PatternImage();
    StoreConversion(window, worker, image, 4);
    SetupArray downloaded{};
    DownloadConversion(image, 4, downloaded);

    const ChannelRecord& stored = window[kSetup].Channels[kChannel];
    const ChannelRecord& read = downloaded[kSetup].Channels[kChannel];
    VisitChannelParams(
        [](const ParamSpec& spec, ParamPlace at, const auto& want, const auto& got) {
            // A mute is never stored: the store leaves the enable pairs as they are.
            if (spec.Reach != ParamReach::Image || &spec == &param::Mute) return;
            const double w = static_cast<double>(want);
            EXPECT_NEAR(static_cast<double>(got), w, 1e-4 * std::max(1.0, std::fabs(w)))
                << NameOf(spec, at);
        },
        stored, read);
}

}  // namespace
}  // namespace vantrel
