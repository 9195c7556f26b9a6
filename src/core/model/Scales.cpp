#include "core/model/Scales.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <system_error>

#include "core/platform/IniFile.h"

namespace vantrel {

namespace {

// Half up for the non-negative values it is meant for: truncation of x + 0.5 toward zero.
double RoundHalfUp(double x) { return std::trunc(x + 0.5); }

// Limits that also catch NaN (a negative frequency's logarithm, say): anything that is not
// within or above the range ends up at the lower limit.
double Limit(double x, double lo, double hi) {
    if (x > hi) return hi;
    if (!(x >= lo)) return lo;
    return x;
}

// wcstod reads "nan"; a NaN typed or loaded is treated as text that does not parse, i.e. 0.
double NoNan(double x) { return std::isnan(x) ? 0.0 : x; }

// Stored results are 32-bit floats. Adding +0 turns a -0 (truncating -0.5 gives -0) into 0, so a
// value of zero never shows or saves as "-0.0".
float Store(double x) { return static_cast<float>(x) + 0.0f; }

double LogGridFreq(double hz, double step, double upper) {
    const double k = RoundHalfUp((std::log10(NoNan(hz)) - 1.0) / step);
    const double f = std::pow(10.0, 1.0 + step * k);
    return Limit(f, kMinFreq, upper);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
    // Only a huge value (a float near FLT_MAX printed with "%.2f") gets here.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

double LevelPercent(float levelVal) { return static_cast<double>(levelVal) * 0.0625 * 100.0; }

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithFolded(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (FoldAscii(tail[i]) != FoldAscii(suffix[i])) return false;
    }
    return true;
}

struct UnitSuffix {
    const char* text;
    TypedUnit unit;
    double scale;
};

// "kHz" before "Hz" and "k", which it ends with or starts with.
constexpr UnitSuffix kUnitSuffixes[] = {
    {"kHz", TypedUnit::Hz, 1000.0}, {"Hz", TypedUnit::Hz, 1.0}, {"k", TypedUnit::Hz, 1000.0},
    {"ms", TypedUnit::Ms, 1.0},     {"cm", TypedUnit::Cm, 1.0}, {"dB", TypedUnit::Db, 1.0},
    {"%", TypedUnit::Percent, 1.0},
};

}  // namespace

float QuantizeLevel(double percent) {
    constexpr double kTop = param::LevelVal.High;
    const double level = NoNan(percent) * kTop / 100.0;
    if (level > kTop) return static_cast<float>(kTop);
    if (level < 0.0) return 0.0f;
    return Store(RoundHalfUp(level));
}

float MaxCrossoverFreq(std::uint8_t mode) { return IsBassMode(mode) ? kMaxBassFreq : kMaxFreq; }

float QuantizeCrossoverFreq(double hz, std::uint8_t mode) {
    return Store(LogGridFreq(hz, param::HighPassFreq.Step, MaxCrossoverFreq(mode)));
}

float QuantizeEqFreq(double hz) { return Store(LogGridFreq(hz, kEqFreqStepDecades, kMaxFreq)); }

float QuantizeEqGain(double db) {
    const double steps = NoNan(db) / kEqGainStepDb;
    const double k = steps >= 0.0 ? std::trunc(steps + 0.5) : std::trunc(steps - 0.5);
    return Store(Limit(k * kEqGainStepDb, kPointGainMinDb, kEqGainMaxDb));
}

float QuantizeQ(double q) {
    return Store(Limit(RoundHalfUp(NoNan(q) / kEqQStep) * kEqQStep, kEqQMin, kEqQMax));
}

float QuantizeDelayTime(double ms) {
    constexpr ParamSpec spec = param::DelayTime;
    return Store(Limit(RoundHalfUp(NoNan(ms) / spec.Step) * spec.Step, spec.Low, spec.High));
}

float QuantizeDelayDistance(double cm) {
    const double d = Limit(RoundHalfUp(NoNan(cm) / 0.68) * 0.68, 0.0, 680.0);
    return Store(d / kCmPerMs);
}

float QuantizeTrim(double typedDb) {
    const double x = -NoNan(typedDb);
    constexpr ParamSpec spec = param::Trim;
    return Store(Limit(RoundHalfUp(x / spec.Step) * spec.Step, spec.Low, spec.High));
}

float FreqKnobPosition(double hz) {
    // A frequency that has no logarithm (0, negative, NaN, infinite) sits at the knob's end.
    const double f = (hz > 0.0) ? (std::isinf(hz) ? kMaxFreq : hz) : kMinFreq;
    return Store(RoundHalfUp(std::log10(f) / 0.02) * 0.02);
}

float FreqKnobMinimum() { return FreqKnobPosition(kMinFreq); }
float FreqKnobMaximum() { return FreqKnobPosition(kMaxFreq); }

float TrimFromKnob(double knobValue) { return QuantizeTrim(-knobValue); }

float FreqFromKnob(double knobValue, std::uint8_t mode) {
    return QuantizeCrossoverFreq(std::pow(10.0, NoNan(knobValue)), mode);
}

float StepCrossoverFreq(double hz, int direction, std::uint8_t mode) {
    constexpr double kStep = param::HighPassFreq.Step;
    const double step = direction > 0 ? kStep : (direction < 0 ? -kStep : 0.0);
    const double f = std::pow(10.0, std::log10(NoNan(hz)) + step);
    return Store(Limit(f, kMinFreq, MaxCrossoverFreq(mode)));
}

std::optional<double> ParseTypedNumber(std::string_view text, TypedUnit unit) {
    text = TrimBlanks(text);
    double scale = 1.0;
    for (const UnitSuffix& suffix : kUnitSuffixes) {
        if ((unit == suffix.unit || unit == TypedUnit::Any) && EndsWithFolded(text, suffix.text)) {
            text.remove_suffix(std::string_view(suffix.text).size());
            text = TrimBlanks(text);
            scale = suffix.scale;
            break;
        }
    }
    // The number itself: sign, digits, one decimal mark, digits; nothing else.
    std::string number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number += '-';
        ++i;
    }
    bool digits = false;
    bool mark = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            number += c;
        } else if ((c == '.' || c == ',') && !mark) {
            mark = true;
            number += '.';
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    double value = 0.0;
    const char* first = number.data();
    const auto [end, ec] = std::from_chars(first, first + number.size(), value);
    if (ec != std::errc{} || end != first + number.size()) return std::nullopt;
    value *= scale;
    if (!std::isfinite(value)) return std::nullopt;
    return value + 0.0;  // "-0" is 0
}

