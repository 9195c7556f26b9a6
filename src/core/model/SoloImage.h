#pragma once

// The words that make the amplifier play one output alone, and the words they replaced, so that
// a measurement can put the tune back exactly as it was. Nothing here is part of the tune: the
// model is never touched, only the image the amplifier plays.

#include <cstdint>
#include <vector>

#include "core/model/DeviceImage.h"

namespace vantrel {

// The original bytes of the ranges a solo changed, in the order they were first changed.
class ImageBackup {
public:
    // Keeps the bytes of `range` as `image` holds them now, unless that range is already kept.
    void Keep(const DeviceImage& image, const ImageRange& range);
    // The tune changed while the ranges were kept (an edit posted `posted`): every kept range
    // that `posted` covers is kept again as `image` holds it now, so that PutBack gives the new
    // words, not the ones of before the edit.
    void Retake(const DeviceImage& image, const ImageRange& posted);
    // Writes every kept range back into `image`; returns the ranges to post. They stay kept until
    // Forget(), so that they can be sent again when the first try did not reach the amplifier.
    std::vector<ImageRange> PutBack(DeviceImage& image) const;
    void Forget();
    bool Empty() const { return m_ranges.empty(); }
    const std::vector<ImageRange>& Ranges() const { return m_ranges; }

private:
    std::vector<ImageRange> m_ranges;
    std::vector<std::vector<std::uint8_t>> m_bytes;
};

// Makes setup `setup` of `image` play output `channel` alone: the output gain word of every other
// of the first `imageChannels` outputs 0 (as a mute writes it) and, with `bypassEq`, the channel's
// band gains and custom point gains 0 dB. Each changed pair is kept in `backup` first. Returns the
// ranges to post; nothing for an index out of range.
std::vector<ImageRange> SoloChannel(DeviceImage& image, ImageBackup& backup, int setup,
                                    int imageChannels, int channel, bool bypassEq);

}  // namespace vantrel
