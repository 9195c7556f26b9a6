#include <gtest/gtest.h>

#include <fstream>
#include <optional>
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

// `text` has the shape of `pattern`: '#' stands for any digit, '+' for a digit 1..9, every other
// character for itself. (Not std::regex: GCC 12 warns falsely inside it in a sanitizer build.)
bool HasShape(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool fits = pattern[i] == '#'   ? digit
                          : pattern[i] == '+' ? digit && c != '0'
                                              : c == pattern[i];
        if (!fits) return false;
    }
    return true;
}

// A measurement as measure writes it: title, arrival header (none as other tools write it), then
// frequency, level and phase.
std::string MeasureFile(double levelDb, std::optional<double> arrivalMs, const std::string& title,
                        const std::vector<PeakingFilter>& resonances = {}) {
    const std::vector<double> hz = LogFrequencyGrid(20.0, 20000.0, 48.0);
    std::vector<double> db(hz.size(), levelDb);
    const PeakingGrid grid(hz);
    std::vector<double> one;
    for (const PeakingFilter& f : resonances) {
        grid.Db(f, one);
        for (std::size_t i = 0; i < hz.size(); ++i) db[i] += one[i];
    }
    std::string text = "* " + title + "\n* Measurement data measured by Vantrel\n";
    if (arrivalMs) text += "* Arrival: " + DecimalText(*arrivalMs, 3) + " ms\n";
    text += "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (std::size_t i = 0; i < hz.size(); ++i) {
        text += DecimalText(hz[i], 3) + " " + DecimalText(db[i], 3) + " 0.00\n";
    }
    return text;
}

class CliAutoTune : public test::CliPresetFixture {
protected:
    CliAutoTune() : CliPresetFixture("autotune", "vantrel-autotune") {}

    void SetUp() override {
        CliPresetFixture::SetUp();
        std::filesystem::create_directory(m_dir);
    }

    void Put(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }

    std::filesystem::path m_dir = m_folder / "car";
};

// Channel 1 has a resonance and two positions; channel 2's positions p9 and p10 come in that
// order, so p9 gives its arrival. One line per channel, exactly; the preset holds the tune.
TEST_F(CliAutoTune, TunesEveryMeasuredChannelAndRewritesThePreset) {
    Put("ch1-pos1.txt", MeasureFile(80.0, 2.0, "ch 1", {{1000.0, 6.0, 3.0}}));
    Put("ch1-pos2.txt", MeasureFile(80.0, 7.0, "ch 1", {{1000.0, 6.0, 3.0}}));
    Put("ch2-p9.txt", MeasureFile(74.0, 3.0, "ch 2"));
    Put("ch2-p10.txt", MeasureFile(74.0, 9.0, "ch 2"));
    Put("notes.txt", "not a measurement");
    ASSERT_EQ(Run({m_preset.string(), "2", m_dir.string(), "--target", "flat"}), 0) << m_err.str();
    const std::vector<std::string> lines = OutLines();
    ASSERT_EQ(lines.size(), 2u) << m_out.str();
    EXPECT_TRUE(HasShape(
        lines[0], "channel 1 delay=1.00 ms trim=-#.# dB residual rms=0.## dB before rms=+.## dB"))
        << lines[0];
    EXPECT_EQ(lines[1],
              "channel 2 delay=0.00 ms trim=0.0 dB residual rms=0.00 dB before rms=0.00 dB");

    const ParameterModel after = Reloaded();
    const ChannelRecord& ch1 = after.Setups[1].Channels[0];
    EXPECT_EQ(ch1.DelayOn, 1);
    EXPECT_FLOAT_EQ(ch1.DelayTime, 1.0f);
    EXPECT_NEAR(ch1.Trim, 6.0f, 0.5f);
    EXPECT_EQ(DecimalText(-ch1.Trim, 1), lines[0].substr(lines[0].find("trim=") + 5, 4));
    EXPECT_LT(ChannelEqExactDb(ch1, {1000.0}).front(), -3.0);
    EXPECT_EQ(after.Setups[1].Channels[1].DelayOn, 1);
    // Nothing else of the preset changed.
    ParameterModel expected = m_model;
    expected.Setups[1].Channels[0] = ch1;
    expected.Setups[1].Channels[1] = after.Setups[1].Channels[1];
    EXPECT_TRUE(SameAmplifierTune(after.Setups, expected.Setups, kChannelCount));
}

// A sweep that ran with the EQ bypassed (as measure marks it) is the speaker alone: its "before"
// is the speaker with the channel's EQ. The same file without the mark is the channel as heard.
// --channels picks the channels; the others keep their tune.
TEST_F(CliAutoTune, ChannelsListAndBypassedSweeps) {
    m_model.Setups[0].Channels[2].CustomEQ[0] = {2000.0f, -6.0f, 2.0f, 0};
    ASSERT_TRUE(SavePresetFile(m_model, m_preset));
    Put("ch1-pos1.txt", MeasureFile(80.0, 1.0, "ch 1"));
    for (const bool bypassed : {true, false}) {
        SCOPED_TRACE(bypassed ? "bypassed" : "active");
        Put("ch3-pos1.txt",
            MeasureFile(80.0, 2.0, bypassed ? "channel 3, position pos1, EQ bypassed" : "ch 3"));
        ASSERT_EQ(Run({m_preset.string(), "1", m_dir.string(), "--channels", "3", "--target",
                       "flat", "--range", "200:8000"}),
                  0)
            << m_err.str();
        ASSERT_EQ(OutLines().size(), 1u);
        const std::string before = OutLines()[0].substr(OutLines()[0].find("before rms="));
        EXPECT_EQ(before == "before rms=0.00 dB", !bypassed) << before;
        const ParameterModel after = Reloaded();
        EXPECT_EQ(after.Setups[0].Channels[0].DelayOn, 0);
        EXPECT_EQ(after.Setups[0].Channels[2].DelayOn, 1);
        ASSERT_TRUE(SavePresetFile(m_model, m_preset));
    }
}

