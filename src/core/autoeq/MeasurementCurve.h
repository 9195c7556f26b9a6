#pragma once

#include "core/autoeq/Curve.h"
#include "core/response/Measurement.h"

namespace vantrel {

// A measurement read from a file as a curve: its points that a log-frequency axis can hold
// (rows at 0 Hz are left out), with the phase when every kept row has one.
Curve CurveFromMeasurement(const Measurement& measurement);

}  // namespace vantrel
