/*
 * Stores and reads per-channel measurement files named chC-NAME.txt in a folder beside a preset,
 * plus a preset file recording the tune they were measured with. Saving formats a result as text
 * with a title and a taken-time line, writes it, then parses the written text back so the returned
 * position matches what a later load yields. LoadTuneFolder gathers the files by channel, in
 * natural name order, into a TuneFolder, and its Put keeps that order. TuneInputs and
 * AnalyseTuneFolder turn the stored positions into an auto-tune request, refusing channels with
 * read problems or mixed EQ bypass. TuneChangedSince and SameMeasuredTune compare the recorded
 * tune with the current one.
 */
#include "core/tune/TuneFolder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/autoeq/MeasurementCurve.h"
#include "core/measure/RewText.h"
#include "core/model/PresetFile.h"
#include "core/platform/FileText.h"
#include "core/response/Measurement.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// Written as the second line of every saved file, and searched for among the header lines on
// reading.
constexpr std::string_view kTakenHeader = "* Taken: ";
// ReadMeasuredThrough accepts a file only when its first line starts with this, directly followed
// by a 1-based channel number.
constexpr std::string_view kTitleStart = "* Vantrel measurement, channel ";
constexpr std::string_view kExtension = ".txt";

// "pos2" before "pos10": names compared with their runs of digits as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
    // Walks both strings together. When both sides sit on a digit, whole digit runs are compared
    // as numbers: leading zeros are stripped, then lengths compared, then text. For pos10 against
    // pos2, the runs are 10 and 2, and length 2 is greater than 1, so pos2 comes first. Runs such
    // as 007 and 7 compare equal and the walk continues. Other characters compare by char value,
    // so case matters.
    std::size_t i = 0;
    std::size_t j = 0;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            const std::size_t i0 = i;
            const std::size_t j0 = j;
            while (i < a.size() && digit(a[i])) ++i;
            while (j < b.size() && digit(b[j])) ++j;
            std::string_view x = std::string_view(a).substr(i0, i - i0);
            std::string_view y = std::string_view(b).substr(j0, j - j0);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // One string ran out; the one with fewer characters left is less. A prefix therefore sorts
    // first, and equal strings are not less, which keeps a strict ordering for sort and
    // upper_bound.
    return a.size() - i < b.size() - j;
}

// "chC-NAME.txt" as the 0-based channel and NAME; nothing for any other name.
std::optional<std::pair<int, std::string>> ParseTuneName(const std::string& name) {
    // Requires ch, a single digit from 1 to kChannelCount at index 2, a dash at index 3, and a
    // .txt ending. ch12-x.txt fails the dash test. For example, ch3-pos2.txt gives channel 2 and
    // the name pos2.
    if (name.size() < 4 + kExtension.size() || name.compare(0, 2, "ch") != 0 || name[3] != '-' ||
        name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0 ||
        name[2] < '1' || name[2] > static_cast<char>('0' + kChannelCount)) {
        return std::nullopt;
    }
    std::string position = name.substr(4, name.size() - 4 - kExtension.size());
    // Applies the same rule as for saving, so only names that TuneFilePath could have written are
    // loaded; an empty name, as in ch1-.txt, is refused here.
    if (!SafePositionName(position)) return std::nullopt;
    return std::pair{name[2] - '1', std::move(position)};
}

// The header lines: every line up to the first that does not start with '*'.
template <typename Visit>
void ForEachHeaderLine(std::string_view text, Visit visit) {
    // Stops at the first line that does not start with '*', so '*' lines later in the file are
    // never visited. A trailing carriage return is cut for CRLF files. On a last line with no
    // newline, find gives npos, min clamps it to the size, and at moves past the end, ending the
    // loop.
    std::size_t at = 0;
    while (at < text.size() && text[at] == '*') {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        visit(line);
        at = end + 1;
    }
}

}  // namespace

// a/b/car.preset gives a/b/car-measurements, beside the preset.
fs::path TuneFolderFor(const fs::path& preset) {
    return preset.parent_path() / (preset.stem().string() + "-measurements");
}

