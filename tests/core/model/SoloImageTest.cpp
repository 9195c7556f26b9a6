// One output played alone: the other outputs' gain words go to 0, the EQ of the channel too when
// asked, and putting back restores every byte, also after several channels in turn.

#include <gtest/gtest.h>

#include <numeric>

#include "core/model/SoloImage.h"

namespace vantrel {
namespace {

// An image whose every byte differs from its neighbours, so a byte put back wrong shows.
DeviceImage PatternedImage() {
    DeviceImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

TEST(SoloImageTest, OtherOutputsSilentAndEqFlatOnlyWhenAsked) {
    struct Case {
        int setup;
        int channels;
        int channel;
        bool bypassEq;
        std::size_t posts;  // pairs changed
    };
    const Case cases[] = {
        {0, 4, 0, false, 3},
        {2, 4, 3, false, 3},
        {1, 2, 1, false, 1},
        {3, 4, 2, true, 3 + kEqBandCount + kCustomPointCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setup " << c.setup << " channel " << c.channel);
        const DeviceImage before = PatternedImage();
        DeviceImage image = before;
        ImageBackup backup;
        const auto posted = SoloChannel(image, backup, c.setup, c.channels, c.channel, c.bypassEq);
        EXPECT_EQ(posted.size(), c.posts);
        const std::size_t base = SetupImageOffset(c.setup);
        for (int k = 0; k < c.channels; ++k) {
            const std::uint32_t gain = LoadValueWord(image, base + OutputGainOffset(k));
            if (k == c.channel) {
                EXPECT_EQ(gain, LoadValueWord(before, base + OutputGainOffset(k)));
            } else {
                EXPECT_EQ(gain, 0u) << "output " << k + 1 << " still plays";
            }
        }
        const std::uint32_t band = LoadValueWord(image, base + BandOffset(c.channel, 5));
        EXPECT_EQ(band == 0u, c.bypassEq);
        // Only the words posted changed: what the amplifier gets is what the image holds.
        DeviceImage reposted = before;
        for (const ImageRange& r : posted) {
            std::copy_n(image.begin() + std::ptrdiff_t(r.Offset), r.Length,
                        reposted.begin() + std::ptrdiff_t(r.Offset));
        }
        EXPECT_EQ(reposted, image);
        // The other setups are untouched.
        for (int s = 0; s < kSetupCount; ++s) {
            if (s == c.setup) continue;
            EXPECT_TRUE(
                std::equal(image.begin() + std::ptrdiff_t(SetupImageOffset(s)),
                           image.begin() + std::ptrdiff_t(SetupImageOffset(s) + kSetupImageSize),
                           before.begin() + std::ptrdiff_t(SetupImageOffset(s))));
        }
        backup.PutBack(image);
        EXPECT_EQ(image, before);
    }
}

TEST(SoloImageTest, ChannelsInTurnPutBackTheWordsOfBeforeTheFirst) {
    const DeviceImage before = PatternedImage();
    DeviceImage image = before;
    ImageBackup backup;
    for (const int channel : {0, 1, 2, 3, 1}) {
        // As the window does it: the last channel's words back, then the next one alone.
        backup.PutBack(image);
        SoloChannel(image, backup, 0, 4, channel, true);
        EXPECT_NE(LoadValueWord(image, SetupImageOffset(0) + OutputGainOffset(channel)), 0u);
    }
    const auto ranges = backup.PutBack(image);
    EXPECT_EQ(image, before);
    EXPECT_FALSE(ranges.empty());
    // Kept until forgotten: a second try after a lost link sends the same words.
    EXPECT_EQ(backup.PutBack(image), ranges);
    backup.Forget();
    EXPECT_TRUE(backup.Empty());
}

TEST(SoloImageTest, OutOfRangeChangesNothing) {
    const DeviceImage before = PatternedImage();
    for (const auto& [setup, channels, channel] : {std::tuple{-1, 4, 0},
                                                   {4, 4, 0},
                                                   {0, 4, 4},
                                                   {0, 2, 2},
                                                   {0, 0, 0},
                                                   {0, 5, 0},
                                                   {0, 4, -1}}) {
        DeviceImage image = before;
        ImageBackup backup;
        EXPECT_TRUE(SoloChannel(image, backup, setup, channels, channel, true).empty());
        EXPECT_EQ(image, before);
        EXPECT_TRUE(backup.Empty());
    }
}

// An edit while one output plays alone: the ranges it posted are the tune's new words, which
// putting back gives; a kept pair it did not post keeps the words of before.
TEST(SoloImageTest, WordsRetakenAfterAnEditGoBackInsteadOfTheOldOnes) {
    struct Case {
        const char* what;
        ImageRange posted;
        bool retaken;
    };
    const std::size_t base = SetupImageOffset(0);
    const ImageRange gain{base + OutputGainOffset(2), kPairSize};
    const Case cases[] = {
        {"its pair", gain, true},
        {"the whole setup", {base, kSetupImageSize}, true},
        {"a neighbouring pair", {base + OutputGainOffset(3), kPairSize}, false},
        {"half of it", {gain.Offset, kPairSize / 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceImage before = PatternedImage();
        DeviceImage image = before;
        ImageBackup backup;
        SoloChannel(image, backup, 0, 4, 0, false);
        // The edit writes the tune's words over what it posts, output 3's gain a new one.
        std::copy_n(before.begin() + std::ptrdiff_t(c.posted.Offset), c.posted.Length,
                    image.begin() + std::ptrdiff_t(c.posted.Offset));
        StoreValueWord(image, gain.Offset, 0x01020304u);
        backup.Retake(image, c.posted);
        backup.PutBack(image);
        EXPECT_EQ(LoadValueWord(image, gain.Offset),
                  c.retaken ? 0x01020304u : LoadValueWord(before, gain.Offset));
        EXPECT_EQ(LoadValueWord(image, base + OutputGainOffset(1)),
                  LoadValueWord(before, base + OutputGainOffset(1)));
    }
}

}  // namespace
}  // namespace vantrel
