#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/model/ParameterModel.h"
#include "core/platform/IniFile.h"

namespace vantrel {

// Preset files: the whole ParameterModel as an INI file of 2682 keys in sections "DSPModel",
// "ChannelMark", "SetupIndex" and "Setup1".."Setup4". Key names hold literal backslashes
// ("Channel2\HighPass\Freq"). Whole-number fields are written as integers, every other value
// with the digits it needs to read back as the same float: one decimal where that is enough (as
// in every file written before), more where not ("1.84" for a delay of 1.84 ms).
//
// Paths are paths of this system. A path stored in a file ("INI\Default.dat" in the settings) is
// the caller's to convert with PathFromStored before it reaches these functions.

// Keys per channel: one per value of the parameter table that has a key (level 2, high-pass 4,
// low-pass 4, delay 3, EQ bypass 1, then 4 per custom point and 3 per graphic band).
constexpr int PresetChannelKeys() {
    const ChannelRecord ch{};
    int keys = 0;
    VisitChannelParams(
        [&keys](const ParamSpec& spec, ParamPlace, const auto&) {
            if (spec.Key != nullptr) ++keys;
        },
        ch);
    return keys;
}
inline constexpr int kPresetChannelKeyCount = PresetChannelKeys();
// "DSPModel" 3, "ChannelMark" 6, "SetupIndex" 1, and per setup the two group flags and the
// channels.
inline constexpr int kPresetKeyCount =
    3 + kChannelCount + 1 + kSetupCount * (2 + kChannelCount * kPresetChannelKeyCount);

struct PresetKey {
    std::string section;
    std::string key;
    std::string value;
};

// Every key of the preset file of `model`, in writing order, values formatted as stored.
std::vector<PresetKey> PresetKeys(const ParameterModel& model);

// Writes the whole model in one atomic replace of `file`: the bytes are those 2682 single key
// writes into an emptied file would leave, but a failed save leaves any earlier file untouched.
// False, without writing and without progress texts, when the file cannot be created (missing
// folder, folder or existing file not writable, a folder in the way); false without
// "Save Completed" when the write itself fails.
// Progress texts: "Being Saved" after "DSPModel", then "Being Saved" and "Save 25%" .. "Save 100%"
// after each setup, then "Save Completed".
bool SavePresetFile(const ParameterModel& model, const std::filesystem::path& file,
                    const std::function<void(const std::string&)>& progress = {});

// Rewrites the preset `file`, which `before` was read from, with the values `after` changed: only
// their keys are written, every other line stays as it was, so a key the file lacks stays missing
// (and keeps leaving its value as it is) unless its value changed. One atomic replace; false,
// writing nothing, when the file cannot be read or replaced.
bool SavePresetChanges(const ParameterModel& before, const ParameterModel& after,
                       const std::filesystem::path& file);

enum class PresetStatus {
    Read,
    Unreadable,  // missing, a folder, or not readable
    NotAPreset,  // readable, but none of a preset's sections is in it
};

// What a preset load did; converts to true only when the model was read.
struct PresetRead {
    PresetStatus status = PresetStatus::Read;
    std::string reason;  // why not, for the user ("it is empty, not a preset"); empty when read
    // Every key of a preset was in the file (the distances aside, which are written only when
    // measured): the model now holds the file's tune and nothing of what it held before.
    bool complete = true;

    explicit operator bool() const { return status == PresetStatus::Read; }
};

// Reads a preset into `model`. Values out of range are limited (see PresetFile.cpp), so any
// preset leaves a model the program can use; a key missing from the file leaves its field exactly
// as it was (a missing distance is none). A file that cannot be read, or that has none of the
// sections a preset has (an empty file, any other file), changes nothing and says why.
PresetRead LoadPresetFile(ParameterModel& model, const std::filesystem::path& file);

// LoadPresetFile on a document already parsed.
PresetRead LoadPresetDocument(ParameterModel& model, const IniDocument& doc);

// Stores `presetPath` as "FliePath"/"Name" of an existing, writable settings file; never creates
// one. False when nothing was written.
bool RememberPresetPath(const std::filesystem::path& settingsFile, const std::string& presetPath);

}  // namespace vantrel