// Setup is stored 0-based and written 1-based: model 7 with 4 channels and setup index 0 gives
// amp7-4ch-setup1.
fs::path TuneCarFolder(const fs::path& measurements, const TuneCar& car) {
    return measurements / ("amp" + std::to_string(car.ModelCode) + "-" +
                           std::to_string(car.Channels) + "ch-setup" + std::to_string(car.Setup + 1));
}

std::string TuneCarText(const TuneCar& car) {
    return "amplifier model " + std::to_string(car.ModelCode) + " with " +
           std::to_string(car.Channels) + " channels, setup " + std::to_string(car.Setup + 1);
}

// Carries each subdirectory of from into to, replacing any subdirectory of the same name; loose
// files in from are not carried. A missing from, or from and to being the same directory, succeeds
// with nothing done. A move tries a rename first and falls back to copy then delete; a copy always
// copies. Only a failed copy stops the loop and returns false.
bool CarryMeasurements(const fs::path& from, const fs::path& to, bool move, std::string* error) {
    std::error_code ec;
    // equivalent returns false with ec set when to does not exist yet, so a new target counts as a
    // different directory.
    if (!fs::is_directory(from, ec) || fs::equivalent(from, to, ec)) return true;
    std::vector<fs::path> cars;
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) cars.push_back(it->path());
    }
    for (const fs::path& car : cars) {
        const fs::path target = to / car.filename();
        std::error_code step;
        // Clearing the target first stops a rename from meeting an existing directory and a copy
        // from merging into old files.
        fs::remove_all(target, step);
        if (!step) fs::create_directories(to, step);
        if (!step && move) fs::rename(car, target, step);
        // step is set when removal, folder creation or the rename failed, so copying is also the
        // fallback in move mode.
        if (step || !move) {
            // Across file systems a move is a copy, and the original goes once the copy is whole.
            std::error_code copyError;
            fs::copy(car, target, fs::copy_options::recursive, copyError);
            if (copyError) {
                if (error) *error = "cannot keep " + car.string() + " in " + target.string() +
                                    ": " + copyError.message();
                return false;
            }
            // A failure to remove the original after a whole copy is not reported.
            if (move) fs::remove_all(car, step);
        }
    }
    if (move) fs::remove(from, ec);  // only when nothing else was kept there
    return true;
}

// Returns an empty string when nothing compared differs, otherwise a phrase naming the first
// difference. The setup index is checked first, then each given channel in order for high-pass,
// low-pass, level and mute. Out-of-range channels are skipped, and other fields, the EQ included,
// are not compared.
std::string TuneChangedSince(const ParameterModel& measuredWith, const ParameterModel& now,
                             const std::vector<int>& channels) {
    if (measuredWith.CurrentSetupIndex != now.CurrentSetupIndex) {
        return "they were taken with setup " + std::to_string(measuredWith.CurrentSetupIndex + 1) +
               " playing";
    }
    // A frequency typed into a preset and the one the amplifier gives back when read lie within
    // half its grid step (a hundredth of a decade) of each other: the same crossover.
    const auto sameHz = [](float a, float b) {
        // 1000 Hz and 1012 Hz differ by 0.0052 in log10, so they are the same; 1000 Hz and 1015 Hz
        // differ by 0.0065, so they are not. A zero or negative frequency never matches.
        return a > 0.0f && b > 0.0f && std::abs(std::log10(double(a) / double(b))) < 0.006;
    };
    for (const int c : channels) {
        if (c < 0 || c >= kChannelCount) continue;
        const ChannelRecord& then = measuredWith.CurrentSetup().Channels[std::size_t(c)];
        const ChannelRecord& is = now.CurrentSetup().Channels[std::size_t(c)];
        const std::string channel = "channel " + std::to_string(c + 1) + "'s ";
        // The frequency counts only while the filter is on, so an off filter's stored frequency
        // may differ freely.
        if (then.HighPassOn != is.HighPassOn || then.HighPassSlope != is.HighPassSlope ||
            (is.HighPassOn && !sameHz(then.HighPassFreq, is.HighPassFreq))) {
            return channel + "high-pass changed since";
        }
        if (then.LowPassOn != is.LowPassOn || then.LowPassSlope != is.LowPassSlope ||
            (is.LowPassOn && !sameHz(then.LowPassFreq, is.LowPassFreq))) {
            return channel + "low-pass changed since";
        }
        // The trims found bring the levels heard together: another level or a mute since would
        // put them apart again.
        if (std::lround(then.LevelVal) != std::lround(is.LevelVal)) {
            return channel + "level changed since";
        }
        if (then.Mute != is.Mute) return channel + "mute changed since";
    }
    return {};
}

