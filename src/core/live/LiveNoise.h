#pragma once

// The noise a live analysis plays. Its own spectrum drops out of the transfer function (the
// microphone is divided by the loopback), so it only has to reach every frequency: pink, so that
// each octave gets the same power as a speaker's band does; periodic, so that an analysis frame
// of one period holds whole periods and needs no window; or random (pink or white) for a system
// that should not hear the same sound over and over.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/measure/AudioIo.h"

namespace vantrel {

enum class NoiseKind : std::uint8_t { PeriodicPink, Pink, White };

// "periodic pink", "pink", "white".
const char* NoiseKindName(NoiseKind kind);

// The analysis frame: 2^14 samples, a third of a second at 48 kHz, 2.9 Hz between bins.
inline constexpr std::size_t kLiveFrame = std::size_t{1} << 14;

struct NoiseSettings {
    NoiseKind Kind = NoiseKind::PeriodicPink;
    double LevelDbfs = -20.0;  // RMS, -60..-6
    int SampleRate = 48000;
    std::size_t Period = kLiveFrame;  // PeriodicPink: samples in one period, 1024..2^20
    // Below this the noise rolls off at 24 dB per octave, so that a speaker gets nothing of the
    // subsonic range (with the sweep's start, 10 Hz).
    double LowHz = 10.0;
    std::uint32_t Seed = 1;
};

// Empty when the settings can be played, else what is wrong.
std::string CheckNoiseSettings(const NoiseSettings& settings);

class NoiseSource {
public:
    // Settings that CheckNoiseSettings refuses give silence.
    explicit NoiseSource(const NoiseSettings& settings);

    const NoiseSettings& Settings() const { return m_settings; }
    // The next samples, on from where the last call stopped.
    void Generate(std::span<float> out);
    // Whole frames of `channels` interleaved samples: the noise on the amplifier's output and on
    // the loopback's, silence on the others (as the sweep is played).
    void FillFrames(std::span<float> interleaved, int channels, const ChannelMap& map);
    // One period of the periodic noise (empty for the random kinds).
    const std::vector<float>& Period() const { return m_period; }

private:
    // The random kinds' filters: pink (when pink) and the subsonic roll-off.
    double Filter(double x);

    NoiseSettings m_settings;
    bool m_silent = false;
    std::vector<float> m_period;
    std::size_t m_position = 0;
    std::mt19937 m_random;
    std::normal_distribution<double> m_gauss{0.0, 1.0};
    double m_gain = 0.0;
    // The pink filter's sections and states, and the subsonic roll-off's.
    std::vector<double> m_pinkPoles;
    std::vector<double> m_pinkZeros;
    std::vector<double> m_pink;
    double m_pinkLast = 0.0;
    std::array<std::array<double, 2>, 2> m_highPass{};
    std::array<std::array<double, 5>, 2> m_highPassCoefficients{};
    std::vector<float> m_scratch;
};

}  // namespace vantrel
