#pragma once

// The words of the device image that each group of a channel's values decides, in one table: how
// they are written, how a downloaded image reads back into the model, and which changes of the
// model touch them. The full rebuild, the tune change, the store and the download all write and
// read through it.
//
// Two forms of writing. Live is what the amplifier plays: a muted channel has gain 0, a delay
// section that is off gives no delay and unity gain, a bypassed EQ or point has gain 0. Stored is
// what a store keeps: the raw values, whatever the switches say; the switch record carries them.
//
// Not in a group: the crossover enable pairs follow the setup's MasterMute. The rebuild and the
// tune change write them (0 while master-muted, which the download reads as every channel muted);
// the store leaves them as they are.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/model/DeviceImage.h"
#include "core/model/ParameterModel.h"

namespace vantrel {

enum class WordForm : std::uint8_t { Live, Stored };

// The groups, in table order.
enum class WordGroupId : std::uint8_t { OutputGain, HighPass, LowPass, Delay, GraphicEq, Point };

struct WordGroup {
    WordGroupId Id;
    int Items;  // 1, or one per custom point
    // Writes the group's words of item `item` of channel c, the setup image starting at `base`
    // (from the image start).
    void (*Write)(DeviceImage& image, std::size_t base, int c, int item, const ChannelRecord& ch,
                  WordForm form);
    // Reads them back into `ch`, every value finite and within its range of the parameter table.
    void (*Read)(const DeviceImage& image, std::size_t base, int c, int item, ChannelRecord& ch);
    // A change from `was` to `now` changes these words.
    bool (*Changed)(const ChannelRecord& was, const ChannelRecord& now, int item);
};

std::span<const WordGroup> ChannelWordGroups();
const WordGroup& GroupOf(WordGroupId id);

// Every group's words of channel c; only those whose values changed from `was` to `now`.
void WriteChannelWords(DeviceImage& image, std::size_t base, int c, const ChannelRecord& ch,
                       WordForm form);
void WriteChangedWords(DeviceImage& image, std::size_t base, int c, const ChannelRecord& was,
                       const ChannelRecord& now);
// Every group of channel c read back, and Mute from the channel's high-pass enable pair.
void ReadChannelWords(const DeviceImage& image, std::size_t base, int c, ChannelRecord& ch);

// One band's gain word; one word of a custom point.
void WriteBandWord(DeviceImage& image, std::size_t base, int c, int band, const ChannelRecord& ch,
                   WordForm form);
enum class PointWord : std::uint8_t { Gain, Q, Freq };
void WritePointWord(DeviceImage& image, std::size_t base, int c, int point, PointWord word,
                    const EqPoint& p, WordForm form);

// Both crossover enable pairs of channel c: enabled unless the setup is master-muted.
void WriteEnablePairs(DeviceImage& image, std::size_t base, int c, std::uint8_t masterMute);

// The switch record of a channel: the level byte, the switches as 0 or 1, and `storedDelayOn`
// for byte 2, which only the store writes.
ChannelSwitches SwitchesOf(const ChannelRecord& ch, std::uint8_t storedDelayOn);
// The switches back into `ch`: DelayOn, the level (at most 16), EQBypass and the point bypasses.
void ReadSwitches(const ChannelSwitches& sw, ChannelRecord& ch);

}  // namespace vantrel
