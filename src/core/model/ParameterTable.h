#pragma once

// The parameter table: every value of a channel with its preset key, its format in a preset, what
// the amplifier sees of it, the part of the channel it belongs to, its range, grid and default.
// The model's defaults, resets and copies, the presets, the tune comparison, the store and
// download conversions, the filter import, the dragged curve points and the skin's controls read
// their limits and defaults from here; the image words of each group of values are in
// ImageWords.h.
//
// A new channel value is a field in ChannelRecord, a row here and a line in VisitChannelParams;
// when the amplifier plays it, a word group in ImageWords.cpp too.

#include <cstddef>
#include <cstdint>

namespace vantrel {

// How a value is written into a preset and read back.
enum class ParamFormat : std::uint8_t {
    Flag,   // 0 or 1; any other number reads as 1
    Slope,  // one of kCrossoverSlopes, the nearest (a tie to the steeper one)
    Whole,  // a float field written as a whole number
    Real,   // a float field with the digits it needs to read back exactly
};

// What the amplifier sees of a value.
enum class ParamReach : std::uint8_t {
    Image,  // it decides words of the device image (or the switch record)
    Tune,   // part of the tune, but not in the image: a band's centre and Q, drawn by the curves
    Own,    // the window's own (the locks): never sent and never compared
};

// The part of a channel a value belongs to: the pair strip, the delay section (which the strip
// carries but a copy may leave) or the EQ.
enum class ParamPart : std::uint8_t { Strip, Delay, Eq };

struct ParamSpec {
    const char* Key;  // preset key below its channel, point or band prefix; nullptr: not saved
    ParamFormat Format;
    ParamReach Reach;
    ParamPart Part;
    double Low;  // range: a preset, a download, an import and a drag are held within it
    double High;
    double Step;  // the grid typed values land on: linear, in decades for frequencies; 0: none
    double Default;
    double BassDefault;  // the default in a bass model (kBassMode)
};

namespace param {

using enum ParamFormat;
using enum ParamReach;
using enum ParamPart;
using P = ParamSpec;

// clang-format off
//                               key                format reach  part   low  high   step def  bass
inline constexpr P Mute         {nullptr,           Flag,  Image, Strip, 0,   1,     0,   0,   0};
inline constexpr P LevelLock    {"Levle\\Lock",     Flag,  Own,   Strip, 0,   1,     0,   0,   0};
inline constexpr P LevelVal     {"Levle\\LevelVal", Whole, Image, Strip, 0,   16,    1,   1,   1};
inline constexpr P HighPassOn   {"HighPass\\ON",    Flag,  Image, Strip, 0,   1,     0,   0,   0};
inline constexpr P HighPassLock {"HighPass\\Lock",  Flag,  Own,   Strip, 0,   1,     0,   0,   0};
inline constexpr P HighPassSlope{"HighPass\\Slope", Slope, Image, Strip, 6,   48,    0,   6,   6};
inline constexpr P HighPassFreq {"HighPass\\Freq",  Real,  Image, Strip, 16,  20893, .01, 50,  50};
inline constexpr P LowPassOn    {"LowPass\\ON",     Flag,  Image, Strip, 0,   1,     0,   0,   1};
inline constexpr P LowPassLock  {"LowPass\\Lock",   Flag,  Own,   Strip, 0,   1,     0,   0,   0};
inline constexpr P LowPassSlope {"LowPass\\Slope",  Slope, Image, Strip, 6,   48,    0,   6,   48};
inline constexpr P LowPassFreq  {"LowPass\\Freq",   Real,  Image, Strip, 16,  20893, .01, 1e4, 302};
inline constexpr P DelayOn      {"Delay\\ON",       Flag,  Image, Delay, 0,   1,     0,   0,   0};
inline constexpr P DelayTime    {"Delay\\Time",     Real,  Image, Delay, 0,   20,    .02, 0,   0};
inline constexpr P Trim         {"Delay\\Trim",     Real,  Image, Delay, 0,   30,    .1,  0,   0};
inline constexpr P EQBypass     {"EQ\\Bypass",      Flag,  Image, Eq,    0,   1,     0,   0,   0};
// A custom point, below "EQ\CustomEQn\".
inline constexpr P PointFreq    {"Freq",            Real,  Image, Eq,    16,  20893, .02, 1e3, 100};
inline constexpr P PointGain    {"Gain",            Real,  Image, Eq,    -24, 6,     .1,  0,   0};
inline constexpr P PointQ       {"Q",               Real,  Image, Eq,    .4,  24,    .1,  3,   3};
inline constexpr P PointBypass  {"Bypass",          Flag,  Image, Eq,    0,   1,     0,   0,   0};
// A graphic band, below "EQ\EQBandn\". The default of its centre is the band's own frequency
// (EqBandFrequencies).
inline constexpr P BandGain     {"Gain",            Real,  Image, Eq,    -15, 6,     .1,  0,   0};
inline constexpr P BandQ        {"Q",               Real,  Tune,  Eq,    .4,  24,    .1,  3,   3};
inline constexpr P BandFreq     {"Freq",            Whole, Tune,  Eq,    16,  20893, 0,   0,   0};
// clang-format on

// A bass model's crossovers end where its low-pass starts.
inline constexpr double kBassCrossoverHigh = LowPassFreq.BassDefault;

}  // namespace param

// A default as the model's field holds it.
template <typename T>
constexpr T DefaultOf(const ParamSpec& spec) {
    return static_cast<T>(spec.Default);
}

// Where a visited value sits: in the channel itself, or in custom point or band `Index`.
struct ParamPlace {
    enum class Kind : std::uint8_t { Channel, Point, Band };
    Kind What = Kind::Channel;
    int Index = 0;
};

// Calls v(spec, place, field...) for every value of a channel, in preset order, with the same
// field of each channel given: one ChannelRecord (const or not) to read or write, two to compare
// or copy.
template <typename Visitor, typename First, typename... More>
constexpr void VisitChannelParams(Visitor&& v, First& first, More&... more) {
    const ParamPlace here{};
    v(param::Mute, here, first.Mute, more.Mute...);
    v(param::LevelLock, here, first.LevelLock, more.LevelLock...);
    v(param::LevelVal, here, first.LevelVal, more.LevelVal...);
    v(param::HighPassOn, here, first.HighPassOn, more.HighPassOn...);
    v(param::HighPassLock, here, first.HighPassLock, more.HighPassLock...);
    v(param::HighPassSlope, here, first.HighPassSlope, more.HighPassSlope...);
    v(param::HighPassFreq, here, first.HighPassFreq, more.HighPassFreq...);
    v(param::LowPassOn, here, first.LowPassOn, more.LowPassOn...);
    v(param::LowPassLock, here, first.LowPassLock, more.LowPassLock...);
    v(param::LowPassSlope, here, first.LowPassSlope, more.LowPassSlope...);
    v(param::LowPassFreq, here, first.LowPassFreq, more.LowPassFreq...);
    v(param::DelayOn, here, first.DelayOn, more.DelayOn...);
    v(param::DelayTime, here, first.DelayTime, more.DelayTime...);
    v(param::Trim, here, first.Trim, more.Trim...);
    v(param::EQBypass, here, first.EQBypass, more.EQBypass...);
    for (std::size_t j = 0; j < first.CustomEQ.size(); ++j) {
        const ParamPlace at{ParamPlace::Kind::Point, static_cast<int>(j)};
        v(param::PointFreq, at, first.CustomEQ[j].Freq, more.CustomEQ[j].Freq...);
        v(param::PointGain, at, first.CustomEQ[j].Gain, more.CustomEQ[j].Gain...);
        v(param::PointQ, at, first.CustomEQ[j].Q, more.CustomEQ[j].Q...);
        v(param::PointBypass, at, first.CustomEQ[j].Bypass, more.CustomEQ[j].Bypass...);
    }
    for (std::size_t b = 0; b < first.EQBand.size(); ++b) {
        const ParamPlace at{ParamPlace::Kind::Band, static_cast<int>(b)};
        v(param::BandGain, at, first.EQBand[b].Gain, more.EQBand[b].Gain...);
        v(param::BandQ, at, first.EQBand[b].Q, more.EQBand[b].Q...);
        v(param::BandFreq, at, first.EQBand[b].Freq, more.EQBand[b].Freq...);
    }
}

}  // namespace vantrel
