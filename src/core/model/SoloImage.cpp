/*
 * Saves the image bytes a solo overwrites and writes the words that make one output play alone.
 * SoloChannel changes each value word through a lambda that first hands the pair to
 * ImageBackup::Keep, so a kept range holds its bytes from before any solo. Retake refreshes kept
 * copies that a later edit has covered, and PutBack writes them all back and returns the ranges to
 * post, until Forget clears them. m_ranges and m_bytes are parallel: entry i of one belongs to
 * entry i of the other.
 */
#include "core/model/SoloImage.h"

#include <algorithm>

namespace vantrel {

void ImageBackup::Keep(const DeviceImage& image, const ImageRange& range) {
    // The end test subtracts rather than adding Offset + Length, so it cannot overflow; an empty
    // range or one running past the image is not kept.
    if (range.Length == 0 || range.Offset >= image.size() ||
        range.Length > image.size() - range.Offset) {
        return;
    }
    // A range equal to one already kept keeps its first bytes, so soloing again does not save
    // already-soloed words as the originals.
    if (std::find(m_ranges.begin(), m_ranges.end(), range) != m_ranges.end()) return;
    const auto begin = image.begin() + static_cast<std::ptrdiff_t>(range.Offset);
    m_ranges.push_back(range);
    m_bytes.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(range.Length));
}

void ImageBackup::Retake(const DeviceImage& image, const ImageRange& posted) {
    for (std::size_t i = 0; i < m_ranges.size(); ++i) {
        const ImageRange& kept = m_ranges[i];
        // Only kept ranges lying wholly inside `posted` are refreshed: kept {100, 8} within posted
        // {96, 16} is, since 100 >= 96 and 108 <= 112.
        if (kept.Offset < posted.Offset || kept.Offset + kept.Length > posted.Offset + posted.Length) {
            continue;
        }
        const auto begin = image.begin() + static_cast<std::ptrdiff_t>(kept.Offset);
        std::copy(begin, begin + static_cast<std::ptrdiff_t>(kept.Length), m_bytes[i].begin());
    }
}

std::vector<ImageRange> ImageBackup::PutBack(DeviceImage& image) const {
    for (std::size_t i = 0; i < m_ranges.size(); ++i) {
        std::copy(m_bytes[i].begin(), m_bytes[i].end(),
                  image.begin() + static_cast<std::ptrdiff_t>(m_ranges[i].Offset));
    }
    return m_ranges;
}

void ImageBackup::Forget() {
    m_ranges.clear();
    m_bytes.clear();
}

std::vector<ImageRange> SoloChannel(DeviceImage& image, ImageBackup& backup, int setup,
                                    int imageChannels, int channel, bool bypassEq) {
    std::vector<ImageRange> posted;
    if (setup < 0 || setup >= kSetupCount || imageChannels < 1 ||
        imageChannels > kImageChannelCount || channel < 0 || channel >= imageChannels) {
        return posted;
    }
    const std::size_t base = SetupImageOffset(setup);
    // A value word set to `word`, its pair kept and posted, when it differs.
    const auto change = [&](std::size_t pairOffset, std::uint32_t word) {
        // A word that already has the value, such as an output that is already muted, is neither
        // kept nor posted.
        if (LoadValueWord(image, pairOffset) == word) return;
        const ImageRange range{pairOffset, kPairSize};
        backup.Keep(image, range);
        StoreValueWord(image, pairOffset, word);
        if (std::find(posted.begin(), posted.end(), range) == posted.end()) {
            posted.push_back(range);
        }
    };
    for (int k = 0; k < imageChannels; ++k) {
        if (k != channel) change(base + OutputGainOffset(k), 0);
    }
    if (bypassEq) {
        for (int b = 0; b < kEqBandCount; ++b) change(base + BandOffset(channel, b), 0);
        for (int p = 0; p < kCustomPointCount; ++p) {
            change(base + CustomPointOffset(channel, p) + kPointGainPair, 0);
        }
    }
    return posted;
}

}  // namespace vantrel