// Compares only the current setups. Each goes into slot 0 of an otherwise default array, so
// SameAmplifierTune, which takes whole setup arrays, sees the remaining setups as equal. The setup
// indices must also match.
bool SameMeasuredTune(const ParameterModel& a, const ParameterModel& b) {
    std::array<SetupRecord, kSetupCount> played{};
    std::array<SetupRecord, kSetupCount> other{};
    played[0] = a.CurrentSetup();
    other[0] = b.CurrentSetup();
    return a.CurrentSetupIndex == b.CurrentSetupIndex &&
           SameAmplifierTune(played, other, kChannelCount);
}

// Turns a 0-based position index into the default name: 0 gives pos1.
std::string TunePositionName(int position) { return "pos" + std::to_string(position + 1); }

// Accepts 1 to 64 letters, digits, '-', '_' and '.', except the names . and .. alone. With no
// slash allowed, the name stays a single path component inside the folder.
bool SafePositionName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

// The inverse of ParseTuneName: channel 0 and pos2 give folder/ch1-pos2.txt.
fs::path TuneFilePath(const fs::path& folder, int channel, std::string_view position) {
    return folder / ("ch" + std::to_string(channel + 1) + "-" + std::string(position) +
                     std::string(kExtension));
}

// Formats in UTC in the fixed 20-character form that ParseTakenTime reads back, which fits the
// 32-byte buffer.
std::string FormatTakenTime(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<std::time_t> ParseTakenTime(std::string_view text) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    // Parses one fixed-width field. from_chars must consume the whole field, so a space fails, and
    // the value must lie between low and high.
    const auto number = [&](std::size_t at, std::size_t length, int low, int high) {
        int value = 0;
        const char* first = text.data() + at;
        const auto [end, ec] = std::from_chars(first, first + length, value);
        return ec == std::errc() && end == first + length && value >= low && value <= high
                   ? std::optional<int>(value)
                   : std::nullopt;
    };
    const auto year = number(0, 4, 1970, 9999);
    const auto month = number(5, 2, 1, 12);
    const auto day = number(8, 2, 1, 31);
    const auto hour = number(11, 2, 0, 23);
    const auto minute = number(14, 2, 0, 59);
    // Second 60 is accepted, and timegm normalises it into the next minute, just as it carries a
    // day past its month's end into the next month.
    const auto second = number(17, 2, 0, 60);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    std::tm utc{};
    utc.tm_year = *year - 1900;
    utc.tm_mon = *month - 1;
    utc.tm_mday = *day;
    utc.tm_hour = *hour;
    utc.tm_min = *minute;
    utc.tm_sec = *second;
    // timegm reads the fields as UTC, matching the gmtime_r used in FormatTakenTime.
    return timegm(&utc);
}

// Parses the measurement table into a response curve, reads the arrival time, and scans the header
// lines for the EQ-bypassed note and the taken time. A missing or malformed taken line leaves
// Taken empty without failing; only an unparsable table or a curve with no points fails. Name is
// left for the caller to set.
std::optional<StoredPosition> ReadTunePosition(std::string_view text, std::string* error) {
    const MeasurementResult read = ParseMeasurement(text);
    if (!read.Data) {
        if (error) *error = read.Error;
        return std::nullopt;
    }
    StoredPosition stored;
    stored.Position.Response = CurveFromMeasurement(*read.Data);
    stored.Position.ArrivalMs = ReadRewArrivalMs(text);
    ForEachHeaderLine(text, [&](std::string_view line) {
        if (line.find(kEqBypassedNote) != std::string_view::npos) stored.EqBypassed = true;
        if (line.substr(0, kTakenHeader.size()) == kTakenHeader) {
            stored.Taken = ParseTakenTime(line.substr(kTakenHeader.size()));
        }
    });
    if (stored.Position.Response.Empty()) {
        if (error) *error = "no usable points";
        return std::nullopt;
    }
    return stored;
}

