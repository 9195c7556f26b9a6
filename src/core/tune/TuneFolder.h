#pragma once

// A folder of tuning measurements, as the window and `vantrel-cli measure` write it and as both
// read it back: one Room EQ Wizard text file per channel and microphone position
// (chC-NAME.txt, NAME "pos1", "pos2"... unless a script names its positions), and beside them the
// tune the sweeps ran with (measured-with.dat, a preset file). The analysis of such a folder is
// one function, so that the same files give the same tune wherever they are read.

#include <ctime>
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

inline constexpr const char* kMeasuredWithFile = "measured-with.dat";
// Said in the title of a sweep that ran with the channel's EQ bypassed.
inline constexpr std::string_view kEqBypassedNote = "EQ bypassed";
// Positions a folder may hold per channel; more files are not read.
inline constexpr int kMaxFolderPositions = 64;

// "car.dat" keeps its measurements in "car-measurements" beside it.
std::filesystem::path TuneFolderFor(const std::filesystem::path& preset);
// The car a series of measurements belongs to: the amplifier, as its model code and channel count
// tell it apart, and the setup it plays. Its measurements are kept in a folder of their own
// within the preset's measurements folder.
struct TuneCar {
    int ModelCode = 0;
    int Channels = 0;
    int Setup = 0;  // 0-based
};
// "amp12-4ch-setup1" within `measurements`.
std::filesystem::path TuneCarFolder(const std::filesystem::path& measurements, const TuneCar& car);
// "amplifier model 12 with 4 channels, setup 1".
std::string TuneCarText(const TuneCar& car);
// Copies (or moves) every car's measurements kept in `from` into `to`, in place of those of the
// same car there; nothing when `from` holds none. False, and `error` set, when one could not be.
bool CarryMeasurements(const std::filesystem::path& from, const std::filesystem::path& to,
                       bool move, std::string* error);

// Why measurements taken with the tune `measuredWith` are not of the tune `now`: another setup
// played, or a measured channel's crossovers, level or mute changed since. What a tune sets
// itself (delay, trim, EQ) may differ: the measurements are read against the tune they were taken
// with. Empty when they are of this tune.
std::string TuneChangedSince(const ParameterModel& measuredWith, const ParameterModel& now,
                             const std::vector<int>& channels);

// Measurements taken with `a` and with `b` are of one tune: the same setup played, holding the
// same values for the amplifier. More positions may join a folder only while this holds.
bool SameMeasuredTune(const ParameterModel& a, const ParameterModel& b);

// "pos1" for the 0-based position 0: the names the window gives its positions.
std::string TunePositionName(int position);
// Letters, digits, '-', '_' and '.', 1..64 of them, not "." or "..": a name that is one file.
bool SafePositionName(std::string_view name);
// chC-NAME.txt for the 0-based channel.
std::filesystem::path TuneFilePath(const std::filesystem::path& folder, int channel,
                                   std::string_view position);

// One measurement as the analysis takes it, from the file's text.
struct StoredPosition {
    std::string Name;  // "pos1"
    TunePosition Position;
    bool EqBypassed = false;
    std::optional<std::time_t> Taken;  // when it was measured, if the file says
};
std::optional<StoredPosition> ReadTunePosition(std::string_view text, std::string* error);

// The text of one measurement: the title names channel, position and, when it was bypassed, the
// EQ; the header says when it was taken.
std::string FormatTuneMeasurement(int channel, std::string_view position,
                                  const MeasureResult& result, const MeasureSettings& settings,
                                  bool eqBypassed, std::time_t taken);
// Writes one measurement (making the folder); nothing and `error` set when it cannot be written.
std::optional<StoredPosition> SaveTuneMeasurement(const std::filesystem::path& folder, int channel,
                                                  std::string_view position,
                                                  const MeasureResult& result,
                                                  const MeasureSettings& settings, bool eqBypassed,
                                                  std::time_t taken, std::string* error);
// Keeps the tune the sweeps ran with (its current setup is the one measured); false when it
// cannot be written.
bool SaveMeasuredWith(const std::filesystem::path& folder, const ParameterModel& model);
// Removes every measurement file of the folder (nothing else); false when one could not be.
bool RemoveTuneMeasurements(const std::filesystem::path& folder);

struct TuneFolder {
    // By 0-based channel, each channel's positions in the natural order of their names ("pos2"
    // before "pos10"); the first is the one its arrival is taken from.
    std::map<int, std::vector<StoredPosition>> Channels;
    std::optional<ParameterModel> MeasuredWith;
    // Files that could not be read, each "NAME: why", and by channel the channels they belong to.
    std::vector<std::string> Problems;
    std::map<int, std::string> ChannelProblems;

    const StoredPosition* Find(int channel, std::string_view position) const;
    // Adds a measurement in its place, instead of one of the same name.
    void Put(int channel, StoredPosition position);
    bool Empty() const { return Channels.empty() && ChannelProblems.empty(); }
    // The earliest and latest time a measurement says it was taken.
    std::optional<std::pair<std::time_t, std::time_t>> TakenSpan() const;
};
// Everything kept in `folder`; empty when there is no folder. Files of other names are ignored.
TuneFolder LoadTuneFolder(const std::filesystem::path& folder);

// The analysis input of `channels` (0-based; empty: every channel the folder holds), or why there
// is none: a channel without measurements, a file that could not be read, positions measured
// with the EQ bypassed and others with it active.
struct TuneFolderInputs {
    std::vector<TuneChannelInput> Channels;
    std::string Problem;
};
TuneFolderInputs TuneInputs(const TuneFolder& folder, std::vector<int> channels);

// The tune a folder's measurements are read against: its measured-with tune when it has one,
// else `now`, the tune that is to be changed.
const ParameterModel& MeasuredWithOr(const TuneFolder& folder, const ParameterModel& now);

// The whole analysis of a folder: the inputs of `channels`, read against the tune they were
// measured with (see MeasuredWithOr; its current setup), analysed with `request`'s target and
// options.
struct TuneFolderAnalysis {
    AutoTuneRequest Request;  // with the channels read
    SetupRecord MeasuredWith;
    AutoTuneResult Result;
    std::string Problem;  // why nothing was analysed; empty when Result holds the analysis
};
TuneFolderAnalysis AnalyseTuneFolder(const TuneFolder& folder, const std::vector<int>& channels,
                                     AutoTuneRequest request, const ParameterModel& now);

// What a measurement this tool wrote was taken through: its channel as the amplifier played it
// (crossovers, delay, trim, and the EQ unless it was bypassed), with the tune of the time when the
// measured-with file lies beside it. A prediction from the measurement takes that out before it
// puts the channel's filters in, so that nothing counts twice.
struct MeasuredThrough {
    int Channel = 0;
    bool EqBypassed = false;
    std::optional<ChannelRecord> Record;  // the channel then; nothing: as it is now
};
// Nothing for a file another tool wrote.
std::optional<MeasuredThrough> ReadMeasuredThrough(const std::filesystem::path& file,
                                                   std::string_view text);
// The channel as the measurement heard it, `now` standing in for a record not kept.
ChannelRecord ChannelAsMeasured(const MeasuredThrough& through, const ChannelRecord& now);

// The time as "2024-05-01T14:32:05Z" and back; nothing for another text.
std::string FormatTakenTime(std::time_t time);
std::optional<std::time_t> ParseTakenTime(std::string_view text);

}  // namespace vantrel
