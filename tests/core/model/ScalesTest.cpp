/*
 * Tests the scale helpers that turn raw or typed numbers into stored values on fixed grids, read
 * typed text, and format values for display. Each quantizer is checked through a table of cases
 * that ExpectCases runs, and each table row shows both the snapping and the limits.
 * TypedEntryRoundTrip follows the full path: ParseTypedNumber reads the text, a quantizer stores
 * the value, and a text function shows it again. The remaining tests check the text functions
 * alone, including the "-" that overview and channel texts show when a part is off or beyond.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/model/Scales.h"

namespace vantrel {
namespace {

// Builds expected grid values from a decade exponent. For example, Pow10(4.3) is about 19952.6,
// which FreqText later shows as "19953 Hz".
float Pow10(double x) { return static_cast<float>(std::pow(10.0, x)); }

// NaN and infinity are fed as edge inputs to show which limit each quantizer falls back to.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- conversions, one table per quantity ----

struct Case {
    // The label is printed when a case fails, so one failing row can be told apart from the others
    // in the table.
    const char* what;
    double in;
    float want;
};

// Takes a plain function pointer, so two-argument quantizers need a one-argument wrapper such as
// Crossover0.
void ExpectCases(const char* name, float (*convert)(double), std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        const float got = convert(c.in);
        EXPECT_FLOAT_EQ(got, c.want) << name << ": " << c.what;
        // EXPECT_FLOAT_EQ treats -0 and 0 as equal, so a negative zero would pass the check above.
        // This separate check is what catches it.
        EXPECT_FALSE(std::signbit(got) && got == 0.0f) << name << ": " << c.what << " gave -0";
    }
}

// Level is stored as a step from 0 to 16, where each step is 6.25 %. For example, 50 % is 8 steps,
// and 3.125 % is exactly half a step, so it rounds up to 1.
TEST(ScalesTest, QuantizeLevelLimitsBeforeRoundingHalfUp) {
    ExpectCases("QuantizeLevel", QuantizeLevel,
                {
                    {"50 % is step 8", 50, 8},
                    {"120 % is cut to 16", 120, 16},
                    {"100 %", 100, 16},
                    {"99 % rounds to 16", 99, 16},
                    {"half a step rounds up", 3.125, 1},
                    {"just under half a step", 3.1, 0},
                    {"negative is 0", -5, 0},
                    {"NaN reads as 0", kNan, 0},
                    {"infinity is 16", kInf, 16},
                });
}

// These wrappers fix the mode argument so the two-argument function fits the one-argument pointer.
// Mode 2 has the lower limit of 302 Hz.
float Crossover0(double hz) { return QuantizeCrossoverFreq(hz, 0); }
float Crossover2(double hz) { return QuantizeCrossoverFreq(hz, 2); }

// The grid is 0.01 decade. The low limit is 16 Hz, but the grid point 10^1.2 is about 15.85, so an
// input of 16 is snapped first and then raised back to 16. For 1012 Hz, log10 is about 3.0052,
// which lies past the midpoint 3.005, so the result is 10^3.01, about 1023.
TEST(ScalesTest, QuantizeCrossoverFreqOnHundredthDecadeGrid) {
    ExpectCases("QuantizeCrossoverFreq mode 0", Crossover0,
                {
                    {"20000 Hz is 10^4.3", 20000, Pow10(4.3)},
                    {"1000 Hz stays", 1000, 1000},
                    {"5 Hz is 16", 5, 16},
                    {"16 Hz: grid point 10^1.2 is below 16", 16, 16},
                    {"20893 Hz: grid point 10^4.32 is below the limit", 20893, Pow10(4.32)},
                    {"25000 Hz is cut to 20893", 25000, 20893},
                    {"1011 Hz is below the midpoint 10^3.005", 1011, Pow10(3.0)},
                    {"1012 Hz is the next point", 1012, Pow10(3.01)},
                    {"0 Hz is 16", 0, 16},
                    {"negative is 16", -300, 16},
                    {"NaN is 16", kNan, 16},
                    {"infinity is the limit", kInf, 20893},
                });
    // For 302 Hz, log10 is about 2.4800, so the grid point 10^2.48 (about 301.99) stays under the
    // limit. For 310 Hz the grid point is 10^2.49 (about 309), which is above 302 and is cut.
    ExpectCases("QuantizeCrossoverFreq mode 2", Crossover2,
                {
                    {"20000 Hz is 302", 20000, 302},
                    {"302 Hz: grid point 10^2.48 stays", 302, Pow10(2.48)},
                    {"310 Hz: grid point 10^2.49 is above 302", 310, 302},
                    {"5 Hz is 16", 5, 16},
                });
}

// The EQ grid is twice as coarse, at 0.02 decade. For 1020 Hz, log10 is about 3.0086, below the
// midpoint 3.01, so it snaps down to 1000. For 1030 Hz, log10 is about 3.0128, so it snaps up to
// 10^3.02.
TEST(ScalesTest, QuantizeEqFreqOnFiftiethDecadeGrid) {
    ExpectCases("QuantizeEqFreq", QuantizeEqFreq,
                {
                    {"1000 Hz stays 1000", 1000, 1000},
                    {"500 Hz is 10^2.7", 500, Pow10(2.7)},
                    {"1020 Hz is below the midpoint 10^3.01", 1020, 1000},
                    {"1030 Hz is 10^3.02", 1030, Pow10(3.02)},
                    {"5 Hz is 16", 5, 16},
                    {"30000 Hz is 20893", 30000, 20893},
                });
}

// The knob position is the decade exponent on the 0.02 grid, limited to 1.2 through 4.32.
// FreqFromKnob maps back and then applies the limit for the mode: knob 3.0 gives 1000 Hz, which
// mode 2 cuts to 302.
TEST(ScalesTest, CustomPointKnob) {
    EXPECT_FLOAT_EQ(FreqKnobPosition(1000), 3.0f);
    EXPECT_FLOAT_EQ(FreqKnobPosition(QuantizeEqFreq(1000)), 3.0f);
    EXPECT_FLOAT_EQ(FreqKnobPosition(100), 2.0f);
    EXPECT_FLOAT_EQ(FreqKnobPosition(500), 2.7f);  // 2.69897 / 0.02 = 134.95
    EXPECT_FLOAT_EQ(FreqKnobMinimum(), 1.2f);
    EXPECT_FLOAT_EQ(FreqKnobMaximum(), 4.32f);
    EXPECT_FLOAT_EQ(FreqKnobPosition(0), FreqKnobMinimum());
    EXPECT_FLOAT_EQ(FreqKnobPosition(kInf), FreqKnobMaximum());

    EXPECT_FLOAT_EQ(FreqFromKnob(3.0, 0), 1000.0f);
    EXPECT_FLOAT_EQ(FreqFromKnob(3.0, 2), 302.0f);
    EXPECT_FLOAT_EQ(FreqFromKnob(2.0, 2), 100.0f);
    EXPECT_FLOAT_EQ(FreqFromKnob(4.32, 0), Pow10(4.32));
    EXPECT_FLOAT_EQ(FreqFromKnob(1.2, 0), 16.0f);
}

// A step adds or subtracts 0.01 from the current exponent without snapping to the grid first, so
// 1005 Hz moves to 10^(log10 1005 + 0.01). A value above the limit for the mode comes down to that
// limit, not one step below it.
TEST(ScalesTest, StepCrossoverFreqIsOneHundredthDecadeLimited) {
    struct StepCase {
        const char* what;
        double hz;
        int direction;
        std::uint8_t mode;
        float want;
    };
    const StepCase cases[] = {
        {"up from 1000", 1000, +1, 0, Pow10(3.01)},
        {"down from 1000", 1000, -1, 0, Pow10(2.99)},
        {"off the grid stays off the grid", 1005, +1, 0, Pow10(std::log10(1005.0) + 0.01)},
        {"up at the top", 20893, +1, 0, 20893},
        {"up at the bass top", 302, +1, 2, 302},
        {"down from the bass top", 302, -1, 2, Pow10(std::log10(302.0) - 0.01)},
        {"down at the bottom", 16, -1, 0, 16},
        {"above the bass limit comes down to it", 1000, -1, 2, 302},
    };
    for (const StepCase& c : cases) {
        EXPECT_FLOAT_EQ(StepCrossoverFreq(c.hz, c.direction, c.mode), c.want) << c.what;
    }
    // These are the same upper limits the crossover quantizer tests expect for modes 0 and 2.
    EXPECT_FLOAT_EQ(MaxCrossoverFreq(0), 20893.0f);
    EXPECT_FLOAT_EQ(MaxCrossoverFreq(2), 302.0f);
}

TEST(ScalesTest, DelayTimeAndDistance) {
    // Delay time uses steps of 0.02 ms from 0 to 20. For example, 5.013 / 0.02 = 250.65, which
    // rounds to 251, giving 5.02 ms. The -0.02 row checks that the result is 0 and not -0.
    ExpectCases("QuantizeDelayTime", QuantizeDelayTime,
                {
                    {"on the grid", 5, 5},
                    {"rounds to 0.02", 5.013, 5.02f},
                    {"rounds down", 5.009, 5.0},
                    {"above 20", 25, 20},
                    {"negative", -1, 0},
                    {"tiny negative", -0.005, 0},
                    {"one step negative gives 0, not -0", -0.02, 0},
                });
    // Distance is converted to milliseconds at 34 cm per ms and then stored as a delay time. For
    // example, 700 / 34 is about 20.6 ms, which is cut to 20 ms, or 680 cm. The input 0.34 cm is
    // 0.01 ms, exactly half a step, so it rounds up to 0.02.
    ExpectCases("QuantizeDelayDistance", QuantizeDelayDistance,
                {
                    {"700 cm is 680 cm = 20 ms", 700, 20},
                    {"34 cm is 1 ms", 34, 1},
                    {"0.34 cm rounds up to 0.68 cm", 0.34, 0.02f},
                    {"0.3 cm rounds down", 0.3, 0},
                    {"negative", -10, 0},
                });
}

// Trim is typed in negative dB but stored as a positive amount in 0.1 dB steps from 0 to 30.
// Positive input stores 0, and TrimText adds the minus sign back for display.
TEST(ScalesTest, TrimIsTypedNegative) {
    ExpectCases("QuantizeTrim", QuantizeTrim,
                {
                    {"positive input is cut to 0 dB", 3, 0},
                    {"-40 is 30", -40, 30},
                    {"-12.34 is 12.3", -12.34, 12.3f},
                    {"-12.36 is 12.4", -12.36, 12.4f},
                    {"a little positive gives 0", 0.04, 0},
                    {"one step positive gives 0, not -0", 0.1, 0},
                    {"0", 0, 0},
                });
}

TEST(ScalesTest, QAndGain) {
    // Q uses 0.1 steps limited to the range 0.4 through 24.
    ExpectCases("QuantizeQ", QuantizeQ,
                {
                    {"0.1 is 0.4", 0.1, 0.4f},
                    {"30 is 24", 30, 24},
                    {"2.04 is 2.0", 2.04, 2.0f},
                    {"2.06 is 2.1", 2.06, 2.1f},
                    {"NaN reads as 0, i.e. 0.4", kNan, 0.4f},
                });
    // EQ gain uses 0.1 steps from -24 to 6, and exact halves round away from zero on both sides.
    ExpectCases("QuantizeEqGain", QuantizeEqGain,
                {
                    {"-30 is -24", -30, -24},
                    {"-0.26 is -0.3", -0.26, -0.3f},
                    {"0.26 is 0.3", 0.26, 0.3f},
                    {"-0.25 is half away from zero", -0.25, -0.3f},
                    {"0.25 is half away from zero", 0.25, 0.3f},
                    {"-0.04 is 0, not -0", -0.04, 0},
                    {"10 is 6", 10, 6},
                    {"-24 stays", -24, -24},
                });
}

// ---- typed text ----

// The whole text is the number: a decimal comma is a decimal point, the box's unit may follow,
// and anything else is no number at all, never the part before it.
TEST(ScalesTest, ParseTypedNumberReadsTheWholeText) {
    // A nullopt result means the text is rejected as a whole, so the box keeps its earlier value.
    struct ParseCase {
        const char* text;
        std::optional<double> want;
    };
    // clang-format off
    const ParseCase cases[] = {
        {"50", 50.0},          {" 12.5 Hz", 12.5},      {"50.00 %", 50.0},     {"50%", 50.0},
        {"-40", -40.0},        {"+3", 3.0},             {".5", 0.5},           {"5.", 5.0},
        {"2,5", 2.5},          {"1,75", 1.75},          {"-6,5 dB", -6.5},     {",5", 0.5},
        {"87,5 cm", 87.5},     {"2,50 ms", 2.5},        {" 1000 Hz ", 1000.0}, {"-0", 0.0},
        // Thousands of Hz, in any case.
        {"1,5k", 1500.0},      {"1.5 kHz", 1500.0},     {"2 KHZ", 2000.0},     {"3K", 3000.0},
        {"20 hz", 20.0},       {"-3 DB", -3.0},         {"7 MS", 7.0},
        // No number, or more than a number: the box goes back to what it showed.
        {"", std::nullopt},    {"   ", std::nullopt},   {" \t", std::nullopt},
        {"abc", std::nullopt}, {"-", std::nullopt},     {".", std::nullopt},  {",", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt},   {"Hz 100", std::nullopt},
        {"-12abc", std::nullopt}, {"1e3", std::nullopt}, {"0x10", std::nullopt},
        {"1.000,5", std::nullopt}, {"1,2,3", std::nullopt}, {"12 5", std::nullopt},
        {"- 5", std::nullopt}, {"--5", std::nullopt},   {"5 Hz Hz", std::nullopt},
        {"Hz", std::nullopt},  {"k", std::nullopt},     {"5 kms", std::nullopt},
        {"5 m", std::nullopt}, {"5 dBm", std::nullopt}, {"100 Hz.", std::nullopt},
    };
    // clang-format on
    for (const ParseCase& c : cases) {
        // The quoted text is printed on failure, so leading and trailing spaces in the input stay
        // visible.
        EXPECT_EQ(ParseTypedNumber(c.text), c.want) << '"' << c.text << '"';
    }
    // Digits beyond any double are no number either.
    EXPECT_EQ(ParseTypedNumber(std::string(400, '9')), std::nullopt);
}

// A box that names its unit takes only that unit.
TEST(ScalesTest, ParseTypedNumberTakesOnlyTheUnitOfItsBox) {
    // With TypedUnit::None, any unit is rejected. The Hz box also accepts the k suffix, which
    // multiplies by 1000.
    struct UnitCase {
        const char* text;
        TypedUnit unit;
        std::optional<double> want;
    };
    // clang-format off
    const UnitCase cases[] = {
        {"1,5k", TypedUnit::Hz, 1500.0},  {"1,5 kHz", TypedUnit::Hz, 1500.0},
        {"80 Hz", TypedUnit::Hz, 80.0},   {"80", TypedUnit::Hz, 80.0},
        {"5 dB", TypedUnit::Hz, {}},      {"5 ms", TypedUnit::Hz, {}},
        {"2,5 ms", TypedUnit::Ms, 2.5},   {"1,5k", TypedUnit::Ms, {}},
        {"2,5 cm", TypedUnit::Ms, {}},    {"87,5 cm", TypedUnit::Cm, 87.5},
        {"87,5 ms", TypedUnit::Cm, {}},   {"-6,5 dB", TypedUnit::Db, -6.5},
        {"-6 %", TypedUnit::Db, {}},      {"62,5 %", TypedUnit::Percent, 62.5},
        {"62,5 dB", TypedUnit::Percent, {}}, {"2,5", TypedUnit::None, 2.5},
        {"2,5 Hz", TypedUnit::None, {}},
    };
    // clang-format on
    for (const UnitCase& c : cases) {
        EXPECT_EQ(ParseTypedNumber(c.text, c.unit), c.want) << '"' << c.text << '"';
    }
}

// Typed entries from the text in the box to the value stored and the text shown after.
TEST(ScalesTest, TypedEntryRoundTrip) {
    // Each row holds typed text, the function that stores it, the expected stored value, the
    // function that shows it, and the expected shown text. The "700" rows show that distance is
    // stored in milliseconds, since the same stored value reads as 680.0 cm and as 20.00 ms.
    struct EntryCase {
        const char* text;
        float (*convert)(double);
        float want;
        std::string (*show)(float);
        const char* shown;
    };
    const EntryCase cases[] = {
        {"50", QuantizeLevel, 8, LevelText, "50.00 %"},
        {"120", QuantizeLevel, 16, LevelText, "100.00 %"},
        {"20000", Crossover0, Pow10(4.3), FreqText, "19953 Hz"},
        {"20000", Crossover2, 302, FreqText, "302 Hz"},
        {"5", Crossover0, 16, FreqText, "16 Hz"},
        {"3", QuantizeTrim, 0, TrimText, "0.0 dB"},
        {"-40", QuantizeTrim, 30, TrimText, "-30.0 dB"},
        {"700", QuantizeDelayDistance, 20, DelayDistanceText, "680.0 cm"},
        {"700", QuantizeDelayDistance, 20, DelayTimeText, "20.00 ms"},
        {"0.1", QuantizeQ, 0.4f, QText, "0.4"},
        {"-30", QuantizeEqGain, -24, GainText, "-24.0 dB"},
        {"-0.26", QuantizeEqGain, -0.3f, GainText, "-0.3 dB"},
        {"1000", QuantizeEqFreq, 1000, FreqText, "1000 Hz"},
        // Decimal commas and units as people type them.
        {"1,5k", Crossover0, Pow10(3.18), FreqText, "1514 Hz"},
        {"2,5", QuantizeDelayTime, 2.5f, DelayTimeText, "2.50 ms"},
        {"1,74 ms", QuantizeDelayTime, 1.74f, DelayTimeText, "1.74 ms"},
        {"-6,5 dB", QuantizeEqGain, -6.5f, GainText, "-6.5 dB"},
        {"-4,5 dB", QuantizeTrim, 4.5f, TrimText, "-4.5 dB"},
        {"62,5 %", QuantizeLevel, 10, LevelText, "62.50 %"},
    };
    for (const EntryCase& c : cases) {
        const std::optional<double> typed = ParseTypedNumber(c.text);
        // ASSERT ends the test on failure instead of continuing, because dereferencing an empty
        // optional on the next line would be invalid.
        ASSERT_TRUE(typed.has_value()) << c.text;
        const float value = c.convert(*typed);
        EXPECT_FLOAT_EQ(value, c.want) << c.text;
        EXPECT_EQ(c.show(value), c.shown) << c.text;
    }
}

// ---- display texts ----

TEST(ScalesTest, LevelTexts) {
    // The level text is the step times 6.25, shown with two decimals.
    EXPECT_EQ(LevelText(1), "6.25 %");
    EXPECT_EQ(LevelText(0), "0.00 %");
    // The bar percent drops the fraction: step 1 gives 6 (from 6.25) and step 15 gives 93 (from
    // 93.75).
    EXPECT_EQ(LevelBarPercent(1), 6);
    EXPECT_EQ(LevelBarPercent(15), 93);
    EXPECT_EQ(LevelBarPercent(16), 100);
    EXPECT_EQ(LevelBarPercent(0), 0);
}

TEST(ScalesTest, FrequencyTexts) {
    // Frequencies are shown rounded to whole hertz, so 15.5 is shown as 16.
    EXPECT_EQ(FreqText(Pow10(4.32)), "20893 Hz");
    EXPECT_EQ(FreqText(15.5f), "16 Hz");
    // The overview text for 10^3.01 (about 1023.3) is bare digits with no unit. When the flag is
    // false, it shows "-".
    EXPECT_EQ(OverviewFreqText(Pow10(3.01), true), "1023");
    EXPECT_EQ(OverviewFreqText(1000, false), "-");
    // Band indexes 0 through 26 have a text, and indexes outside that range give an empty string.
    EXPECT_EQ(BandFreqPressedText(0), "40 Hz");
    EXPECT_EQ(BandFreqPressedText(26), "16000 Hz");
    EXPECT_EQ(BandFreqPressedText(27), "");
    EXPECT_EQ(BandFreqPressedText(-1), "");
}

TEST(ScalesTest, FilterTypeText) {
    struct FilterCase {
        std::uint8_t hp, lp;
        bool beyond;
        const char* want;
    };
    // When the beyond flag is set, only the both-off case changes, from "OFF" to "-". Any active
    // filter still shows its name.
    const FilterCase cases[] = {
        {1, 0, false, "HPF"}, {0, 1, false, "LPF"}, {1, 1, false, "BPF"}, {0, 0, false, "OFF"},
        {0, 0, true, "-"},    {1, 0, true, "HPF"},  {0, 1, true, "LPF"},
    };
    for (const FilterCase& c : cases) {
        // Only the two filter flags are set, because these are the only fields FilterTypeText is
        // checked against here.
        ChannelRecord ch;
        ch.HighPassOn = c.hp;
        ch.LowPassOn = c.lp;
        EXPECT_EQ(FilterTypeText(ch, c.beyond), c.want) << int(c.hp) << int(c.lp) << c.beyond;
    }
}

TEST(ScalesTest, DelayTrimAndEqTexts) {
    EXPECT_EQ(DelayTimeText(QuantizeDelayTime(5.013)), "5.02 ms");
    // The stored value 0.02 ms times 34 cm per ms is 0.68 cm, shown with one decimal as "0.7 cm".
    EXPECT_EQ(DelayDistanceText(0.02f), "0.7 cm");
    EXPECT_EQ(TrimText(0), "0.0 dB");
    EXPECT_EQ(TrimText(12.3f), "-12.3 dB");

    ChannelRecord ch;
    ch.DelayTime = 1.5f;
    ch.Trim = 6.5f;
    // Both overview texts show "-" until DelayOn is set, even though Trim already holds 6.5.
    EXPECT_EQ(OverviewDelayText(ch), "-");
    EXPECT_EQ(OverviewTrimText(ch), "-");
    ch.DelayOn = 1;
    EXPECT_EQ(OverviewDelayText(ch), "1.50");
    EXPECT_EQ(OverviewTrimText(ch), "-6.5");

    EXPECT_EQ(EqStateText(ch, false), "ON");
    // On a channel that is beyond, the EQ state shows "-" whatever the value of EQBypass.
    EXPECT_EQ(EqStateText(ch, true), "-");
    ch.EQBypass = 1;
    EXPECT_EQ(EqStateText(ch, false), "OFF");
    EXPECT_EQ(EqStateText(ch, true), "-");

    EXPECT_EQ(GainText(6), "6.0 dB");
    EXPECT_EQ(QText(24), "24.0");
}

}  // namespace
}  // namespace vantrel
