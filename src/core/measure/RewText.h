#pragma once

// Measurements as Room EQ Wizard's text export: '*' header lines, then "frequency SPL phase" per
// line, numbers with '.' whatever the locale. The header carries what later tools read back,
// above all "* Arrival: X.XXX ms" (the direct sound after the loopback).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/measure/MeasurementRun.h"

namespace vantrel {

// The response with a header describing the measurement; `title` (one line, may be empty)
// comes first.
std::string FormatRewResponse(const MeasureResult& result, const MeasureSettings& settings,
                              std::string_view title);

// THD per frequency as "frequency THD" lines, THD in dB relative to the fundamental (so that
// any reader of response files draws it).
std::string FormatRewDistortion(const MeasureResult& result, std::string_view title);

// Written by an atomic replace; false when it could not be.
bool SaveRewText(const std::filesystem::path& file, std::string_view text);

// The arrival from a "* Arrival: X.XXX ms" header line; nothing when there is none.
std::optional<double> ReadRewArrivalMs(std::string_view text);

}  // namespace vantrel
