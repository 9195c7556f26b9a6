#pragma once

// What an EQ can do, as data the fitter reads: how many parametric points and graphic bands,
// their grids and limits. The fitter knows no device; AmpEq.h builds this for the amplifier.

#include <vector>

namespace vantrel {

// A value onto its grid and limits.
using EqQuantizer = float (*)(double);

struct EqCapabilities {
    // Parametric points: free centre, gain and Q.
    int PointCount = 0;
    double PointMinHz = 0.0;
    double PointMaxHz = 0.0;
    double PointFreqStepDecades = 0.0;
    double PointMinGainDb = 0.0;
    EqQuantizer QuantizePointHz = nullptr;
    // Graphic bands: fixed centres and Q, gain only.
    std::vector<double> BandHz;
    double BandQ = 0.0;
    double BandMinGainDb = 0.0;
    // Shared by both.
    double MaxGainDb = 0.0;
    double GainStepDb = 0.0;
    EqQuantizer QuantizeGain = nullptr;  // onto the grid; the limits above still apply
    double MinQ = 0.0;
    double MaxQ = 0.0;
    double QStep = 0.0;
    EqQuantizer QuantizeQ = nullptr;
};

}  // namespace vantrel
