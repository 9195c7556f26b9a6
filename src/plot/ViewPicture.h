#pragma once

// A measurement view as a PNG file, drawn without a window (on Qt's offscreen platform when no
// application runs yet), for scripts that attach pictures to a report.

#include <filesystem>
#include <string>
#include <vector>

#include "core/analysis/MeasurementViews.h"

namespace vantrel {

struct ViewPicture {
    std::vector<ViewMeasurement> Measurements;  // overlaid
    ViewKind Kind = ViewKind::Magnitude;
    ViewOptions Options;
    std::vector<JudgedDip> Dips;
    int Width = 1200;
    int Height = 700;
};

// Draws and writes the picture; the reason when it could not, empty on success.
std::string SaveViewPicture(const ViewPicture& picture, const std::filesystem::path& png);

}  // namespace vantrel
