#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/autoeq/Curve.h"
#include "core/autoeq/Figures.h"
#include "core/autoeq/Smoothing.h"
#include "core/autoeq/Targets.h"
#include "support/TempFolder.h"

namespace vantrel {
namespace {

Curve Flat(const std::vector<double>& hz, double db) {
    Curve c;
    c.Hz = hz;
    c.Db.assign(hz.size(), db);
    return c;
}

std::vector<double> LinearGrid(double lo, double hi, double step) {
    std::vector<double> hz;
    for (double f = lo; f <= hi; f += step) hz.push_back(f);
    return hz;
}

TEST(CurveMath, LogGridStartsAndEndsOnTheRange) {
    const std::vector<double> grid = LogFrequencyGrid(100.0, 200.0, 48.0);
    ASSERT_EQ(grid.size(), 49u);
    EXPECT_DOUBLE_EQ(grid.front(), 100.0);
    EXPECT_DOUBLE_EQ(grid.back(), 200.0);
    EXPECT_NEAR(grid[1] / grid[0], std::exp2(1.0 / 48.0), 1e-12);
    // A range off the step ends on its upper end as one more point.
    const std::vector<double> odd = LogFrequencyGrid(100.0, 210.0, 48.0);
    EXPECT_DOUBLE_EQ(odd.back(), 210.0);
    EXPECT_LT(odd[odd.size() - 2], 210.0);
    EXPECT_TRUE(LogFrequencyGrid(200.0, 100.0, 48.0).empty());
    EXPECT_TRUE(LogFrequencyGrid(0.0, 100.0, 48.0).empty());
}

TEST(CurveMath, CleanCurveKeepsWhatALogAxisHolds) {
    Curve c;
    c.Hz = {0.0, 20.0, 30.0, 30.0, 25.0, 40.0, NAN};
    c.Db = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    c.PhaseDeg = {0.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0};
    const Curve clean = CleanCurve(c);
    EXPECT_EQ(clean.Hz, (std::vector<double>{20.0, 30.0, 40.0}));
    EXPECT_EQ(clean.Db, (std::vector<double>{2.0, 3.0, 6.0}));
    EXPECT_EQ(clean.PhaseDeg, (std::vector<double>{10.0, 20.0, 50.0}));
    EXPECT_TRUE(IsUsableCurve(clean));
    EXPECT_FALSE(IsUsableCurve(c));
}

// Smoothing averages power, not dB: alternating 0 and -20 dB points average to the mean of 1 and
// 0.01, not to -10 dB; on a linear grid (a raw DFT) as on a log grid.
TEST(Smoothing, AveragesPowerOnAnyGrid) {
    for (const bool linear : {true, false}) {
        SCOPED_TRACE(linear ? "linear grid" : "log grid");
        Curve c =
            Flat(linear ? LinearGrid(100.0, 4000.0, 1.0) : LogFrequencyGrid(100, 4000, 384), 0.0);
        for (std::size_t i = 1; i < c.Size(); i += 2) c.Db[i] = -20.0;
        const Curve smooth = SmoothCurveAt(c, 6.0, {500.0, 1000.0, 2000.0});
        for (const double db : smooth.Db) EXPECT_NEAR(db, 10.0 * std::log10(0.505), 0.1);
    }
    // The two grids of one smooth response agree.
    auto response = [](double f) { return 3.0 * std::sin(std::log(f) * 4.0); };
    Curve linear = Flat(LinearGrid(20.0, 20000.0, 2.0), 0.0);
    Curve log = Flat(LogFrequencyGrid(20.0, 20000.0, 96.0), 0.0);
    for (Curve* c : {&linear, &log}) {
        for (std::size_t i = 0; i < c->Size(); ++i) c->Db[i] = response(c->Hz[i]);
    }
    const std::vector<double> at = LogFrequencyGrid(200.0, 10000.0, 3.0);
    const Curve a = SmoothCurveAt(linear, 6.0, at);
    const Curve b = SmoothCurveAt(log, 6.0, at);
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(a.Db[i], b.Db[i], 0.05) << at[i];
}

// One point standing 20 dB out of a flat line adds the area of its triangle of power over the
// window: 99 x (the grid step in ln f) / (ln 2 / N). Wider smoothing spreads it thinner.
TEST(Smoothing, WindowIsTheFractionOfAnOctave) {
    const double pointsPerOctave = 192.0;
    Curve c = Flat(LogFrequencyGrid(100.0, 10000.0, pointsPerOctave), 0.0);
    std::size_t spike = 0;
    while (c.Hz[spike] < 1000.0) ++spike;
    c.Db[spike] = 20.0;
    const double step = std::log(2.0) / pointsPerOctave;
    for (const double fraction : {3.0, 6.0, 12.0}) {
        const Curve smooth = SmoothCurveAt(c, fraction, {c.Hz[spike]});
        const double expected = 1.0 + 99.0 * step / (std::log(2.0) / fraction);
        EXPECT_NEAR(smooth.Db[0], 10.0 * std::log10(expected), 1e-9) << "1/" << fraction;
    }
    // Smoothing a whole curve keeps its frequencies and drops its phase.
    c.PhaseDeg.assign(c.Size(), 45.0);
    const Curve whole = SmoothCurve(c, 6.0);
    EXPECT_EQ(whole.Hz, c.Hz);
    EXPECT_FALSE(whole.HasPhase());
    EXPECT_NEAR(whole.Db.front(), 0.0, 1e-12);
}

TEST(Smoothing, PowerAverageOfPositions) {
    const Curve loud = Flat(LogFrequencyGrid(50.0, 5000.0, 24.0), 0.0);
    Curve quiet = Flat(LogFrequencyGrid(20.0, 20000.0, 10.0), -10.0);
    quiet.PhaseDeg.assign(quiet.Size(), 30.0);

    const Curve mean = PowerAverage({loud, quiet});
    EXPECT_EQ(mean.Hz, loud.Hz);  // the first position's frequencies within the common range
    EXPECT_FALSE(mean.HasPhase());
    for (const double db : mean.Db) EXPECT_NEAR(db, 10.0 * std::log10(0.55), 1e-9);

    const Curve partial = PowerAverage({quiet, loud});
    EXPECT_GE(partial.LowHz(), 50.0);
    EXPECT_LE(partial.HighHz(), 5000.0);

    const Curve one = PowerAverage({quiet});
    EXPECT_EQ(one.PhaseDeg, quiet.PhaseDeg);
    EXPECT_TRUE(PowerAverage({Flat({10.0, 20.0}, 0.0), Flat({30.0, 40.0}, 0.0)}).Empty());
    EXPECT_TRUE(PowerAverage({}).Empty());
}

TEST(Targets, ShapesOfTheBuiltInTargets) {
    const std::vector<double> hz = {20.0, 100.0, 1000.0, 10000.0};
    const std::vector<double> none(hz.size(), 0.0);
    TargetSpec car;
    car.Kind = TargetKind::Car;
    car.BassDb = 6.0;
    car.TiltDbPerDecade = -3.0;
    const std::vector<double> c = TargetDb(car, hz, none);
    EXPECT_NEAR(c[0], 6.0 / 1.04, 1e-9);  // nearly the whole shelf
    EXPECT_NEAR(c[1], 3.0, 1e-9);         // half of it at the corner
    EXPECT_NEAR(c[2], 6.0 / 101.0, 1e-9);
    EXPECT_NEAR(c[3], -3.0 + 6.0 / 10001.0, 1e-9);  // one decade of slope

    TargetSpec flat;
    flat.Kind = TargetKind::Flat;
    EXPECT_EQ(TargetDb(flat, hz, {1.0, 2.0, 3.0, 4.0}), none);

    // The trend is the straight line through the response over log frequency.
    TargetSpec trend;
    trend.Kind = TargetKind::Trend;
    std::vector<double> response;
    for (const double f : hz) response.push_back(80.0 - 4.0 * std::log10(f));
    response[1] += 2.0;
    response[2] -= 2.0;
    const std::vector<double> t = TargetDb(trend, hz, response);
    double sum = 0.0;
    for (std::size_t i = 0; i < hz.size(); ++i) sum += response[i] - t[i];
    EXPECT_NEAR(sum, 0.0, 1e-9);
    // Straight in log frequency.
    EXPECT_NEAR((t[3] - t[0]) / std::log10(10000.0 / 20.0), t[2] - t[1], 1e-9);
}

TEST(Targets, TargetFileTakesCommentsAndHoldsItsEnds) {
    const TargetFileResult read = ParseTargetFile(
        "# house curve\r\n* from REW\r\n  # indented comment\r\n100 4\r\n1000 0 0\r\n10000 "
        "-6\r\n");
    ASSERT_TRUE(read.Target) << read.Error;
    TargetSpec spec;
    spec.Kind = TargetKind::File;
    spec.File = *read.Target;
    const std::vector<double> db =
        TargetDb(spec, {20.0, 100.0, 316.2277660168, 1000.0, 20000.0}, {});
    EXPECT_NEAR(db[0], 4.0, 1e-9);  // held below the file
    EXPECT_NEAR(db[1], 4.0, 1e-9);
    EXPECT_NEAR(db[2], 2.0, 1e-6);  // linear in log frequency
    EXPECT_NEAR(db[3], 0.0, 1e-9);
    EXPECT_NEAR(db[4], -6.0, 1e-9);  // and above it

    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"", "no measurement points"},
        {"# only comments\n", "no measurement points"},
        {"100 0\nabc 1\n", "line 2"},
        {"100 0\n50 1\n", "line 2"},
    };
    for (const auto& b : bad) {
        const TargetFileResult r = ParseTargetFile(b.text);
        EXPECT_FALSE(r.Target) << b.text;
        EXPECT_NE(r.Error.find(b.error), std::string::npos) << r.Error;
    }
    const test::TempFolder folder;
    EXPECT_FALSE(LoadTargetFile(folder / "missing.txt").Target);
    EXPECT_TRUE(LoadTargetFile(folder.Put("t.txt", "100 0\n200 1\n")).Target);
}

