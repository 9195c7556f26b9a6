#include "core/model/PresetFile.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "core/model/Scales.h"
#include "core/model/TimeAlignment.h"

namespace vantrel {

// Limits applied when a preset is loaded (the channel values' ranges are the parameter table's,
// ParameterTable.h). A file written by this program always lies within them;
// anything else (hand edits, other tools, damage) is brought to the nearest value the rest of the
// program can handle, and no value is moved onto a finer grid than the file's own format:
// - CurrentSetupIndex: 0..3; MarkIndex: 0..20; LevelVal: 0..16.
// - ChannelNum: the nearest of 1, 2, 4, 6; a tie goes up (3 -> 4, 5 -> 6), so no channel a file
//   describes is hidden. The next download from the amplifier sets it anyway.
// - Mode: 2 stays 2, anything else is 0 (the only two modes there are).
// - ANS: 0 stays 0, anything else is 255 (the amplifier knows only these two).
// - Slopes: the nearest of 6, 12, 24, 36, 48; a tie goes to the steeper slope, the safer one for
//   the driver behind the filter.
// - Switches (on, lock, bypass): any non-zero number is 1.
// - GroupFlag, GroupEQFlag: the six bits that name channels; bits 6 and 7 name none.
// - Crossover and custom point frequencies: 16..20893 Hz. Mode 2's limit of 302 Hz is not
//   applied: a preset's Mode is only a hint until the amplifier reports its own, and every editor
//   applies the limit of the current Mode when the value is next changed.
// - Band Freq (informational, drawn by the response curves): 16..20893 Hz, as a whole number.
// - Gains: custom points -24..+6 dB, bands -15..+6 dB; Q 0.4..24; DelayTime 0..20 ms;
//   Trim 0..30 dB.
// - A number out of range is limited on the value written in the file, not on its low byte, so
//   268 is too steep a slope, not a slope of 12.
// - "nan" reads as text that is not a number: 0, then limited. "inf" and "1e999" are limited like
//   any large number.

namespace {

struct Range {
    double low;
    double high;
};

constexpr Range kDistanceRange{0.0, kMaxDistanceCm};

constexpr std::array<long, 4> kChannelNums = {1, 2, 4, 6};
constexpr std::uint8_t kGroupBits = 0x3F;
constexpr long kMaxMarkIndex = kChannelMarkCount - 1;

constexpr const char* kDspModel = "DSPModel";
constexpr const char* kChannelMark = "ChannelMark";
constexpr const char* kSetupIndex = "SetupIndex";
// Speaker distances for time alignment: a section of its own after the setups, written only when
// a distance was measured, so files without it stay as they always were.
constexpr const char* kDistance = "Distance";

std::size_t At(int i) { return static_cast<std::size_t>(i); }

// ---- formats ----

// "%i".
std::string IntText(long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "%i" of a whole-number float field, truncated toward zero. A value no int can hold (never one
// this program makes) is written as the nearest one rather than converted undefinedly.
std::string TruncatedText(float value) {
    double v = std::isnan(value) ? 0.0 : static_cast<double>(value);
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return IntText(static_cast<long>(v));
}

// A value as stored, always with '.', whatever the process locale says: one decimal when that
// reads back as the same float (so files keep the look they always had), else the shortest text
// that does, so a delay of 1.84 ms reopens as 1.84 ms and not 1.8.
std::string RealText(float value) {
    const auto readsBack = [value](const std::string& text) {
        return text.size() < kIniNumberBufferChars &&
               static_cast<float>(ParseIniReal(text)) == value;
    };
    char buffer[64];
    const auto text = [&buffer](std::to_chars_result result) {
        return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0.0");
    };
    const auto end = buffer + sizeof buffer;
    const double v = static_cast<double>(value);
    std::string written = text(std::to_chars(buffer, end, v, std::chars_format::fixed, 1));
    if (readsBack(written)) return written;
    written = text(std::to_chars(buffer, end, value));
    // The reader narrows a double to a float, which can round the shortest text of a tiny float
    // to its neighbour (7.038531e-26); 17 digits always come back.
    for (int digits = 9; digits <= 17 && !readsBack(written); ++digits) {
        written = text(std::to_chars(buffer, end, v, std::chars_format::general, digits));
    }
    return written;
}

// ---- limits ----

long ClampLong(long value, long low, long high) { return std::clamp(value, low, high); }

template <typename T, std::size_t N>
long Nearest(const std::array<T, N>& allowed, long value) {
    // Far-out values first, so the distances below cannot overflow.
    value =
        std::clamp(value, static_cast<long>(allowed.front()), static_cast<long>(allowed.back()));
    long best = allowed.front();
    for (const long candidate : allowed) {
        // Ascending candidates: "<=" lets the higher of two equally near ones win.
        if (std::labs(value - candidate) <= std::labs(value - best)) best = candidate;
    }
    return best;
}

std::uint8_t Byte(long value) { return static_cast<std::uint8_t>(value); }

float LimitReal(double value, Range range) {
    if (std::isnan(value)) value = 0.0;
    value = std::clamp(value, range.low, range.high);
    // No "-0.0" in the model: it would show as "-0.0 dB" or "-0.00 ms".
    if (value == 0.0) value = 0.0;
    return static_cast<float>(value);
}

float LimitWhole(long value, Range range) {
    return static_cast<float>(
        ClampLong(value, static_cast<long>(range.low), static_cast<long>(range.high)));
}

// ---- one table of setup keys for writing and reading ----

std::string DistanceKey(int s, int c) {
    return "Setup" + std::to_string(s + 1) + "Channel" + std::to_string(c + 1);
}

// "EQ\CustomEQ2\" for custom point 1, "EQ\EQBand27\" for band 26; nothing for the channel's
// own values.
std::string PlacePrefix(ParamPlace at) {
    switch (at.What) {
        case ParamPlace::Kind::Point:
            return "EQ\\CustomEQ" + std::to_string(at.Index + 1) + "\\";
        case ParamPlace::Kind::Band:
            return "EQ\\EQBand" + std::to_string(at.Index + 1) + "\\";
        case ParamPlace::Kind::Channel:
            break;
    }
    return {};
}

// Visits every key of a setup section in file order with its field and its row of the parameter
// table (format and limits). `Setup` is SetupRecord or const SetupRecord.
template <typename Setup, typename Visitor>
void VisitSetup(Setup& setup, Visitor& v) {
    v.Flags("GroupFlag", setup.GroupFlag);
    v.Flags("GroupEQFlag", setup.GroupEQFlag);
    for (int c = 0; c < kChannelCount; ++c) {
        const std::string channel = "Channel" + std::to_string(c + 1) + "\\";
        VisitChannelParams(
            [&](const ParamSpec& spec, ParamPlace at, auto& field) {
                if (spec.Key != nullptr) v.Value(channel + PlacePrefix(at) + spec.Key, spec, field);
            },
            setup.Channels[At(c)]);
    }
}

template <typename Put>
struct SetupWriter {
    const std::string& section;
    Put& put;

    void Flags(const std::string& key, std::uint8_t value) { put(section, key, IntText(value)); }
    // Switches and slopes.
    void Value(const std::string& key, const ParamSpec&, std::uint8_t value) {
        put(section, key, IntText(value));
    }
    void Value(const std::string& key, const ParamSpec& spec, float value) {
        put(section, key,
            spec.Format == ParamFormat::Whole ? TruncatedText(value) : RealText(value));
    }
};

// Every key in file order through put(section, key, value); progress texts at the points where
// the key-by-key writer showed them.
template <typename Put, typename Report>
void WritePreset(const ParameterModel& model, Put&& put, Report&& report) {
    put(kDspModel, "ChannelNum", IntText(model.ChannelNum));
    put(kDspModel, "Mode", IntText(model.Mode));
    put(kDspModel, "ANS", IntText(model.ANS));
    report("Being Saved");
    for (int c = 0; c < kChannelCount; ++c) {
        put(kChannelMark, "Channel" + std::to_string(c + 1) + "MarkIndex",
            IntText(model.MarkIndex[At(c)]));
    }
    put(kSetupIndex, "CurrentSetupIndex", IntText(model.CurrentSetupIndex));
    for (int s = 0; s < kSetupCount; ++s) {
        const std::string section = "Setup" + std::to_string(s + 1);
        SetupWriter<std::remove_reference_t<Put>> writer{section, put};
        VisitSetup(model.Setups[At(s)], writer);
        report("Being Saved");
        report("Save " + std::to_string((s + 1) * 100 / kSetupCount) + "%");
    }
    for (int s = 0; s < kSetupCount; ++s) {
        for (int c = 0; c < kChannelCount; ++c) {
            const float d = model.Setups[At(s)].Distance[At(c)];
            if (d > 0.0f) put(kDistance, DistanceKey(s, c), RealText(d));
        }
    }
}

// ---- reading ----

// A key's text as read through a 32-character buffer, or nothing when the key is missing.
std::optional<std::string> NumberText(const IniDocument& doc, std::string_view section,
                                      std::string_view key) {
    std::optional<std::string> value = doc.FindValue(section, key);
    if (value) *value = CutToBuffer(*value, kIniNumberBufferChars);
    return value;
}

// Missing keys leave their field exactly as it is. (Reading with the field's own text as the
// default would round a DelayTime of 0.14 to 0.1 merely because its key is absent.)
struct SetupReader {
    const IniDocument& doc;
    const std::string& section;

    std::optional<long> Long(const std::string& key) const {
        const std::optional<std::string> text = NumberText(doc, section, key);
        if (!text) return std::nullopt;
        return ParseIniLong(*text);
    }

    void Flags(const std::string& key, std::uint8_t& field) const {
        if (const auto v = Long(key)) field = Byte(*v & kGroupBits);
    }
    void Value(const std::string& key, const ParamSpec& spec, std::uint8_t& field) const {
        const auto v = Long(key);
        if (!v) return;
        field = spec.Format == ParamFormat::Slope ? Byte(Nearest(kCrossoverSlopes, *v))
                                                  : (*v != 0 ? 1 : 0);
    }
    void Value(const std::string& key, const ParamSpec& spec, float& field) const {
        const Range range{spec.Low, spec.High};
        if (spec.Format == ParamFormat::Whole) {
            if (const auto v = Long(key)) field = LimitWhole(*v, range);
        } else if (const auto text = NumberText(doc, section, key)) {
            field = LimitReal(ParseIniReal(*text), range);
        }
    }
};

// Any one of these makes a file a preset; a file with none of them (an empty file, a picture, a
// text) is refused rather than read as a preset whose every key is missing.
bool HasPresetSection(const IniDocument& doc) {
    for (const char* name : {kDspModel, kChannelMark, kSetupIndex, kDistance}) {
        if (doc.HasSection(name)) return true;
    }
    for (int s = 0; s < kSetupCount; ++s) {
        if (doc.HasSection("Setup" + std::to_string(s + 1))) return true;
    }
    return false;
}

// The file can be created or replaced by us: its folder exists and is writable, and an existing
// file is a writable non-folder. A read-only preset stays as it is, although the rename of an
// atomic replace would not ask.
bool CanCreate(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    if (file.filename().empty()) return false;
    std::error_code ec;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) return true;
    return !fs::is_directory(status) && ::access(file.c_str(), W_OK) == 0;
}

}  // namespace

std::vector<PresetKey> PresetKeys(const ParameterModel& model) {
    std::vector<PresetKey> keys;
    keys.reserve(kPresetKeyCount);
    WritePreset(
        model,
        [&keys](std::string_view section, std::string_view key, std::string value) {
            keys.push_back({std::string(section), std::string(key), std::move(value)});
        },
        [](const std::string&) {});
    return keys;
}

bool SavePresetFile(const ParameterModel& model, const std::filesystem::path& file,
                    const std::function<void(const std::string&)>& progress) {
    if (!CanCreate(file)) return false;
    const auto report = [&progress](const std::string& text) {
        if (progress) progress(text);
    };
    // Built from empty with the same single-key edits WriteIniString makes, so the bytes are
    // those of the key-by-key writer; written once, atomically.
    IniDocument doc;
    bool ok = true;
    WritePreset(
        model,
        [&](std::string_view section, std::string_view key, const std::string& value) {
            ok = doc.SetString(section, key, value) && ok;
        },
        report);
    if (!ok || !doc.SaveAtomic(file)) return false;
    report("Save Completed");
    return true;
}

bool SavePresetChanges(const ParameterModel& before, const ParameterModel& after,
                       const std::filesystem::path& file) {
    if (!CanCreate(file)) return false;
    std::optional<IniDocument> doc = IniDocument::LoadForEdit(file);
    if (!doc) return false;
    std::map<std::pair<std::string, std::string>, std::string> was;
    for (PresetKey& key : PresetKeys(before)) {
        was[{std::move(key.section), std::move(key.key)}] = std::move(key.value);
    }
    for (const PresetKey& key : PresetKeys(after)) {
        const auto it = was.find({key.section, key.key});
        if (it != was.end()) {
            const bool same = it->second == key.value;
            was.erase(it);
            if (same) continue;
        }
        if (!doc->SetString(key.section, key.key, key.value)) return false;
    }
    // A distance that is none now is written only where the file held one.
    for (const auto& entry : was) {
        const auto& [section, key] = entry.first;
        if (doc->FindValue(section, key) && !doc->SetString(section, key, "0")) return false;
    }
    return doc->SaveAtomic(file);
}

PresetRead LoadPresetDocument(ParameterModel& model, const IniDocument& doc) {
    if (!HasPresetSection(doc)) {
        return {PresetStatus::NotAPreset,
                "it is not a preset (it has none of the sections DSPModel, ChannelMark, "
                "SetupIndex, Setup1..Setup4)"};
    }
    // Like the setup keys, a missing key leaves its field as it is: a preset of a few keys
    // changes those values and nothing else.
    const auto read = [&doc](std::string_view section, std::string_view key) {
        const std::optional<std::string> text = NumberText(doc, section, key);
        return text ? std::optional<long>(ParseIniLong(*text)) : std::nullopt;
    };
    if (const auto n = read(kDspModel, "ChannelNum")) {
        model.ChannelNum = Byte(Nearest(kChannelNums, *n));
    }
    if (const auto mode = read(kDspModel, "Mode")) model.Mode = *mode == 2 ? 2 : 0;
    if (const auto ans = read(kDspModel, "ANS")) model.ANS = *ans != 0 ? 255 : 0;
    for (int c = 0; c < kChannelCount; ++c) {
        const std::string key = "Channel" + std::to_string(c + 1) + "MarkIndex";
        if (const auto mark = read(kChannelMark, key)) {
            model.MarkIndex[At(c)] = static_cast<std::int32_t>(ClampLong(*mark, 0, kMaxMarkIndex));
        }
    }
    if (const auto setup = read(kSetupIndex, "CurrentSetupIndex")) {
        model.CurrentSetupIndex =
            static_cast<std::int32_t>(ClampLong(*setup, 0, kSetupCount - 1));
    }
    for (int s = 0; s < kSetupCount; ++s) {
        const std::string section = "Setup" + std::to_string(s + 1);
        SetupReader reader{doc, section};
        VisitSetup(model.Setups[At(s)], reader);
    }
    // The distances belong to the car the file was made in, and a file holds only those that
    // were measured: a distance missing is none.
    for (int s = 0; s < kSetupCount; ++s) {
        for (int c = 0; c < kChannelCount; ++c) {
            float& d = model.Setups[At(s)].Distance[At(c)];
            d = 0.0f;
            if (const auto text = NumberText(doc, kDistance, DistanceKey(s, c))) {
                d = LimitReal(ParseIniReal(*text), kDistanceRange);
            }
        }
    }
    PresetRead result;
    for (const PresetKey& key : PresetKeys(model)) {
        if (key.section != kDistance && !doc.FindValue(key.section, key.key)) {
            result.complete = false;
            break;
        }
    }
    return result;
}

PresetRead LoadPresetFile(ParameterModel& model, const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) return {PresetStatus::Unreadable, "there is no such file"};
    if (fs::is_directory(status)) return {PresetStatus::Unreadable, "it is a folder"};
    const std::optional<IniDocument> doc = IniDocument::Load(file);
    if (!doc) return {PresetStatus::Unreadable, "it cannot be read"};
    if (fs::is_regular_file(status) && fs::file_size(file, ec) == 0 && !ec) {
        return {PresetStatus::NotAPreset, "it is empty, not a preset"};
    }
    return LoadPresetDocument(model, *doc);
}

bool RememberPresetPath(const std::filesystem::path& settingsFile, const std::string& presetPath) {
    // Only a settings file that exists and that we may write: never create one.
    if (::access(settingsFile.c_str(), W_OK) != 0) return false;
    std::optional<IniDocument> doc = IniDocument::Load(settingsFile);
    return doc && doc->SetString("FliePath", "Name", presetPath) && doc->SaveAtomic(settingsFile);
}

}  // namespace vantrel
