#pragma once

// Cars nobody designed, for the tests and benchmarks of tuning: a seeded generator of virtual cars
// as varied and as hard as real ones. Two to four outputs (what the amplifier's memory runs) at
// 60..250 cm, their levels spread over +-10 dB; tweeters, midranges, woofers, full-range speakers
// and a subwoofer, each with its own natural roll-offs and mounting resonances; cabin gain below
// 100 Hz; reflections up to -4 dB; one cancellation notch; noise. Half the cars start with the
// installer's crossovers set, half with every crossover still off, as a tune starts. The same
// seed gives the same car; the car file text lets a failing car be played again (`--car`).

#include <array>
#include <cstdint>
#include <string>

#include "core/model/ParameterModel.h"
#include "sim/VirtualCar.h"

namespace vantrel::sim {

enum class SpeakerKind { Tweeter, Midrange, Woofer, Full, Subwoofer };

const char* SpeakerKindName(SpeakerKind kind);

struct GeneratedOutput {
    SpeakerKind Kind = SpeakerKind::Full;
    std::uint8_t Mark = 0;  // into ChannelMarkList
    // The installer's crossovers when the car starts with them set.
    bool HighPassOn = false;
    float HighPassHz = 0.0f;
    std::uint8_t HighPassSlope = 24;
    bool LowPassOn = false;
    float LowPassHz = 0.0f;
    std::uint8_t LowPassSlope = 24;
};

struct GeneratedCar {
    std::uint32_t Seed = 0;
    int Outputs = 0;  // outputs 1..Outputs are used
    bool CrossoversOn = false;
    std::array<GeneratedOutput, kCarOutputs> Output{};
    std::string Text;  // the car file, at the first microphone position
    VirtualCar Car;    // Text, read
};

GeneratedCar GenerateCar(std::uint32_t seed);

// The car with the microphone at another place around the listener's head (position 1, 2, ...):
// each distance and reflection moves a little, the speakers stay as they are. Position 0 is the
// car as generated.
VirtualCar CarAtPosition(const GeneratedCar& car, int position);

// A setup as the car's tune starts: its marks and, when the car has them, its crossovers; every
// delay off, trims 0, EQs flat, the outputs beyond the car's muted.
void StartingTune(const GeneratedCar& car, ParameterModel& model, int setup);

}  // namespace vantrel::sim
