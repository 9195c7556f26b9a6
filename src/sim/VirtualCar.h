#pragma once

// The acoustic world of the virtual amplifier: a car file (INI) that says, per amplifier output,
// which speaker it drives, how far that speaker is from the microphone, how loud it is there, how
// it colours the sound (filters in Equalizer APO's syntax) and which reflections follow it.

#include <array>
#include <complex>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/response/ExactResponse.h"

namespace vantrel::sim {

inline constexpr double kCarSampleRate = 48000.0;
inline constexpr double kCmPerMs = 34.0;  // as the delay grid counts
inline constexpr int kCarOutputs = 4;     // the outputs the memory image runs

struct CarReflection {
    double DelayMs = 0.0;  // after the direct sound
    double GainDb = 0.0;   // against the direct sound
};

struct CarSpeaker {
    bool Present = false;
    std::string Name;
    double DistanceCm = 0.0;
    double GainDb = 0.0;
    std::vector<Biquad> Filters;  // RBJ cookbook sections at 48 kHz
    std::vector<CarReflection> Reflections;

    double DelayMs() const { return DistanceCm / kCmPerMs; }
};

struct VirtualCar {
    std::string Name;
    double NoiseDb = -120.0;  // white noise at the microphone, dBFS RMS
    double LatencyMs = 0.0;   // the amplifier's own processing delay
    std::array<CarSpeaker, kCarOutputs> Outputs{};
};

struct CarRead {
    std::optional<VirtualCar> Car;
    std::string Error;  // with the line at fault
};

CarRead ParseCar(std::string_view text);
CarRead LoadCar(const std::filesystem::path& file);

// One Equalizer APO filter line without its "FilterN=" ("ON PK Fc 3200 Hz Gain 5 dB Q 3") as
// biquads; an OFF filter gives none. Nothing, with the reason, when it cannot be read.
std::optional<std::vector<Biquad>> ParseApoFilter(std::string_view text, std::string& error);

// The speaker's own response at the microphone for a full-scale output: gain, filters, the
// distance as delay and the reflections (not the amplifier's latency).
std::complex<double> SpeakerResponseAt(const CarSpeaker& speaker, double hz);

}  // namespace vantrel::sim