// Returns nothing unless the first line starts with the title prefix and a channel from 1 to
// kChannelCount; text after the number is ignored. Record is filled from the measured-with preset
// beside the file when it exists and loads. Otherwise Record stays empty, and ChannelAsMeasured
// falls back to the current channel.
std::optional<MeasuredThrough> ReadMeasuredThrough(const fs::path& file, std::string_view text) {
    std::string_view title = text.substr(0, text.find('\n'));
    if (title.substr(0, kTitleStart.size()) != kTitleStart) return std::nullopt;
    title.remove_prefix(kTitleStart.size());
    int channel = 0;
    const auto [end, ec] = std::from_chars(title.data(), title.data() + title.size(), channel);
    if (ec != std::errc() || channel < 1 || channel > kChannelCount) return std::nullopt;
    MeasuredThrough through;
    through.Channel = channel - 1;
    ForEachHeaderLine(text, [&](std::string_view line) {
        if (line.find(kEqBypassedNote) != std::string_view::npos) through.EqBypassed = true;
    });
    std::error_code ec2;
    const fs::path beside = file.parent_path() / kMeasuredWithFile;
    if (fs::exists(beside, ec2)) {
        ParameterModel model;
        InitSetups(model);
        if (LoadPresetFile(model, beside)) {
            through.Record = model.CurrentSetup().Channels[std::size_t(through.Channel)];
        }
    }
    return through;
}

// When the file was measured with the EQ bypassed, the recorded or current channel gets EQBypass
// 1, describing what was actually heard.
ChannelRecord ChannelAsMeasured(const MeasuredThrough& through, const ChannelRecord& now) {
    ChannelRecord heard = through.Record.value_or(now);
    if (through.EqBypassed) heard.EQBypass = 1;
    return heard;
}

// The title carries the channel, the position and, when bypassed, the bypass note; the taken-time
// line is then inserted right after it.
std::string FormatTuneMeasurement(int channel, std::string_view position,
                                  const MeasureResult& result, const MeasureSettings& settings,
                                  bool eqBypassed, std::time_t taken) {
    std::string title = "Vantrel measurement, channel " + std::to_string(channel + 1) +
                        ", position " + std::string(position);
    if (eqBypassed) title += ", " + std::string(kEqBypassedNote);
    std::string text = FormatRewResponse(result, settings, title);
    // Second, after the title: a reader that takes the first line as the title still does.
    const std::size_t afterTitle = text.find('\n') + 1;
    text.insert(afterTitle, std::string(kTakenHeader) + FormatTakenTime(taken) + "\n");
    return text;
}

// Writes the file, then parses the same text back, so the returned position is what LoadTuneFolder
// would read. A write failure or unusable text returns nothing with error set. A failed
// create_directories is not reported on its own; it shows up as the write failing.
std::optional<StoredPosition> SaveTuneMeasurement(const fs::path& folder, int channel,
                                                  std::string_view position,
                                                  const MeasureResult& result,
                                                  const MeasureSettings& settings, bool eqBypassed,
                                                  std::time_t taken, std::string* error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string text =
        FormatTuneMeasurement(channel, position, result, settings, eqBypassed, taken);
    const fs::path file = TuneFilePath(folder, channel, position);
    if (!SaveRewText(file, text)) {
        if (error) *error = "cannot write " + file.string();
        return std::nullopt;
    }
    std::optional<StoredPosition> stored = ReadTunePosition(text, error);
    if (stored) stored->Name = std::string(position);
    return stored;
}

