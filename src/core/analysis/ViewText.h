#pragma once

// A view's numbers as Room EQ Wizard's text exports lay them out: a frequency view as
// "frequency value" lines after '*' comments, the impulse and the step as its impulse export
// (a header of values with their meaning after "//", then one sample per line).

#include <optional>
#include <string>

#include "core/analysis/MeasurementViews.h"

namespace vantrel {

// The text of the view as shown with `options`; nothing for the waterfall and the spectrogram,
// which that format has no text for, and for a view the measurement cannot give (no phase).
std::optional<std::string> ViewText(const ViewMeasurement& m, ViewKind kind,
                                    const ViewOptions& options);

}  // namespace vantrel
