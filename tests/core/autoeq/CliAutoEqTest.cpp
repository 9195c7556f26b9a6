/*
 * Tests the autoeq command end to end: the fixture supplies a preset (m_preset, m_model) and SetUp
 * adds a synthetic speaker measurement, Run drives the command with an argument list, and each
 * test checks standard output, standard error and the preset read back from disk. MeasurementText
 * builds each measurement by adding peaking-section responses, and optionally a channel's exact
 * EQ, to a flat 80 dB level, so the correction the fit should find is known in advance.
 * IsFiguresLine checks the closing figures line word by word against a fixed shape.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "core/autoeq/AmpEq.h"
#include "core/autoeq/Curve.h"
#include "core/autoeq/EqResponse.h"
#include "core/model/PresetFile.h"
#include "core/model/TuneExchange.h"
#include "support/CliPresetFixture.h"

namespace vantrel {
namespace {

// Room EQ Wizard's text export of 80 dB shaped by peaking sections, plus `extraDb` per frequency.
std::string MeasurementText(const std::vector<PeakingFilter>& filters,
                            const ChannelRecord* playedEq = nullptr) {
    // A 1/48-octave log grid from 20 Hz to 20 kHz; every section's dB is summed onto these same
    // points.
    const std::vector<double> hz = LogFrequencyGrid(20.0, 20000.0, 48.0);
    std::vector<double> db(hz.size(), 80.0);
    const PeakingGrid grid(hz);
    std::vector<double> one;
    for (const PeakingFilter& f : filters) {
        // The section's dB at each grid point is written into `one`, which is reused for every
        // section.
        grid.Db(f, one);
        for (std::size_t i = 0; i < hz.size(); ++i) db[i] += one[i];
    }
    if (playedEq) {
        // Adding the channel's own EQ models a sweep taken with that EQ active; the current-EQ
        // test expects the command to take it back out.
        one = ChannelEqExactDb(*playedEq, hz);
        for (std::size_t i = 0; i < hz.size(); ++i) db[i] += one[i];
    }
    std::string text = "* Measurement data measured by REW\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (std::size_t i = 0; i < hz.size(); ++i) {
        // Four decimals per value, tab separated, with the phase column always 0.
        text += DecimalText(hz[i], 4) + "\t" + DecimalText(db[i], 4) + "\t0\n";
    }
    return text;
}

bool Digits(const std::string& text) {
    // True only for a nonempty run of ASCII digits, so a sign, a dot or an empty string fails.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "residual rms=R dB within1=W% max=M dB before rms=R0 dB within1=W0% max=M0 dB", each R and M
// with two decimals, each W a whole number.
bool IsFiguresLine(const std::string& line) {
    const std::vector<std::string> shape = {"residual", "rms=D", "dB", "within1=W", "max=D", "dB",
                                            "before",   "rms=D", "dB", "within1=W", "max=D", "dB"};
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    // Splitting on whitespace would hide a doubled space, so the raw line is checked for two
    // spaces in a row as well.
    if (words.size() != shape.size() || line.find("  ") != std::string::npos) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const std::string& want = shape[i];
        const std::string& got = words[i];
        const std::size_t eq = want.find('=');
        if (eq == std::string::npos) {
            if (got != want) return false;
            continue;
        }
        // The key up to and including '=' must match exactly, for example "rms=".
        if (got.compare(0, eq + 1, want, 0, eq + 1) != 0) return false;
        const std::string value = got.substr(eq + 1);
        // W slots take digits then '%', as in "within1=90%"; D slots take digits, a dot and
        // exactly two digits, so "0.50" passes and "0.5" fails because its size is not dot + 3.
        if (want.back() == 'W') {
            if (value.empty() || value.back() != '%' || !Digits(value.substr(0, value.size() - 1)))
                return false;
        } else {
            const std::size_t dot = value.find('.');
            if (dot == std::string::npos || !Digits(value.substr(0, dot)) ||
                value.size() != dot + 3 || !Digits(value.substr(dot + 1)))
                return false;
        }
    }
    return true;
}

class CliAutoEq : public test::CliPresetFixture {
protected:
    CliAutoEq() : CliPresetFixture("autoeq", "vantrel-autoeq") {}

    void SetUp() override {
        CliPresetFixture::SetUp();
        // Every test starts from this speaker, whose fit is expected to cut about 6 dB near 1 kHz.
        m_speaker = m_folder.Put("speaker.txt", MeasurementText({{1000.0, 6.0, 2.0}}));
    }

    std::filesystem::path m_speaker;
};

TEST_F(CliAutoEq, FitsTheChannelAndRewritesThePreset) {
    // SETUP 2 and CHANNEL 3 are one-based on the command line; the reloaded model is read at
    // Setups[1].Channels[2].
    ASSERT_EQ(Run({m_preset.string(), "2", "3", m_speaker.string(), "--target", "flat",
                   "--into=points", "--smoothing", "12"}),
              0)
        << m_err.str();
    const std::vector<std::string> lines = OutLines();
    ASSERT_FALSE(lines.empty());
    // Exactly one figures line, the last.
    EXPECT_TRUE(IsFiguresLine(lines.back())) << lines.back();
    // This checks the checker itself: "rms=0.5" has only one decimal, so the shape must reject the
    // line.
    EXPECT_FALSE(
        IsFiguresLine("residual rms=0.5 dB within1=90% max=1.00 dB before rms=1.00 dB "
                      "within1=50% max=2.00 dB"));
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("residual"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(lines.front().rfind("setup 2 channel 3 point 1: ", 0), 0u) << lines.front();
    EXPECT_NE(m_out.str().find("setup 2 channel 3 band 27 (16000 Hz): 0.0 dB"), std::string::npos);

    const ParameterModel after = Reloaded();
    const ChannelRecord& ch = after.Setups[1].Channels[2];
    // Keeps the point with the largest absolute gain; on a tie, the earlier point stays.
    const EqPoint* strongest = &ch.CustomEQ[0];
    for (const EqPoint& p : ch.CustomEQ) {
        if (std::abs(p.Gain) > std::abs(strongest->Gain)) strongest = &p;
    }
    EXPECT_NEAR(strongest->Freq, 1000.0f, 50.0f);
    EXPECT_NEAR(strongest->Gain, -6.0f, 0.6f);
    // Nothing else of the preset changed.
    ParameterModel expected = m_model;
    // Only the refitted channel is spliced into a copy of the original model, so a change anywhere
    // else fails the comparison.
    expected.Setups[1].Channels[2] = ch;
    EXPECT_TRUE(SameAmplifierTune(after.Setups, expected.Setups, kChannelCount));
}

// Measured with the current EQ active, the result is that of the speaker measured flat.
TEST_F(CliAutoEq, MeasuredWithTheCurrentEq) {
    ChannelRecord& ch = m_model.Setups[0].Channels[0];
    // A nonflat custom point and band gain make the EQ to be taken out more than zero.
    ch.CustomEQ[2] = {3000.0f, -5.0f, 4.0f, 0};
    ch.EQBand[10].Gain = 3.0f;
    ASSERT_TRUE(SavePresetFile(m_model, m_preset));
    const auto withEq = m_folder.Put("with-eq.txt", MeasurementText({{1000.0, 6.0, 2.0}}, &ch));

    ASSERT_EQ(Run({m_preset.string(), "1", "1", withEq.string(), "--measured-with", "current"}), 0)
        << m_err.str();
    const std::string current = OutLines().back();
    EXPECT_NE(m_out.str().find("rule: current EQ taken out"), std::string::npos);
    // The same preset with the flat-measured speaker must give the identical figures line, so the
    // current EQ was removed exactly.
    ASSERT_EQ(Run({m_preset.string(), "1", "1", m_speaker.string()}), 0) << m_err.str();
    EXPECT_EQ(OutLines().back(), current);
}

TEST_F(CliAutoEq, UsageAndFileErrorsLeaveThePresetAlone) {
    const std::string before = test::FileBytes(m_preset);
    const std::string p = m_preset.string();
    const std::string m = m_speaker.string();
    const auto badText = m_folder.Put("bad.txt", "100 80\nnot a row\n");
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{p, "1", "1"}, 2, "takes PRESET SETUP CHANNEL MEASUREMENT..."},
        {{p, "0", "1", m}, 2, "SETUP must be 1..4"},
        {{p, "5", "1", m}, 2, "SETUP must be 1..4"},
        {{p, "1", "7", m}, 2, "CHANNEL must be 1..6"},
        {{p, "1", "0", m}, 2, "CHANNEL must be 1..6"},
        {{p, "1", "1", m, "--into", "crossovers"}, 2, "--into takes"},
        {{p, "1", "1", m, "--range", "10000:100"}, 2, "--range takes"},
        {{p, "1", "1", m, "--range", "100"}, 2, "--range takes"},
        {{p, "1", "1", m, "--smoothing", "5"}, 2, "--smoothing takes"},
        {{p, "1", "1", m, "--max-boost", "-1"}, 2, "--max-boost takes"},
        {{p, "1", "1", m, "--bass", "loud"}, 2, "--bass takes"},
        {{p, "1", "1", m, "--tilt", "1e300"}, 2, "--tilt takes"},
        {{p, "1", "1", m, "--measured-with", "eq"}, 2, "--measured-with takes"},
        {{p, "1", "1", m, "--tilt"}, 2, "--tilt needs a value"},
        {{p, "1", "1", m, "--fast"}, 2, "unknown option --fast"},
        {{p, "1", "1", badText.string()}, 1, "line 2"},
        {{p, "1", "1", (m_folder / "none.txt").string()}, 1, "cannot read the measurement"},
        {{p, "1", "1", m, "--target", badText.string()}, 1, "cannot read the target"},
        {{p, "1", "1", m, "--target", "bogus"}, 2, "flat, car, trend or a file: there is no file"},
        {{(m_folder / "none.dat").string(), "1", "1", m}, 1, "cannot read the preset file"},
        {{p, "1", "1", m, "--range", "19000:20000"}, 1, "no fit"},
    };
    // Usage errors exit 2 and file or fit errors exit 1; in every case the message reaches
    // standard error, no figures line appears, and the preset bytes stay unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.says;
        EXPECT_NE(m_err.str().find(c.says), std::string::npos) << m_err.str();
        EXPECT_EQ(m_out.str().find("residual"), std::string::npos);
        EXPECT_EQ(test::FileBytes(m_preset), before) << c.says;
    }
}

}  // namespace
}  // namespace vantrel