// Directory errors are not reported on their own; they surface as the preset save failing.
bool SaveMeasuredWith(const fs::path& folder, const ParameterModel& model) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return SavePresetFile(model, folder / kMeasuredWithFile);
}

// Removes only files whose names parse as measurements, so the measured-with preset and any other
// files stay. Paths are gathered first and removed afterwards, because removing entries during
// directory iteration leaves the iteration unspecified. Returns false if any removal failed; an
// unreadable folder yields no files and returns true.
bool RemoveTuneMeasurements(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const auto key = ParseTuneName(it->path().filename().string());
        if (key) files.push_back(it->path());
    }
    bool removed = true;
    for (const fs::path& file : files) {
        std::error_code removeError;
        fs::remove(file, removeError);
        removed = removed && !removeError;
    }
    return removed;
}

// Scans the channel's positions for an exact name match; an unknown channel or name gives null.
const StoredPosition* TuneFolder::Find(int channel, std::string_view position) const {
    const auto it = Channels.find(channel);
    if (it == Channels.end()) return nullptr;
    for (const StoredPosition& p : it->second) {
        if (p.Name == position) return &p;
    }
    return nullptr;
}

// Replaces any position of the same name, then inserts at the natural-order upper bound, so the
// list stays sorted as LoadTuneFolder leaves it. A new reading clears the channel's load problem,
// so TuneInputs stops refusing that channel.
void TuneFolder::Put(int channel, StoredPosition position) {
    std::vector<StoredPosition>& positions = Channels[channel];
    std::erase_if(positions, [&](const StoredPosition& p) { return p.Name == position.Name; });
    const auto at = std::upper_bound(
        positions.begin(), positions.end(), position,
        [](const StoredPosition& a, const StoredPosition& b) { return NaturalLess(a.Name, b.Name); });
    positions.insert(at, std::move(position));
    ChannelProblems.erase(channel);
}

// Returns the earliest and latest taken time over all positions, or nothing when no position has
// one.
std::optional<std::pair<std::time_t, std::time_t>> TuneFolder::TakenSpan() const {
    std::optional<std::pair<std::time_t, std::time_t>> span;
    for (const auto& [channel, positions] : Channels) {
        for (const StoredPosition& p : positions) {
            if (!p.Taken) continue;
            if (!span) span = std::pair{*p.Taken, *p.Taken};
            span->first = std::min(span->first, *p.Taken);
            span->second = std::max(span->second, *p.Taken);
        }
    }
    return span;
}

// Gathers matching regular files per channel, sorts each channel naturally, and keeps at most
// kMaxFolderPositions, the first in that order. Each file is read with a size cap. A failure is
// added to Problems and skips that position; it also goes into ChannelProblems, but only the
// channel's first failure is kept, because emplace does not overwrite. A missing folder yields an
// empty TuneFolder.
TuneFolder LoadTuneFolder(const fs::path& folder) {
    TuneFolder stored;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return stored;
    std::map<int, std::vector<std::pair<std::string, fs::path>>> files;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        auto key = ParseTuneName(it->path().filename().string());
        std::error_code typeError;
        if (!key || !it->is_regular_file(typeError)) continue;
        files[key->first].emplace_back(std::move(key->second), it->path());
    }
    for (auto& [channel, named] : files) {
        std::sort(named.begin(), named.end(),
                  [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });
        if (named.size() > std::size_t(kMaxFolderPositions)) named.resize(kMaxFolderPositions);
        for (const auto& [name, path] : named) {
            const TextRead read = ReadTextFile(path, kMaxMeasurementFileBytes);
            std::string error = read.error;
            std::optional<StoredPosition> position;
            if (read.text) position = ReadTunePosition(*read.text, &error);
            if (!position) {
                const std::string problem = path.filename().string() + ": " + error;
                stored.Problems.push_back(problem);
                stored.ChannelProblems.emplace(channel, "cannot read the measurement " +
                                                            path.string() + ": " + error);
                continue;
            }
            position->Name = name;
            stored.Channels[channel].push_back(std::move(*position));
        }
    }
    // An absent measured-with file leaves MeasuredWith empty without any problem.
    if (fs::exists(folder / kMeasuredWithFile, ec)) {
        ParameterModel model;
        InitSetups(model);
        if (LoadPresetFile(model, folder / kMeasuredWithFile)) {
            stored.MeasuredWith = model;
        } else {
            // Said, not skipped: without it the measurements would be read against the tune now.
            stored.Problems.push_back(std::string(kMeasuredWithFile) +
                                      ": not a preset file that can be read");
        }
    }
    return stored;
}

