#pragma once

// The response of an EQ of peaking filters, evaluated as the amplifier runs them: each point and
// band is the amplifier's own 48 kHz peaking section (PeakingSection), not an analog model.

#include <vector>

#include "core/autoeq/EqCapabilities.h"

namespace vantrel {

struct PeakingFilter {
    double Hz = 1000.0;
    double GainDb = 0.0;  // 0: the filter does nothing
    double Q = 1.0;
};

// Values for every control of an EQ of the given capabilities: PointCount points and one gain per
// band.
struct EqSettings {
    std::vector<PeakingFilter> Points;
    std::vector<double> BandGainsDb;
};

// A flat EQ: points at 1 kHz with 0 dB and Q 1, bands at 0 dB.
EqSettings FlatEqSettings(const EqCapabilities& caps);

// Evaluates peaking filters at fixed frequencies, fast enough for an optimiser: per frequency
// the section's power is a ratio of two quadratics in sin^2(w/2), so one call costs one log per
// frequency.
class PeakingGrid {
public:
    explicit PeakingGrid(const std::vector<double>& hz);

    std::size_t Size() const { return m_s.size(); }
    // The filter's level in dB at every frequency, written to `out` (resized).
    void Db(const PeakingFilter& filter, std::vector<double>& out) const;
    // The whole EQ's level in dB at every frequency.
    std::vector<double> EqDb(const EqSettings& eq, const EqCapabilities& caps) const;

private:
    std::vector<double> m_s;  // sin^2(w/2) per frequency
};

}  // namespace vantrel
