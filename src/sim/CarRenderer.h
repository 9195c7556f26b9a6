#pragma once

// The virtual car's sound at the microphone: each amplifier output through its speaker's filters
// and gain, delayed by the amplifier's latency, the output's own delay and the distance (and each
// reflection later still), summed, with the car's noise. Delays are fractional: a windowed-sinc
// kernel, flat far beyond 10 kHz, so that arrival times land between samples as in a real car.

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "sim/AmpDsp.h"
#include "sim/VirtualCar.h"

namespace vantrel::sim {

class CarRenderer {
public:
    explicit CarRenderer(VirtualCar car, std::uint32_t noiseSeed = 1);

    // The microphone for one block of line input, through `dsp` (already updated with the setup).
    void Process(AmpDsp& dsp, std::span<const double> in, std::span<double> mic);

    const VirtualCar& Car() const { return m_car; }

    // The taps before the kernel's centre: every path is at least this late (about 0.65 ms).
    static constexpr int kKernelHalf = 32;

private:
    struct Path {
        double delaySamples = -1.0;  // the kernel below is for this delay
        double gain = 0.0;
        std::size_t whole = 0;  // history samples back to the kernel's first tap
        std::array<double, 2 * kKernelHalf> kernel{};
    };
    void SetPath(Path& path, double delaySamples, double gain);

    VirtualCar m_car;
    std::array<std::vector<Biquad>, kCarOutputs> m_filters;
    std::array<std::vector<std::array<double, 4>>, kCarOutputs> m_filterState;
    std::array<std::vector<Path>, kCarOutputs> m_paths;
    // Per output: what it played, oldest first, the newest kHistory samples at least; and how
    // long it has been silent (a history of zeros renders as zeros, so it is skipped).
    std::array<std::vector<double>, kCarOutputs> m_history;
    std::array<std::size_t, kCarOutputs> m_silentFor{};
    std::array<std::vector<double>, kImageChannelCount> m_outputs;
    std::mt19937 m_noise;
    std::normal_distribution<double> m_gauss{0.0, 1.0};
};

}  // namespace vantrel::sim
