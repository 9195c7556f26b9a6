#pragma once

// What the automatic tuning predicts from the measured phase: how far a new EQ moves the arrival
// that a measurement finds (a peaking section delays or advances the impulse's peak a little).

#include <cstddef>
#include <vector>

#include "core/autoeq/AutoTune.h"

namespace vantrel {

// Where a measurement will find the direct sound's arrival at the first position once the channel
// plays `now` instead of `was`: a new EQ moves the impulse's peak a little, and a delay of a
// fraction of a sample moves it against the samples the peak is picked on, which can pick the
// neighbouring half-wave of a tweeter's ringing. The sweep ran with `was`'s EQ unless the input
// says it was bypassed.
class ArrivalPredictor {
public:
    static constexpr std::size_t kFine = 8;           // steps per sample at 48 kHz
    static constexpr std::size_t kSide = kFine * 48;  // steps either side: 1 ms
    static constexpr std::size_t kCount = 2 * kSide + 1;

    ArrivalPredictor(const TuneChannelInput& input, const ChannelRecord& was,
                     const ChannelRecord& now);

    // How much later (ms) than the measured arrival plus `delayChangeMs` the measurement will
    // find it; 0 when the first position has no phase or no arrival, or its phase does not agree
    // with the arrival.
    double ShiftMs(double delayChangeMs) const;

private:
    static double Peak(const std::vector<double>& h, std::size_t phase);

    std::vector<double> m_before;  // the impulse around the arrival, empty when unknown
    std::vector<double> m_after;
    std::size_t m_phase = 0;  // the samples' place among the steps
    double m_from = 0.0;      // the arrival found on them, in steps
};

}  // namespace vantrel
