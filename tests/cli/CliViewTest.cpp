/*
 * Checks the measurement view command and autoeq through the shared CLI preset fixture, feeding
 * them text measurements made by DipText. The fixture's Run returns the exit code and leaves the
 * stream text in m_out and m_err; m_folder holds the files, and m_command selects the command that
 * runs. One test draws every view kind and reads back the PNG header, and one checks what is
 * refused with exit 2 or 1. The last has autoeq report its verdict on a minimum-phase dip and on
 * its mirrored cancellation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/analysis/MeasurementViews.h"
#include "core/autoeq/Curve.h"
#include "core/model/TuneExchange.h"
#include "core/response/ExactResponse.h"
#include "support/CliPresetFixture.h"

namespace vantrel {
namespace {

constexpr double kPi = std::numbers::pi;

// A text export of 80 dB with a dip at 1 kHz, minimum phase or (its zeros mirrored) a
// cancellation, 3 ms after the time zero.
std::string DipText(bool minimumPhase, bool phase = true) {
    // Each point is this peaking section evaluated at a 48 kHz rate with a0 of 1, multiplied by a
    // 3 ms delay, and written as 80 dB plus its gain in dB.
    Biquad s = PeakingSection(-14.0, 1000.0, 3.0);
    // Swapping b0 and b2 reverses the numerator, which moves each zero to its reciprocal. The
    // magnitude on the unit circle stays the same, while the phase gains an excess part.
    if (!minimumPhase) std::swap(s.b0, s.b2);
    std::string text = "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (const double hz : LogFrequencyGrid(20.0, 20000.0, 96.0)) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / 48000.0);
        const std::complex<double> h = (s.b0 + z1 * (s.b1 + z1 * s.b2)) /
                                       (1.0 + z1 * (s.a1 + z1 * s.a2)) *
                                       std::polar(1.0, -2.0 * kPi * hz * 0.003);
        text += DecimalText(hz, 3) + " " + DecimalText(80.0 + 20.0 * std::log10(std::abs(h)), 3);
        // Without phase the file has two columns, making a magnitude-only measurement.
        if (phase) text += " " + DecimalText(std::arg(h) * 180.0 / kPi, 2);
        text += "\n";
    }
    return text;
}

class CliView : public test::CliPresetFixture {
protected:
    CliView() : CliPresetFixture("view", "vantrel-view") {}
};

// Every view draws a PNG of the size asked for, and the dips are listed as judged.
TEST_F(CliView, DrawsEveryView) {
    const auto file = m_folder.Put("dip.txt", DipText(true));
    for (const ViewKind kind : kViewKinds) {
        const std::string name(ViewKindName(kind));
        SCOPED_TRACE(name);
        const auto png = m_folder / (name + ".png");
        ASSERT_EQ(Run({file.string(), "--out", png.string(), "--view", name, "--size", "640x400"}),
                  0)
            << m_err.str();
        const std::string bytes = test::FileBytes(png);
        ASSERT_GT(bytes.size(), 24u);
        // Bytes 1 to 3 of the PNG signature are the letters PNG.
        EXPECT_EQ(bytes.substr(1, 3), "PNG");
        // The header's width and height, big-endian at bytes 16 and 20.
        const auto word = [&](std::size_t at) {
            return (static_cast<unsigned char>(bytes[at]) << 24) |
                   (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                   (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                   static_cast<unsigned char>(bytes[at + 3]);
        };
        EXPECT_EQ(word(16), 640);
        EXPECT_EQ(word(20), 400);
        EXPECT_NE(m_out.str().find("Hz: minimum phase\n"), std::string::npos) << m_out.str();
    }
}

TEST_F(CliView, RefusesWhatItCannotDraw) {
    const auto magnitude = m_folder.Put("magnitude.txt", DipText(true, false));
    const auto phase = m_folder.Put("phase.txt", DipText(true));
    const std::string out = (m_folder / "out.png").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* error;
    };
    // Usage errors exit 2, and files that cannot be read, written or drawn exit 1. The impulse
    // view needs phase, which the magnitude file lacks.
    const Case cases[] = {
        {{phase.string()}, 2, "takes MEASUREMENT"},
        {{phase.string(), "--out", out, "--view", "bode"}, 2, "--view must be one of"},
        {{phase.string(), "--out", out, "--size", "20x20"}, 2, "--size"},
        {{phase.string(), "--out", out, "--smoothing", "5"}, 2, "--smoothing"},
        {{magnitude.string(), "--out", out, "--view", "impulse"}, 1, "needs the phase"},
        {{(m_folder / "none.txt").string(), "--out", out}, 1, "none.txt"},
        {{phase.string(), "--out", (m_folder / "no" / "such" / "x.png").string()}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.args.back();
        EXPECT_NE(m_err.str().find(c.error), std::string::npos) << m_err.str();
    }
    // None of the failing cases wrote the output file.
    EXPECT_FALSE(std::filesystem::exists(out));
    // A magnitude is drawn from a file without phase.
    EXPECT_EQ(Run({magnitude.string(), "--out", out}), 0) << m_err.str();
}

// autoeq says in its rules which dips it judged which way, and why.
TEST_F(CliView, AutoEqSaysHowItJudgedEachDip) {
    struct Case {
        bool minimumPhase;
        const char* rule;
    };
    const Case cases[] = {
        {true, "boosted like any region: minimum phase, its excess phase stays within"},
        {false, "rule: boost limited in the dip at"},
    };
    for (const Case& c : cases) {
        const auto file = m_folder.Put("dip.txt", DipText(c.minimumPhase));
        // The fixture runs m_command, so setting it makes the next Run an autoeq on the preset's
        // setup 1, channel 1.
        m_command = "autoeq";
        ASSERT_EQ(Run({m_preset.string(), "1", "1", file.string(), "--target", "flat"}), 0)
            << m_err.str();
        EXPECT_NE(m_out.str().find(c.rule), std::string::npos) << m_out.str();
        if (!c.minimumPhase) {
            EXPECT_NE(m_out.str().find(": a cancellation, its excess phase steps by"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vantrel
