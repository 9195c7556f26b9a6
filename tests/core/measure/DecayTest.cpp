// The decay read from an impulse: a reverberant tail in noise sinks where the figures say, where
// the impulse wraps round too, and bad impulses or arrivals give nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/measure/Decay.h"

namespace vantrel {
namespace {

constexpr int kRate = 48000;

// A second of impulse: at `arrival` a tail of random samples falling 60 dB in `rt60Ms`, over white
// noise of `noise` RMS (uniform samples).
std::vector<double> Room(std::size_t arrival, double rt60Ms, double noise) {
    std::vector<double> impulse(kRate, 0.0);
    std::uint32_t seed = 777;
    auto uniform = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (double(seed >> 8) / double(1u << 24) - 0.5) * std::sqrt(12.0);
    };
    for (std::size_t n = 0; n < impulse.size(); ++n) impulse[n] = noise * uniform();
    const double perSample = -3.0 / (rt60Ms * kRate / 1000.0);
    for (std::size_t n = 0; n < impulse.size(); ++n) {
        impulse[(arrival + n) % impulse.size()] +=
            std::pow(10.0, perSample * double(n)) * uniform();
    }
    return impulse;
}

TEST(DecayTest, ATailSinksIntoItsNoiseWhereTheFiguresSay) {
    struct Case {
        double rt60Ms;
        double noise;
        std::size_t arrival;
        double expectMs;  // -60 dB, or 10 dB above the noise when that comes first
    };
    const Case cases[] = {
        {80.0, 1e-5, 4000, 80.0},
        {200.0, 1e-5, 4000, 200.0},
        {200.0, 1e-2, 4000, 100.0},          // noise at -40 dB: the tail is gone at -30 dB
        {120.0, 1e-5, kRate - 1000, 120.0},  // wraps round to the start
    };
    for (const Case& c : cases) {
        const std::vector<double> impulse = Room(c.arrival, c.rt60Ms, c.noise);
        const std::optional<double> decay = DecayMs(impulse, double(c.arrival), kRate, 500.0);
        ASSERT_TRUE(decay.has_value()) << c.rt60Ms;
        EXPECT_NEAR(*decay, c.expectMs, 0.1 * c.expectMs) << c.rt60Ms << " ms, noise " << c.noise;
    }
}

TEST(DecayTest, BadImpulsesAndArrivalsGiveNothing) {
    const std::vector<double> room = Room(100, 50.0, 1e-4);
    const std::vector<double> silent(kRate, 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(DecayMs({}, 0.0, kRate, 500.0));
    EXPECT_FALSE(DecayMs(silent, 100.0, kRate, 500.0));
    for (const double arrival : {nan, -1.0, double(kRate), 1e300}) {
        EXPECT_FALSE(DecayMs(room, arrival, kRate, 500.0)) << arrival;
    }
    for (const double span : {0.0, -5.0, nan, 4.0}) {
        EXPECT_FALSE(DecayMs(room, 100.0, kRate, span)) << span;
    }
    EXPECT_FALSE(DecayMs(room, 100.0, 0, 500.0));
}

}  // namespace
}  // namespace vantrel
