#pragma once

// What the live analysis hands the response curves to draw over the channels: its newest curve
// and what goes with it. Plain data, shared between the curves that show it.

#include <QString>
#include <memory>
#include <vector>

#include "core/live/LiveAnalyser.h"

namespace vantrel {

struct LiveOverlay {
    std::shared_ptr<const LiveCurve> Curve;
    // Added to the curve's levels (and the bands'), so that it sits where the channels do.
    double OffsetDb = 0.0;
    // The microphone's bands instead of the transfer function (no loopback).
    bool Bands = false;
    // Where the coherence is below this, the curve is drawn faded.
    double CoherenceThreshold = 0.8;
    // At Curve->Hz, shifted already; empty: not drawn.
    std::vector<double> TargetDb;
    std::vector<double> PredictionDb;
    QString Name;        // the curve's legend entry ("Live CH 2, fast, 1/6 octave")
    QString Prediction;  // the prediction's legend entry
    QString Figures;     // one more legend line (the residual figures); empty: none
};

}  // namespace vantrel