// A file from another tool has no arrival: that channel keeps the delay it was heard with (none,
// its section being off) and the others are aligned. The tune is written, but it is not called
// good: it says why on standard error and exits 1.
TEST_F(CliAutoTune, AChannelWithoutArrivalKeepsItsDelay) {
    m_model.Setups[0].Channels[1].DelayTime = 4.0f;  // not heard: the section is off
    ASSERT_TRUE(SavePresetFile(m_model, m_preset));
    Put("ch1-pos1.txt", MeasureFile(80.0, 1.0, "ch 1"));
    Put("ch3-pos1.txt", MeasureFile(80.0, 2.5, "ch 3"));
    Put("ch2-pos1.txt", MeasureFile(80.0, std::nullopt, "REW"));
    ASSERT_EQ(Run({m_preset.string(), "1", m_dir.string()}), 1) << m_err.str();
    EXPECT_NE(m_err.str().find("channel 2 is not aligned: no arrival time"), std::string::npos)
        << m_err.str();
    EXPECT_NE(m_err.str().find("autotune: not within goal"), std::string::npos) << m_err.str();
    EXPECT_EQ(OutLines().size(), 3u);
    const ParameterModel after = Reloaded();
    EXPECT_FLOAT_EQ(after.Setups[0].Channels[0].DelayTime, 1.5f);
    EXPECT_FLOAT_EQ(after.Setups[0].Channels[1].DelayTime, 0.0f);
    EXPECT_EQ(after.Setups[0].Channels[1].DelayOn, 1);
    EXPECT_FLOAT_EQ(after.Setups[0].Channels[2].DelayTime, 0.0f);
}

TEST_F(CliAutoTune, UsageAndFileErrorsLeaveThePresetAlone) {
    Put("ch1-pos1.txt", MeasureFile(80.0, 1.0, "ch 1"));
    Put("ch2-pos1.txt", MeasureFile(80.0, 1.0, "ch 2"));
    const std::string before = test::FileBytes(m_preset);
    const std::string p = m_preset.string();
    const std::string d = m_dir.string();
    const auto empty = m_folder / "empty";
    std::filesystem::create_directory(empty);
    const auto bad = m_folder / "bad";
    std::filesystem::create_directory(bad);
    std::ofstream(bad / "ch1-pos1.txt") << "* x\n100 80\nnot a row\n";
    const auto mixed = m_folder / "mixed";
    std::filesystem::create_directory(mixed);
    std::ofstream(mixed / "ch1-pos1.txt") << MeasureFile(80.0, 1.0, "EQ bypassed");
    std::ofstream(mixed / "ch1-pos2.txt") << MeasureFile(80.0, 1.0, "ch 1");
    const auto narrow = m_folder / "narrow";
    std::filesystem::create_directory(narrow);
    std::ofstream(narrow / "ch1-pos1.txt") << "* x\n1000 80 0\n1010 80 0\n";
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{p, "1"}, 2, "takes PRESET SETUP DIR"},
        {{p, "1", d, "extra"}, 2, "takes PRESET SETUP DIR"},
        {{p, "0", d}, 2, "SETUP must be 1..4"},
        {{p, "5", d}, 2, "SETUP must be 1..4"},
        {{p, "1", d, "--channels", "0"}, 2, "--channels takes channels 1..6"},
        {{p, "1", d, "--channels", "1,7"}, 2, "--channels takes channels 1..6"},
        {{p, "1", d, "--channels", "1,,2"}, 2, "--channels takes channels 1..6"},
        {{p, "1", d, "--channels", "2,1,2"}, 2, "lists channel 2 twice"},
        {{p, "1", d, "--into", "crossovers"}, 2, "--into takes"},
        {{p, "1", d, "--range", "100"}, 2, "--range takes"},
        {{p, "1", d, "--max-boost", "-1"}, 2, "--max-boost takes"},
        {{p, "1", d, "--smoothing", "6"}, 2, "unknown option --smoothing"},
        {{p, "1", d, "--channels"}, 2, "--channels needs a value"},
        {{p, "1", (m_folder / "none").string()}, 1, "there is no folder"},
        {{p, "1", empty.string()}, 1, "no measurement in"},
        {{p, "1", d, "--channels", "1,3"}, 1, "no measurement of channel 3"},
        {{p, "1", bad.string()}, 1, "line 3"},
        {{p, "1", mixed.string()}, 1, "measure every position alike"},
        {{p, "1", narrow.string()}, 1, "channel 1: the measurements cover too little"},
        {{p, "1", d, "--target", (bad / "ch1-pos1.txt").string()}, 1, "cannot read the target"},
        {{(m_folder / "none.dat").string(), "1", d}, 1, "cannot use the preset file"},
        {{(bad / "ch1-pos1.txt").string(), "1", d}, 1, "cannot use the preset file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.says;
        EXPECT_NE(m_err.str().find(c.says), std::string::npos) << m_err.str();
        EXPECT_EQ(m_out.str(), "");
        EXPECT_EQ(test::FileBytes(m_preset), before) << c.says;
    }
}

}  // namespace
}  // namespace vantrel