std::string LevelText(float levelVal) { return Format("%.2f %%", LevelPercent(levelVal)); }

int LevelBarPercent(float levelVal) {
    const double percent = std::trunc(LevelPercent(levelVal));
    if (std::isnan(percent)) return 0;
    if (percent >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (percent <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(percent);
}

std::string FreqText(float hz) { return Format("%.0f Hz", static_cast<double>(hz)); }

std::string OverviewFreqText(float hz, bool on) {
    // "%0.f": field width 0, precision 0 - the same digits as "%.0f".
    return on ? Format("%0.f", static_cast<double>(hz)) : std::string("-");
}

std::string FilterTypeText(const ChannelRecord& ch, bool beyondEffectiveCount) {
    const bool hp = ch.HighPassOn != 0;
    const bool lp = ch.LowPassOn != 0;
    if (hp && lp) return "BPF";
    if (hp) return "HPF";
    if (lp) return "LPF";
    // A channel beyond the effective count with a filter on still shows its filter type: it is
    // what the record holds, and such a channel is normally reset with both filters off.
    return beyondEffectiveCount ? "-" : "OFF";
}

std::string DelayTimeText(float ms) { return Format("%.2f ms", static_cast<double>(ms)); }

std::string DelayDistanceText(float ms) {
    return Format("%.1f cm", static_cast<double>(ms) * kCmPerMs);
}

std::string TrimText(float trim) { return Format("%.1f dB", 0.0 - static_cast<double>(trim)); }

std::string OverviewDelayText(const ChannelRecord& ch) {
    return ch.DelayOn != 0 ? Format("%.2f", static_cast<double>(ch.DelayTime)) : std::string("-");
}

std::string OverviewTrimText(const ChannelRecord& ch) {
    return ch.DelayOn != 0 ? Format("%.1f", 0.0 - static_cast<double>(ch.Trim)) : std::string("-");
}

std::string EqStateText(const ChannelRecord& ch, bool beyondEffectiveCount) {
    if (beyondEffectiveCount) return "-";
    return ch.EQBypass == 0 ? "ON" : "OFF";
}

std::string GainText(float db) { return Format("%.1f dB", static_cast<double>(db)); }

std::string QText(float q) { return Format("%.1f", static_cast<double>(q)); }

std::string BandFreqPressedText(int band) {
    if (band < 0 || band >= kEqBandCount) return {};
    return Format("%d Hz", EqBandFrequencies[static_cast<std::size_t>(band)]);
}

}  // namespace vantrel
