#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/ParameterModel.h"

namespace vantrel {

// Frequency limits of crossovers and custom points, from the parameter table.
inline constexpr float kMinFreq = static_cast<float>(param::HighPassFreq.Low);
inline constexpr float kMaxFreq = static_cast<float>(param::HighPassFreq.High);
inline constexpr float kMaxBassFreq = static_cast<float>(param::kBassCrossoverHigh);  // Mode 2
inline constexpr float kCmPerMs = 34.0f;
// Grids and limits of the EQ values; the quantizers below apply them, the fitter reads them.
inline constexpr double kEqFreqStepDecades = param::PointFreq.Step;  // custom point, typed
inline constexpr double kEqGainStepDb = param::PointGain.Step;
inline constexpr double kPointGainMinDb = param::PointGain.Low;
inline constexpr double kBandGainMinDb = param::BandGain.Low;
inline constexpr double kEqGainMaxDb = param::PointGain.High;
inline constexpr double kEqQStep = param::PointQ.Step;
inline constexpr double kEqQMin = param::PointQ.Low;
inline constexpr double kEqQMax = param::PointQ.High;
static_assert(param::BandGain.High == kEqGainMaxDb && param::BandGain.Step == kEqGainStepDb,
              "points and bands share the top gain and the gain grid");
static_assert(param::LowPassFreq.Low == kMinFreq && param::PointFreq.High == kMaxFreq,
              "crossovers and custom points share the frequency range");

// Typed or loaded values onto their grids and limits. Every result is a 32-bit float; rounding is
// half up (truncate(x + 0.5)) unless the function says otherwise.
float QuantizeLevel(double percent);
float QuantizeCrossoverFreq(double hz, std::uint8_t mode);
float QuantizeEqFreq(double hz);
float QuantizeEqGain(double db);
float QuantizeQ(double q);
float QuantizeDelayTime(double ms);
float QuantizeDelayDistance(double cm);  // returns DelayTime in ms
float QuantizeTrim(double typedDb);      // typed as a negative number, returns attenuation
float FreqKnobPosition(double hz);
// Custom point frequency from a knob value in log10(Hz).
float FreqFromKnob(double knobValue, std::uint8_t mode);
// Trim (attenuation in dB) from its knob, which turns from 0 dB to the most attenuation, on the
// trim's grid.
float TrimFromKnob(double knobValue);
// One plus/minus step of a crossover frequency (direction +1 or -1), limited.
float StepCrossoverFreq(double hz, int direction, std::uint8_t mode);
float MaxCrossoverFreq(std::uint8_t mode);

// The unit an edit box shows after its number. Any takes each of them.
enum class TypedUnit { None, Hz, Ms, Cm, Db, Percent, Any };

// Text typed into a box, read whole: blanks around, an optional sign, digits with at most one
// decimal point or decimal comma ("2,5" is 2.5), then optionally the box's unit, in any case:
// "Hz", "kHz" or "k" (thousands: "1,5k" is 1500), "ms", "cm", "dB", "%". Nothing for an empty
// box and for anything else ("-12abc", "1.000,5", "1e3", "nan", "5 dB" in a box of Hz): such an
// edit changes nothing, where reading part of the text would send a wrong value.
std::optional<double> ParseTypedNumber(std::string_view text, TypedUnit unit = TypedUnit::Any);

// Display texts.
std::string LevelText(float levelVal);             // "%.2f %%" of LevelVal x 6.25
int LevelBarPercent(float levelVal);               // LevelVal x 6.25, truncated
std::string FreqText(float hz);                    // "%.0f Hz"
std::string OverviewFreqText(float hz, bool on);   // "%0.f" or "-"
// "HPF", "LPF", "BPF", "OFF"; "-" for a channel beyond the effective count with both filters off.
std::string FilterTypeText(const ChannelRecord& ch, bool beyondEffectiveCount);
std::string DelayTimeText(float ms);               // "%.2f ms"
std::string DelayDistanceText(float ms);           // "%.1f cm" of ms x 34
std::string TrimText(float trim);                  // "%.1f dB" of 0 - Trim
std::string OverviewDelayText(const ChannelRecord& ch);  // "%.2f" or "-"
std::string OverviewTrimText(const ChannelRecord& ch);   // "%.1f" or "-"
std::string EqStateText(const ChannelRecord& ch, bool beyondEffectiveCount);  // "ON", "OFF", "-"
std::string GainText(float db);                    // "%.1f dB"
std::string QText(float q);                        // "%.1f"
std::string BandFreqPressedText(int band);         // "%d Hz" of EqBandFrequencies[band]

// Range of the custom point frequency knob in log10(Hz): FreqKnobPosition of 16 Hz and of
// 20893 Hz (1.2 and 4.32).
float FreqKnobMinimum();
float FreqKnobMaximum();

}  // namespace vantrel
