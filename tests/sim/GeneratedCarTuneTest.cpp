// Auto tune on cars nobody designed: generated cars measured at two positions, tuned, the tune
// applied and the first position measured again, without a sound server (sim/CarTrial). Every car
// comes out within its goals, or the tune said beforehand which goal it cannot meet and why; a
// channel aligned by its arrival lands where its delay puts it. A failing car prints its seed and
// its car file, which `scripts/run.sh --car FILE` plays.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "sim/CarGenerator.h"
#include "sim/CarTrial.h"

namespace vantrel::sim {
namespace {

constexpr std::uint32_t kCarsPerTest = 6;

std::string Described(const CarTrial& trial) {
    std::string text;
    for (const std::string& line : ShortfallLines(trial.Tune)) text += line + "\n";
    for (const VerifiedChannel& v : trial.Verified) {
        text += "channel " + std::to_string(v.Channel + 1) + ": " + VerifyVerdict(v) + ", rms " +
                std::to_string(v.Figures.RmsDb) + " dB, level " + std::to_string(v.LevelOffDb) +
                " dB, arrival " + std::to_string(v.ArrivalOffMs.value_or(-99.0)) + " ms, moved " +
                std::to_string(v.ArrivalMovedMs.value_or(-99.0)) + " ms, phase " +
                std::to_string(v.PhaseOffDeg.value_or(-999.0)) + " deg\n";
    }
    return text;
}

class GeneratedCarTuneTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(GeneratedCarTuneTest, EveryGoalIsMetOrSaidToBeMissed) {
    for (std::uint32_t seed = GetParam(); seed < GetParam() + kCarsPerTest; ++seed) {
        const GeneratedCar car = GenerateCar(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", its car file:\n" + car.Text);
        const CarTrial trial = RunCarTrial(car, {});
        ASSERT_TRUE(trial.Error.empty()) << trial.Error;
        ASSERT_EQ(trial.Verified.size(), static_cast<std::size_t>(car.Outputs));
        const std::string described = Described(trial);
        bool all = true;
        for (const VerifiedChannel& v : trial.Verified) {
            all = all && v.Ok();
            EXPECT_FALSE(v.MissedUnannounced()) << described;
            if (v.PhaseAtHz == 0.0 && v.ArrivalMovedMs) {
                EXPECT_LE(std::abs(*v.ArrivalMovedMs), kVerifyArrivalGoalMs) << described;
            }
        }
        // A tune called good is one the measurement confirms.
        if (trial.Tune.Good()) {
            EXPECT_TRUE(all) << described;
        }
    }
}

// Four batches, so that ctest runs them side by side.
INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedCarTuneTest,
                         ::testing::Values(1u, 1u + kCarsPerTest, 1u + 2 * kCarsPerTest,
                                           1u + 3 * kCarsPerTest));

}  // namespace
}  // namespace vantrel::sim
