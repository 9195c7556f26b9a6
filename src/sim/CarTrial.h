#pragma once

// A whole tune of a virtual car without a sound server, as a script runs one: measure each output
// at a few microphone positions, auto tune, apply, measure the first position again and verify.
// Each sweep goes through the amplifier's DSP from the setup's words and through the car as
// vantrel-sim plays it, the loopback straight back; the analysis, and the rounding of the files
// `measure` writes, are the ones every measurement gets. Fast enough for many cars in a test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/autoeq/AutoTune.h"
#include "core/autoeq/TuneVerify.h"
#include "core/measure/MeasurementRun.h"
#include "core/model/ParameterModel.h"
#include "sim/CarGenerator.h"
#include "sim/VirtualCar.h"

namespace vantrel::sim {

// Output `channel` of `model`'s current setup played alone (the others muted, as `measure` does),
// swept once into `car`'s microphone. Nothing, with the reason, when the measurement fails.
std::optional<TunePosition> MeasureCarOutput(const VirtualCar& car, const ParameterModel& model,
                                             int channel, const MeasureSettings& settings,
                                             std::uint32_t noiseSeed, std::string* error);

struct CarTrialOptions {
    // Short, as a quick test would sweep; the arrivals of quiet channels read to about a third
    // of a sample.
    std::size_t SweepLength = std::size_t{1} << 16;
    int Positions = 2;
    AutoTuneRequest Request;  // its Channels are filled in with every output of the car
};

struct CarTrial {
    std::string Error;  // a measurement or the tune failed outright
    AutoTuneResult Tune;
    std::vector<VerifiedChannel> Verified;
};

CarTrial RunCarTrial(const GeneratedCar& car, const CarTrialOptions& options);

}  // namespace vantrel::sim
