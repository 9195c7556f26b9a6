/*
 * Turns a measurement's points into a curve, keeping the phase only when every point carries one,
 * and passes the result through CleanCurve.
 */
#include "core/autoeq/MeasurementCurve.h"

namespace vantrel {

Curve CurveFromMeasurement(const Measurement& measurement) {
    Curve curve;
    bool phase = true;
    for (const MeasurementPoint& p : measurement.Points) {
        curve.Hz.push_back(p.Hz);
        curve.Db.push_back(p.Db);
        phase = phase && p.PhaseDeg.has_value();
        curve.PhaseDeg.push_back(p.PhaseDeg.value_or(0.0));
    }
    if (!phase) curve.PhaseDeg.clear();
    return CleanCurve(curve);
}

}  // namespace vantrel
