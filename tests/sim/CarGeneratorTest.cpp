// The generated cars: the same seed gives the same car, and every car lies within what real cars
// span (outputs, distances, level spread, one notch, reflections up to -4 dB, nothing clipping).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "sim/CarGenerator.h"

namespace vantrel::sim {
namespace {

TEST(CarGeneratorTest, TheSameSeedGivesTheSameCarAndTheFileReadsBackAsIt) {
    const GeneratedCar a = GenerateCar(7);
    const GeneratedCar b = GenerateCar(7);
    // Generation depends only on the seed: seed 7 twice gives the same text, and seed 8 gives a
    // different one.
    EXPECT_EQ(a.Text, b.Text);
    EXPECT_NE(a.Text, GenerateCar(8).Text);
    const CarRead read = ParseCar(a.Text);
    ASSERT_TRUE(read.Car) << read.Error;
    // Outputs from a.Outputs up to kCarOutputs must be marked absent. Each output's filter count
    // must survive a write and read back through ParseCar.
    for (int k = 0; k < kCarOutputs; ++k) {
        const CarSpeaker& speaker = a.Car.Outputs[static_cast<std::size_t>(k)];
        EXPECT_EQ(speaker.Present, k < a.Outputs);
        EXPECT_EQ(speaker.Filters.size(),
                  read.Car->Outputs[static_cast<std::size_t>(k)].Filters.size());
    }
    // Another position moves the speakers a little, and position 0 is the car itself.
    EXPECT_EQ(CarAtPosition(a, 0).Outputs[0].DistanceCm, a.Car.Outputs[0].DistanceCm);
    // Position 1 moves the first speaker by at most 8 cm, but by something other than zero.
    EXPECT_NEAR(CarAtPosition(a, 1).Outputs[0].DistanceCm, a.Car.Outputs[0].DistanceCm, 8.0);
    EXPECT_NE(CarAtPosition(a, 1).Outputs[0].DistanceCm, a.Car.Outputs[0].DistanceCm);
}

TEST(CarGeneratorTest, CarsSpanWhatRealCarsDo) {
    std::set<int> outputCounts;
    std::set<SpeakerKind> kinds;
    int withCrossovers = 0;
    double strongestReflection = -100.0;
    double widestSpread = 0.0;
    constexpr int kCars = 200;
    // 200 fixed seeds, so the span checks at the end are repeatable.
    for (std::uint32_t seed = 1; seed <= kCars; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const GeneratedCar car = GenerateCar(seed);
        ASSERT_GE(car.Outputs, 2);
        ASSERT_LE(car.Outputs, kCarOutputs);
        outputCounts.insert(car.Outputs);
        withCrossovers += car.CrossoversOn ? 1 : 0;
        int subwoofers = 0;
        int notches = 0;
        double low = 100.0, high = -100.0;
        for (int k = 0; k < car.Outputs; ++k) {
            const GeneratedOutput& out = car.Output[static_cast<std::size_t>(k)];
            const CarSpeaker& speaker = car.Car.Outputs[static_cast<std::size_t>(k)];
            kinds.insert(out.Kind);
            subwoofers += out.Kind == SpeakerKind::Subwoofer ? 1 : 0;
            // With crossovers off, no output may filter. With them on, a tweeter must have its
            // high pass and a subwoofer its low pass. Other kinds are not checked.
            if (!car.CrossoversOn) {
                EXPECT_FALSE(out.HighPassOn || out.LowPassOn);
            } else if (out.Kind == SpeakerKind::Tweeter) {
                EXPECT_TRUE(out.HighPassOn);
            } else if (out.Kind == SpeakerKind::Subwoofer) {
                EXPECT_TRUE(out.LowPassOn);
            }
            EXPECT_GE(speaker.DistanceCm, 60.0);
            EXPECT_LE(speaker.DistanceCm, 250.0);
            EXPECT_FALSE(speaker.Reflections.empty());
            for (const CarReflection& r : speaker.Reflections) {
                EXPECT_LE(r.GainDb, -4.0);
                strongestReflection = std::max(strongestReflection, r.GainDb);
            }
            low = std::min(low, speaker.GainDb);
            high = std::max(high, speaker.GainDb);
            // Loud enough to measure, never so loud that the -12 dBFS sweep clips.
            double peak = 0.0;
            // The magnitude is sampled in 2% steps from 20 Hz to 20 kHz. With the sweep at -12
            // dBFS, a peak below +9 dB keeps it under -3 dBFS.
            for (double hz = 20.0; hz < 20000.0; hz *= 1.02) {
                peak = std::max(peak, std::abs(SpeakerResponseAt(speaker, hz)));
            }
            EXPECT_LT(20.0 * std::log10(peak), 9.0);
            EXPECT_GT(20.0 * std::log10(peak), -40.0);
        }
        // The notch is the one peaking filter that cuts 12 dB or more.
        for (std::size_t at = car.Text.find("PK"); at != std::string::npos;
             at = car.Text.find("PK", at + 1)) {
            // Finds the next "Gain " after each "PK" and reads the number that starts after those
            // 5 characters.
            const std::size_t gain = car.Text.find("Gain ", at);
            notches += std::stod(car.Text.substr(gain + 5)) <= -12.0 ? 1 : 0;
        }
        EXPECT_LE(subwoofers, 1);
        EXPECT_GE(car.Car.NoiseDb, -75.0);
        EXPECT_LE(car.Car.NoiseDb, -62.0);
        widestSpread = std::max(widestSpread, high - low);
        EXPECT_EQ(notches, 1);
    }
    // Across the 200 seeds, every output count from 2 to 4 appears, five speaker kinds appear, and
    // crossovers are on in between 50 and 150 cars. The strongest reflection lies in (-4.5, -4] dB
    // and the widest level spread in (15, 20] dB.
    EXPECT_EQ(outputCounts, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(kinds.size(), 5u);
    EXPECT_GT(withCrossovers, kCars / 4);
    EXPECT_LT(withCrossovers, 3 * kCars / 4);
    EXPECT_GT(strongestReflection, -4.5);
    EXPECT_GT(widestSpread, 15.0);
    EXPECT_LE(widestSpread, 20.0);
}

}  // namespace
}  // namespace vantrel::sim
