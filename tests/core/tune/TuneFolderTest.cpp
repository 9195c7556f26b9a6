// The folder of tuning measurements that the window and the command line both write and read:
// what is written reads back as it was, positions come in the natural order of their names, a
// file that cannot be read or positions measured unalike are reported (never a silent skip), and
// files that are not measurements are left alone.

#include "core/tune/TuneFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/autoeq/Curve.h"
#include "core/measure/MeasureFixtures.h"

namespace vantrel {
namespace {

MeasureResult SyntheticResult(double arrivalMs, double tiltDb) {
    MeasureResult r;
    r.Ok = true;
    r.SweepsAveraged = 1;
    r.ArrivalMs = arrivalMs;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.05) {
        r.Response.push_back({hz, tiltDb * std::log2(hz / 1000.0), 10.0});
    }
    return r;
}

constexpr std::time_t kTaken = 1714574400;  // 2024-05-01T14:40:00Z

TEST(TuneFolderTest, MeasurementsReadBackAsWrittenAndBadFilesAreReported) {
    EXPECT_EQ(TuneFolderFor("/a/b/car.dat"), std::filesystem::path("/a/b/car-measurements"));
    test::TempFolder dir("tunefolder");
    const std::filesystem::path folder = dir.Path / "car-measurements";
    const MeasureSettings settings;
    for (int p = 0; p < 3; ++p) {
        std::string error;
        ASSERT_TRUE(SaveTuneMeasurement(folder, 0, TunePositionName(p),
                                        SyntheticResult(1.25 + p, -1.0), settings, true,
                                        kTaken + p * 60, &error))
            << error;
    }
    // Named by a script: "p10" comes after "p9".
    for (const char* name : {"p10", "p9"}) {
        ASSERT_TRUE(SaveTuneMeasurement(folder, 2, name, SyntheticResult(name[1] == '9' ? 3.5 : 4.0, 2.0),
                                        settings, false, kTaken, nullptr));
    }
    ParameterModel model;
    InitSetups(model);
    model.Setups[0].Channels[2].DelayTime = 1.84f;
    ASSERT_TRUE(SaveMeasuredWith(folder, model));
    // What is not ours is left alone; what is ours and broken is reported against its channel.
    std::ofstream(folder / "ch2-pos1.txt") << "not a measurement at all\n";
    std::ofstream(folder / "ch7-pos1.txt") << "20 0\n";
    std::ofstream(folder / "ch1-.txt") << "20 0\n";
    std::ofstream(folder / "notes.txt") << "hello\n";

    const TuneFolder stored = LoadTuneFolder(folder);
    ASSERT_EQ(stored.Problems.size(), 1u);
    EXPECT_NE(stored.Problems[0].find("ch2-pos1.txt"), std::string::npos);
    ASSERT_TRUE(stored.MeasuredWith);
    EXPECT_FLOAT_EQ(stored.MeasuredWith->Setups[0].Channels[2].DelayTime, 1.84f);
    const auto span = stored.TakenSpan();
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, kTaken);
    EXPECT_EQ(span->second, kTaken + 120);

    const StoredPosition* second = stored.Find(0, "pos2");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->EqBypassed);
    ASSERT_TRUE(second->Position.ArrivalMs);
    EXPECT_NEAR(*second->Position.ArrivalMs, 2.25, 1e-9);
    ASSERT_TRUE(second->Position.Response.HasPhase());
    const auto at = CurveDbAt(second->Position.Response, 4000.0);
    ASSERT_TRUE(at);
    EXPECT_NEAR(*at, -2.0, 0.01);

    const TuneFolderInputs inputs = TuneInputs(stored, {0, 2});
    ASSERT_TRUE(inputs.Problem.empty()) << inputs.Problem;
    ASSERT_EQ(inputs.Channels.size(), 2u);
    EXPECT_EQ(inputs.Channels[0].Positions.size(), 3u);
    EXPECT_FALSE(inputs.Channels[0].MeasuredWithEq);
    EXPECT_TRUE(inputs.Channels[1].MeasuredWithEq);
    ASSERT_EQ(inputs.Channels[1].Positions.size(), 2u);
    EXPECT_NEAR(*inputs.Channels[1].Positions[0].ArrivalMs, 3.5, 1e-9) << "p9 first";

    // Every channel the folder holds includes the broken one: nothing is analysed around it.
    EXPECT_NE(TuneInputs(stored, {}).Problem.find("ch2-pos1.txt"), std::string::npos);
    EXPECT_NE(TuneInputs(stored, {0, 3}).Problem.find("no measurement of channel 4"),
              std::string::npos);

    // A new series removes the measurements and leaves what is not one.
    ASSERT_TRUE(RemoveTuneMeasurements(folder));
    EXPECT_TRUE(LoadTuneFolder(folder).Channels.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));

    EXPECT_TRUE(LoadTuneFolder(dir.Path / "none").Empty());
}

TEST(TuneFolderTest, PositionsMeasuredUnalikeAreRefused) {
    test::TempFolder dir("tunefolder-mixed");
    const MeasureSettings settings;
    ASSERT_TRUE(SaveTuneMeasurement(dir.Path, 0, "pos1", SyntheticResult(1.0, 0.0), settings, true,
                                    kTaken, nullptr));
    ASSERT_TRUE(SaveTuneMeasurement(dir.Path, 0, "pos2", SyntheticResult(1.0, 0.0), settings,
                                    false, kTaken, nullptr));
    const TuneFolderInputs inputs = TuneInputs(LoadTuneFolder(dir.Path), {0});
    EXPECT_NE(inputs.Problem.find("measure every position alike"), std::string::npos)
        << inputs.Problem;
}

TEST(TuneFolderTest, TakenTimesReadBackAndOthersAreNotTimes) {
    EXPECT_EQ(FormatTakenTime(kTaken), "2024-05-01T14:40:00Z");
    EXPECT_EQ(ParseTakenTime("2024-05-01T14:40:00Z"), kTaken);
    for (const char* bad : {"2024-05-01 14:40:00Z", "2024-13-01T14:40:00Z", "2024-05-01T14:40:00",
                            "2024-05-01T14:4x:00Z", ""}) {
        EXPECT_FALSE(ParseTakenTime(bad)) << bad;
    }
}

}  // namespace
}  // namespace vantrel
