/*
 * Checks how exported measurement text becomes points. ParseMeasurement returns a
 * MeasurementResult: either Data, whose Points carry Hz, Db and an optional PhaseDeg, or an Error
 * string that names the offending line. The tests cover the text layouts that must parse, the
 * exact refusal messages, the file-size and missing-file checks in LoadMeasurement, and a folder
 * of collected files whose test is skipped when the folder is absent. MeasurementReferenceDb and
 * MeasurementDbAt are then checked on small hand-made point sets with worked numbers. Each
 * table-driven case runs under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/response/Measurement.h"

namespace vantrel {
namespace {

// One expected point. An empty phase means the parser must report that there is no phase at all,
// not a phase of 0.
struct Row {
    double hz;
    double db;
    std::optional<double> phase;
};

TEST(Measurement, ReadsTheExportedColumns) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Row> rows;
    };
    // Commas are read by context. "1000,5 85,2" with spaces has decimal commas, while "1000,85.2"
    // uses commas as separators. Title and comment lines are skipped only before the data begins.
    // A leading 0 Hz row is dropped, so a 16384-bin DFT export yields 16383 points. A fourth,
    // coherence column is accepted but not kept.
    const Case cases[] = {
        {"comments, spaces and a phase column",
         "* Measurement data measured by REW\n* Freq(Hz) SPL(dB) Phase(degrees)\n"
         "20.000 78.5 -12.25\n  1000 85 0\n\n20000 70.25 175\n",
         {{20, 78.5, -12.25}, {1000, 85, 0.0}, {20000, 70.25, 175}}},
        {"tabs, CRLF, no phase, a byte order mark",
         "\xEF\xBB\xBF"
         "100\t80\r\n200\t81.5\r\n",
         {{100, 80, {}}, {200, 81.5, {}}}},
        {"decimal commas between spaces",
         "1000,5 85,2\n2000,25 86 -3,5\n",
         {{1000.5, 85.2, {}}, {2000.25, 86, -3.5}}},
        {"commas as separators", "1000,85.2\n2000,86,-45\n", {{1000, 85.2, {}}, {2000, 86, -45.0}}},
        {"comma and space",
         "1000, 85.2, 10\n2000, 86, 20\n",
         {{1000, 85.2, 10.0}, {2000, 86, 20.0}}},
        {"semicolons with decimal commas",
         "1000;85,2\n1e4;+7,5;-1\n",
         {{1000, 85.2, {}}, {10000, 7.5, -1.0}}},
        {"a plain column line, as driver data sheets have",
         "Freq      dB         Phase\n200.000   67.6392    162.8236 \n201.331   67.7540 1\n",
         {{200, 67.6392, 162.8236}, {201.331, 67.754, 1.0}}},
        {"column names between semicolons",
         "Frequency;SPL;Phase\n100;80,5;10\n200;81;-10\n",
         {{100, 80.5, 10.0}, {200, 81, -10.0}}},
        {"'#' and ';' comments, also between rows",
         "# Frequency Response\n# Numpoints = 2\n1.0000e+00\t-5.9765e+01\t0.0000e+00\n"
         "; a note\n1.0101e+00\t-5.9827e+01\t0\n",
         {{1, -59.765, 0.0}, {1.0101, -59.827, 0.0}}},
        {"a title block with a number in it, then a 0 Hz bin",
         "DFT Frequency Response\r\nNumpoints = 16384\r\nSamplingRate = 44100 Hz\r\n"
         "Frequency(Hz)   Magnitude(dB)\r\n0.000\t 0.0000\r\n1.346\t 56.8723\r\n"
         "2.692\t 47.5480\r\n",
         {{1.346, 56.8723, {}}, {2.692, 47.548, {}}}},
        {"a coherence column, as a live analysis writes it",
         "* Freq(Hz) SPL(dB) Phase(degrees) Coherence\n20.000 -12.5 30 0.99\n40 -11 10 1\n",
         {{20, -12.5, 30.0}, {40, -11, 10.0}}},
        {"a last line of nothing but tabs",
         "Freq\tdB\n20\t64.6\n21\t65\n\t\t",
         {{20, 64.6, {}}, {21, 65, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MeasurementResult result = ParseMeasurement(c.text);
        // ASSERT returns from the whole test on failure, so later cases do not run, and the
        // parser's Error is printed.
        ASSERT_TRUE(result.Data) << result.Error;
        EXPECT_TRUE(result.Error.empty());
        const auto& points = result.Data->Points;
        ASSERT_EQ(points.size(), c.rows.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].Hz, c.rows[i].hz);
            EXPECT_DOUBLE_EQ(points[i].Db, c.rows[i].db);
            // Comparing the optionals needs both to be empty or both to hold equal values, so a
            // phase of 0 where none was written fails.
            EXPECT_EQ(points[i].PhaseDeg, c.rows[i].phase);
        }
    }
}

TEST(Measurement, RefusesWhatItCannotReadAndSaysWhere) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // The frequencies 1, 2, 3, ... always rise, so the only fault is the count. It is reported on
    // line kMaxMeasurementPoints + 1, the first row past the limit.
    std::string huge;
    for (std::size_t i = 1; i <= kMaxMeasurementPoints + 1; ++i) {
        huge += std::to_string(i) + " 80\n";
    }
    const Case cases[] = {
        {"empty file", "", "the file holds no measurement points"},
        {"comments only", "* nothing\n*\n   \n", "the file holds no measurement points"},
        {"garbage line", "100 80\nhello world\n",
         "line 2: \"hello world\" is not a row of numbers"},
        {"one field", "100 80\n200\n",
         "line 2: expected frequency, SPL and optional phase, "
         "found 1 fields"},
        {"too many fields", "100 80 1 0.5 2\n",
         "line 1: expected frequency, SPL, optional phase and coherence, "
         "found more than 4 fields"},
        {"a coherence beyond 0..1", "100 80 1 2\n",
         "line 1: the fourth column, the coherence, must lie within 0..1"},
        {"ambiguous commas", "1000,5,85,2\n",
         "line 1: expected frequency, SPL and optional "
         "phase, found more than 3 fields"},
        {"two decimal marks", "1000,5.5 80\n", "line 1: \"1000,5.5\" is not a number"},
        {"not a finite number", "100 nan\n", "line 1: \"100 nan\" is not a row of numbers"},
        {"titles only", "Freq dB Phase\nno data\n", "the file holds no measurement points"},
        {"a 0 Hz bin and nothing else", "Freq dB\n0 0\n", "the file holds no measurement points"},
        {"a column line once the data has begun", "Freq dB\n100 80\nFreq dB\n200 81\n",
         "line 3: \"Freq dB\" is not a row of numbers"},
        {"a title line after the 0 Hz bin", "0 0\nFreq dB\n100 80\n",
         "line 2: \"Freq dB\" is not a row of numbers"},
        {"zero frequency after the first row", "* x\n100 80\n0 80\n",
         "line 3: the frequency must be above 0 Hz"},
        {"negative frequency", "-20 80\n", "line 1: the frequency must be above 0 Hz"},
        {"level beyond any sound", "100 -1e308\n200 1e308\n",
         "line 1: the level or phase is out of range (level within +-1000 dB, phase within "
         "+-1000000 degrees)"},
        {"phase beyond reason", "100 80 1e300\n",
         "line 1: the level or phase is out of range (level within +-1000 dB, phase within "
         "+-1000000 degrees)"},
        {"descending frequencies", "100 80\n200 81\n150 82\n",
         "line 3: the frequencies must rise from line to line"},
        {"repeated frequency", "100 80\n100 81\n",
         "line 2: the frequencies must rise from line to line"},
        {"too many points", huge,
         "line " + std::to_string(kMaxMeasurementPoints + 1) + ": more than " +
             std::to_string(kMaxMeasurementPoints) + " points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MeasurementResult result = ParseMeasurement(c.text);
        // Every refusal must also leave Data empty, not just fill in Error.
        EXPECT_FALSE(result.Data);
        EXPECT_EQ(result.Error, c.error);
    }
    // Binary files say what they are, not which "line" is wrong.
    const std::string wav = std::string("RIFF\x24\x08\0\0WAVEfmt ", 16) + std::string(64, '\x01');
    // rfind with position 0 returns 0 only when Error begins with the given text.
    EXPECT_EQ(ParseMeasurement(wav).Error.rfind("this is a WAV sound file", 0), 0u);
    // The first line is a valid row. The refusal has to come from the non-text bytes that follow
    // it, and the explicit length of 9 keeps the zero byte.
    EXPECT_EQ(
        ParseMeasurement(std::string("100 80\n\0\x7f", 9)).Error.rfind("this is not a text", 0),
        0u);
    // One endless line is refused without splitting all of it.
    std::string endless;
    // 500000 fields on one line of a million bytes, with no newline at all.
    for (int i = 0; i < 500000; ++i) endless += "1 ";
    // Only the refusal is fixed here, not the wording of the error.
    EXPECT_FALSE(ParseMeasurement(endless).Data);
}

TEST(Measurement, LoadsFilesWithinTheLimit) {
    // The folder name includes gtest's random seed, under the system temp directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vantrel-measurement-" +
                      std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    const auto good = dir / "m.txt";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before it is loaded.
    std::ofstream(good) << "* REW\n100 80\n1000 90\n";
    const MeasurementResult loaded = LoadMeasurement(good);
    ASSERT_TRUE(loaded.Data) << loaded.Error;
    EXPECT_EQ(loaded.Data->Points.size(), 2u);

    const auto big = dir / "big.txt";
    std::ofstream(big).put('1');
    // The file is extended to one byte past kMaxMeasurementFileBytes, so only the size check can
    // refuse it. The expected "32 MB" text has to follow that constant.
    std::filesystem::resize_file(big, kMaxMeasurementFileBytes + 1);
    EXPECT_NE(LoadMeasurement(big).Error.find("larger than 32 MB"), std::string::npos);
    EXPECT_NE(LoadMeasurement(dir / "missing.txt").Error.find("cannot read"), std::string::npos);
    // An ASSERT failing above returns early and leaves this folder behind.
    std::filesystem::remove_all(dir);
}

// Files people have, from public projects, in a folder beside the project: REW exports, driver
// data sheets, DFT and room-measurement outputs, and impulse responses that are no text at all.
TEST(Measurement, ReadsTheCollectedMeasurementFiles) {
    // Adjacent string literals are joined, so VANTREL_SOURCE_DIR must expand to a string literal.
    const std::filesystem::path folder = VANTREL_SOURCE_DIR "/../shared/measurements";
    if (!std::filesystem::is_directory(folder)) {
        // GTEST_SKIP returns from the test, so nothing below runs without the folder.
        GTEST_SKIP() << "no collection of measurement files at " << folder.string();
    }
    struct Case {
        const char* file;
        std::size_t points;
        double firstHz;
        double lastHz;
        bool phase;
    };
    // Each case gives the expected point count, the first and last frequency, and whether the
    // first point has a phase. The DFT files hold 16384 bins less their 0 Hz bin, which gives
    // 16383 points starting at 1.346 Hz.
    const Case cases[] = {
        {"driver_tweeter_manufacturer_TW022WA06.txt", 800, 200, 40000, true},
        {"driver_woofer_manufacturer_WF120BD04.txt", 800, 20, 20000, true},
        {"iem_on_diy_tube_rig_raw_REW_crlf_commasep.csv", 54559, 20.1416, 19999.9, true},
        {"room_left_listening_pos0_logspaced_roommeasure.frd", 1000, 1, 24000, true},
        {"room_left_rawDFT_16384pt_linear.frd", 16383, 1.346, 22048.7, false},
        {"room_right_rawDFT_16384pt_linear.frd", 16383, 1.346, 22048.7, false},
        {"spk_2.5way_system_1m_merged_nearfield_REW.frd", 951, 20.8855, 19897, true},
        {"spk_2way_system_farfield_gated_from300Hz_REW.frd", 581, 302.04, 19897, true},
        {"spk_fullrange3in_nearfield_combined_reimported_REW.frd", 858, 40.8759, 19897, true},
        {"spk_tweeter1in_farfield_REW.frd", 582, 302.04, 20041.2, true},
        {"spk_woofer4in_traceAplusB_combined_REW_to5kHz.txt", 759, 20.8855, 4974.24, true},
        {"spk_woofer6in_nearfar_merged_REW.frd", 953, 20.586, 19897, true},
        {"spk_woofer6in_plus_port_nearfield_sum_REW.txt", 956, 20.1449, 19897, true},
        {"spk_woofer7in_raw_farfield_cone_breakup_REW.txt", 957, 20, 19897, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const MeasurementResult result = LoadMeasurement(folder / c.file);
        ASSERT_TRUE(result.Data) << result.Error;
        const auto& points = result.Data->Points;
        ASSERT_EQ(points.size(), c.points);
        // The tolerances are relative: 0.1% at the first point (20.1416 Hz allows about ±0.02 Hz)
        // and 0.01% at the last.
        EXPECT_NEAR(points.front().Hz, c.firstHz, 1e-3 * c.firstHz);
        EXPECT_NEAR(points.back().Hz, c.lastHz, 1e-4 * c.lastHz);
        // Only the first point's phase is checked.
        EXPECT_EQ(points.front().PhaseDeg.has_value(), c.phase);
    }
    for (const char* wav :
         {"ir_seminar_room_clap_mono.wav", "ir_seminar_room_clap_binaural_KEMAR.wav"}) {
        SCOPED_TRACE(wav);
        const MeasurementResult result = LoadMeasurement(folder / wav);
        EXPECT_FALSE(result.Data);
        EXPECT_EQ(result.Error.rfind("this is a WAV sound file", 0), 0u) << result.Error;
    }
}

TEST(Measurement, ReferenceLevelAndInterpolation) {
    Measurement m;
    m.Points = {{100, 70, {}}, {200, 80, {}}, {1000, 84, {}}, {2000, 82, {}}, {10000, 60, {}}};
    // The mean within 200 Hz .. 2 kHz.
    EXPECT_DOUBLE_EQ(MeasurementReferenceDb(m), 82.0);
    Measurement outside;
    outside.Points = {{20, 60, {}}, {50, 70, {}}};
    // With no point inside 200 Hz .. 2 kHz, the mean of all points is used: (60 + 70) / 2 = 65.
    EXPECT_DOUBLE_EQ(MeasurementReferenceDb(outside), 65.0);

    // Linear in log frequency: half-way in octaves between 100 and 200 Hz is sqrt(2) x 100.
    EXPECT_NEAR(*MeasurementDbAt(m, 100.0 * std::sqrt(2.0)), 75.0, 1e-9);
    // A frequency that is stored exactly, including either end of the range, returns its stored
    // level.
    EXPECT_DOUBLE_EQ(*MeasurementDbAt(m, 1000.0), 84.0);
    EXPECT_DOUBLE_EQ(*MeasurementDbAt(m, 10000.0), 60.0);
    // Below the first point, above the last, NaN, or no points at all each give no value rather
    // than an extrapolated one.
    EXPECT_FALSE(MeasurementDbAt(m, 99.0));
    EXPECT_FALSE(MeasurementDbAt(m, 10001.0));
    EXPECT_FALSE(MeasurementDbAt(m, std::nan("")));
    EXPECT_FALSE(MeasurementDbAt(Measurement{}, 100.0));
}

}  // namespace
}  // namespace vantrel
