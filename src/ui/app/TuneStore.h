#pragma once

// Guided tuning's measurements kept with the preset: in a folder beside it named after it, one
// Room EQ Wizard text file per channel and position as `vantrel-cli measure` writes them
// (chC-posN.txt), and the tune they were measured with, so that they are analysed the same way
// when the preset is opened again later.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/autoeq/AutoTune.h"
#include "core/measure/MeasurementRun.h"
#include "core/model/ParameterModel.h"

namespace vantrel {

// The tune the sweeps ran with, beside the measurement files.
inline constexpr const char* kMeasuredWithFile = "measured-with.dat";
// A title line that says the channel's EQ was bypassed for the sweep.
inline constexpr std::string_view kEqBypassedNote = "EQ bypassed";

// "car.dat" keeps its measurements in "car-measurements" beside it.
std::filesystem::path TuneFolderFor(const std::filesystem::path& preset);
// chC-posN.txt for 0-based channel and position.
std::filesystem::path TuneFilePath(const std::filesystem::path& folder, int channel, int position);

// A measurement as the analysis takes it, from the file text: the same for a fresh measurement
// and one read back later.
struct StoredPosition {
    TunePosition Position;
    bool EqBypassed = false;
};
std::optional<StoredPosition> ReadTunePosition(std::string_view text, std::string* error);

// Writes one measurement; nothing and `error` set when it cannot be written.
std::optional<StoredPosition> SaveTuneMeasurement(const std::filesystem::path& folder, int channel,
                                                  int position, const MeasureResult& result,
                                                  const MeasureSettings& settings, bool eqBypassed,
                                                  std::string* error);
// Keeps the tune the sweeps ran with; false when it cannot be written.
bool SaveMeasuredWith(const std::filesystem::path& folder, const ParameterModel& model);

struct StoredTune {
    std::map<std::pair<int, int>, StoredPosition> Positions;  // by channel and position, 0-based
    std::optional<ParameterModel> MeasuredWith;
    std::vector<std::string> Problems;  // files that could not be read, one line each
};
// Everything kept in `folder`; empty when there is no folder. Files of other names are ignored.
StoredTune LoadTuneFolder(const std::filesystem::path& folder);

// The analysis input of `channels` from what is stored, positions in order; a channel without
// its first position is left out.
std::vector<TuneChannelInput> TuneInputs(const StoredTune& stored,
                                         const std::vector<int>& channels);

}  // namespace vantrel
