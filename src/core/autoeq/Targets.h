#pragma once

// The curves a fit aims at. Their level is free: the figures align a target to the response
// (mean difference over the match range) before comparing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/autoeq/Curve.h"

namespace vantrel {

enum class TargetKind {
    Flat,
    Car,    // a bass shelf and a treble slope
    Trend,  // the straight line through the smoothed response: keeps the speaker's balance
    File,
};

// The car curve's corners: the bass shelf is half its height here, the treble slope starts here.
inline constexpr double kCarBassHz = 100.0;
inline constexpr double kCarTrebleHz = 1000.0;
// The car curve's bass shelf (dB) and treble slope (dB per decade) lie within +- this.
inline constexpr double kMaxCarShapeDb = 24.0;

struct TargetSpec {
    TargetKind Kind = TargetKind::Car;
    double BassDb = 6.0;            // Car: shelf height below about kCarBassHz
    double TiltDbPerDecade = -3.0;  // Car: slope above kCarTrebleHz
    Curve File;                     // File: the target as read, held flat beyond its ends
};

// The target's levels at `hz`. Trend needs the smoothed response at the same frequencies (it is
// the least-squares line of responseDb over log frequency); the others ignore it.
std::vector<double> TargetDb(const TargetSpec& target, const std::vector<double>& hz,
                             const std::vector<double>& responseDb);

struct TargetFileResult {
    std::optional<Curve> Target;
    std::string Error;  // "line 3: ..." or what is wrong with the file; empty on success
};

// A target as text: frequency and dB per line (a third column is allowed and ignored), lines
// starting with '*' or '#' are comments; separators as in measurement files.
TargetFileResult ParseTargetFile(std::string_view text);
TargetFileResult LoadTargetFile(const std::filesystem::path& path);

}  // namespace vantrel