// With no channels given, takes every channel that has positions or a read problem, in ascending
// order, so a bad channel is reported rather than skipped. The first channel with a problem, with
// no positions, or with positions measured both with and without the EQ ends the scan with Problem
// set. Channels gathered before that stay in place.
TuneFolderInputs TuneInputs(const TuneFolder& folder, std::vector<int> channels) {
    TuneFolderInputs inputs;
    if (channels.empty()) {
        for (const auto& [channel, positions] : folder.Channels) channels.push_back(channel);
        for (const auto& [channel, problem] : folder.ChannelProblems) {
            if (!folder.Channels.count(channel)) channels.push_back(channel);
        }
        std::sort(channels.begin(), channels.end());
    }
    for (const int c : channels) {
        if (const auto problem = folder.ChannelProblems.find(c);
            problem != folder.ChannelProblems.end()) {
            inputs.Problem = problem->second;
            return inputs;
        }
        const auto found = folder.Channels.find(c);
        if (found == folder.Channels.end() || found->second.empty()) {
            inputs.Problem = "no measurement of channel " + std::to_string(c + 1) + " (ch" +
                             std::to_string(c + 1) + "-*.txt)";
            return inputs;
        }
        TuneChannelInput input;
        input.Channel = c;
        const std::vector<StoredPosition>& positions = found->second;
        // The first position decides whether the channel was measured through the EQ, and every
        // other position must agree.
        input.MeasuredWithEq = !positions.front().EqBypassed;
        for (const StoredPosition& p : positions) {
            if (p.EqBypassed != positions.front().EqBypassed) {
                inputs.Problem = "channel " + std::to_string(c + 1) + ": position " + p.Name +
                                 " was measured with the EQ " +
                                 (p.EqBypassed ? "bypassed" : "active") + ", position " +
                                 positions.front().Name + " not: measure every position alike";
                return inputs;
            }
            input.Positions.push_back(p.Position);
        }
        inputs.Channels.push_back(std::move(input));
    }
    return inputs;
}

// Returns the recorded tune when the folder has one, otherwise the tune now. The reference points
// into one of the arguments, so both must outlive its use.
const ParameterModel& MeasuredWithOr(const TuneFolder& folder, const ParameterModel& now) {
    return folder.MeasuredWith ? *folder.MeasuredWith : now;
}

// A problem from TuneInputs, or having no channel at all, ends here with Problem set and no
// result. Otherwise the request's channels are replaced by the folder's, and the analysis runs
// against the current setup of the measured-with tune, or of the tune now when none was recorded.
TuneFolderAnalysis AnalyseTuneFolder(const TuneFolder& folder, const std::vector<int>& channels,
                                     AutoTuneRequest request, const ParameterModel& now) {
    TuneFolderAnalysis analysis;
    TuneFolderInputs inputs = TuneInputs(folder, channels);
    if (!inputs.Problem.empty()) {
        analysis.Problem = std::move(inputs.Problem);
        return analysis;
    }
    if (inputs.Channels.empty()) {
        analysis.Problem = "no measurement (chC-NAME.txt, as measure writes them)";
        return analysis;
    }
    request.Channels = std::move(inputs.Channels);
    analysis.Request = std::move(request);
    analysis.MeasuredWith = MeasuredWithOr(folder, now).CurrentSetup();
    analysis.Result = AnalyseAutoTune(analysis.Request, analysis.MeasuredWith);
    return analysis;
}

}  // namespace vantrel
