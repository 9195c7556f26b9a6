/*
 * Stores measurements beside a preset, in a folder named after the preset's stem plus
 * "-measurements". Each channel and position gets one REW text file named chC-posN.txt with
 * 1-based numbers, and the folder also holds a preset of the tune they were measured with. Saving
 * writes the text and then reads it back through the same parser that loading uses. LoadTuneFolder
 * keys each readable file by 0-based channel and position and reports the rest as problems.
 * TuneInputs turns each channel's run of positions into auto-tune input.
 */
#include "ui/app/TuneStore.h"

#include <charconv>

#include "core/autoeq/MeasurementCurve.h"
#include "core/measure/RewText.h"
#include "core/model/PresetFile.h"
#include "core/platform/FileText.h"
#include "core/response/Measurement.h"

namespace vantrel {

namespace {

// Measurement files are small; anything far larger is not one of ours.
constexpr std::size_t kMaxTuneFileBytes = 32u << 20;
// A name such as pos65 or above is not read.
constexpr int kMaxStoredPositions = 64;

// "chC-posN.txt" as 0-based channel and position; nothing for any other name.
std::optional<std::pair<int, int>> ParseTuneName(const std::string& name) {
    constexpr std::string_view kPos = "-pos";
    constexpr std::string_view kExt = ".txt";
    // The shortest accepted name is "ch" plus one digit, "-pos", one digit and ".txt": 2+1+4+1+4 =
    // 12 characters.
    if (name.size() < 2 + 1 + kPos.size() + 1 + kExt.size() || name.compare(0, 2, "ch") != 0 ||
        name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0) {
        return std::nullopt;
    }
    const char* p = name.data() + 2;
    const char* end = name.data() + name.size() - kExt.size();
    int channel = 0;
    // Tracing "ch3-pos2.txt": the channel reads 3 and stops at "-pos". The position then reads 2
    // and ends exactly at ".txt", giving {2, 1}.
    auto [afterChannel, ec1] = std::from_chars(p, end, channel);
    if (ec1 != std::errc() ||
        std::string_view(afterChannel, std::size_t(end - afterChannel)).substr(0, kPos.size()) !=
            kPos) {
        return std::nullopt;
    }
    int position = 0;
    auto [afterPosition, ec2] = std::from_chars(afterChannel + kPos.size(), end, position);
    // The position must run right up to the extension, so "ch3-pos2b.txt" is rejected. A parsed
    // "-1" is caught by the range checks.
    if (ec2 != std::errc() || afterPosition != end || channel < 1 || channel > kChannelCount ||
        position < 1 || position > kMaxStoredPositions) {
        return std::nullopt;
    }
    return std::pair{channel - 1, position - 1};
}

}  // namespace

std::filesystem::path TuneFolderFor(const std::filesystem::path& preset) {
    // Tracing "/a/room.preset": the result is "/a/room-measurements".
    return preset.parent_path() / (preset.stem().string() + "-measurements");
}

std::filesystem::path TuneFilePath(const std::filesystem::path& folder, int channel, int position) {
    // Tracing channel 0 and position 1: the file name is "ch1-pos2.txt".
    return folder /
           ("ch" + std::to_string(channel + 1) + "-pos" + std::to_string(position + 1) + ".txt");
}

std::optional<StoredPosition> ReadTunePosition(std::string_view text, std::string* error) {
    const MeasurementResult read = ParseMeasurement(text);
    if (!read.Data) {
        if (error) *error = read.Error;
        return std::nullopt;
    }
    StoredPosition stored;
    stored.Position.Response = CurveFromMeasurement(*read.Data);
    stored.Position.ArrivalMs = ReadRewArrivalMs(text);
    // The note sits in the title, the first line.
    const std::string_view first = text.substr(0, text.find('\n'));
    stored.EqBypassed = first.find(kEqBypassedNote) != std::string_view::npos;
    // A measurement that parses but leaves an empty curve is refused as well.
    if (stored.Position.Response.Empty()) {
        if (error) *error = "no usable points";
        return std::nullopt;
    }
    return stored;
}

std::optional<StoredPosition> SaveTuneMeasurement(const std::filesystem::path& folder, int channel,
                                                  int position, const MeasureResult& result,
                                                  const MeasureSettings& settings, bool eqBypassed,
                                                  std::string* error) {
    std::error_code ec;
    // The error code is not checked here; the write below reports the outcome.
    std::filesystem::create_directories(folder, ec);
    std::string title = "Vantrel measurement, channel " + std::to_string(channel + 1) +
                        ", position pos" + std::to_string(position + 1);
    if (eqBypassed) title += ", " + std::string(kEqBypassedNote);
    const std::string text = FormatRewResponse(result, settings, title);
    const std::filesystem::path file = TuneFilePath(folder, channel, position);
    if (!SaveRewText(file, text)) {
        if (error) *error = "cannot write " + file.string();
        return std::nullopt;
    }
    // Reading back the text just written makes the returned position match what loading the file
    // later would give.
    return ReadTunePosition(text, error);
}

bool SaveMeasuredWith(const std::filesystem::path& folder, const ParameterModel& model) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return SavePresetFile(model, folder / kMeasuredWithFile);
}

StoredTune LoadTuneFolder(const std::filesystem::path& folder) {
    StoredTune stored;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return stored;
    // With the error_code overloads, an iteration error ends the loop instead of throwing, and
    // entries already read are kept.
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto key = ParseTuneName(name);
        if (!key) continue;
        // Each read is limited to 32 MiB (32 << 20 bytes).
        const TextRead read = ReadTextFile(it->path(), kMaxTuneFileBytes);
        std::string error = read.error;
        std::optional<StoredPosition> position;
        if (read.text) position = ReadTunePosition(*read.text, &error);
        if (!position) {
            stored.Problems.push_back(name + ": " + error);
            continue;
        }
        // from_chars accepts leading zeros, so "ch03-pos1.txt" and "ch3-pos1.txt" share a key.
        // Whichever is listed later replaces the other.
        stored.Positions[*key] = std::move(*position);
    }
    ParameterModel model;
    // The model starts from the InitSetups defaults before the preset file is loaded into it.
    InitSetups(model);
    // A missing file is no problem; MeasuredWith then stays empty.
    if (std::filesystem::exists(folder / kMeasuredWithFile, ec)) {
        if (LoadPresetFile(model, folder / kMeasuredWithFile)) {
            stored.MeasuredWith = model;
        } else {
            // Said, not skipped: without it the measurements are read against the tune now.
            stored.Problems.push_back(std::string(kMeasuredWithFile) +
                                      ": not a preset file that can be read");
        }
    }
    return stored;
}

std::vector<TuneChannelInput> TuneInputs(const StoredTune& stored,
                                         const std::vector<int>& channels) {
    std::vector<TuneChannelInput> inputs;
    for (const int c : channels) {
        TuneChannelInput input;
        input.Channel = c;
        // Positions are taken from 0 and stop at the first gap. Files pos1, pos2 and pos4 give two
        // positions.
        for (int p = 0; p < kMaxStoredPositions; ++p) {
            const auto it = stored.Positions.find({c, p});
            if (it == stored.Positions.end()) break;
            input.Positions.push_back(it->second.Position);
            // Each position overwrites this flag, so the last position in the run decides it.
            input.MeasuredWithEq = !it->second.EqBypassed;
        }
        // A channel without a position 1 file gives no input at all.
        if (!input.Positions.empty()) inputs.push_back(std::move(input));
    }
    return inputs;
}

}  // namespace vantrel