TEST(Figures, OneDefinitionOfTheError) {
    // A constant difference is the target's level, not an error.
    EXPECT_EQ(ComputeFigures({5.0, 6.0, 7.0}, {0.0, 1.0, 2.0}).RmsDb, 0.0);
    const struct {
        std::vector<double> response;
        double rms;
        double within;
        double max;
    } cases[] = {
        {{1.0, -1.0, 1.0, -1.0}, 1.0, 1.0, 1.0},  // exactly 1 dB counts as within
        {{2.0, -2.0, 2.0, -2.0}, 2.0, 0.0, 2.0},
        {{3.0, 0.0, 0.0, -3.0}, std::sqrt(4.5), 0.5, 3.0},
    };
    for (const auto& c : cases) {
        const FitFigures f = ComputeFigures(c.response, std::vector<double>(4, 10.0));
        EXPECT_NEAR(f.RmsDb, c.rms, 1e-12);
        EXPECT_DOUBLE_EQ(f.WithinShare, c.within);
        EXPECT_NEAR(f.MaxDb, c.max, 1e-12);
    }
    EXPECT_EQ(ComputeFigures({}, {}).RmsDb, 0.0);
    EXPECT_EQ(ComputeFigures({1.0}, {1.0, 2.0}).MaxDb, 0.0);
    EXPECT_EQ(FigureGrid(100.0, 10000.0).size(), 320u);  // 1/48 octave over 6.64 octaves
}

}  // namespace
}  // namespace vantrel
