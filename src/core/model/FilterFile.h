#pragma once

// Filters as a filter file holds them, before they go onto the amplifier's grids, and the
// Butterworth sections both directions share. Internal to the model; callers use TuneExchange.h.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ParameterTable.h"

namespace vantrel::eqfile {

inline constexpr int kMaxButterworthOrder = 8;
inline constexpr double kButterworthQ = 0.70710678118654752;
// The highest Q of a custom point.
inline constexpr double kQHigh = param::PointQ.High;

enum class Kind { Peak, HighPass, LowPass };

struct Filter {
    std::string label;  // "Filter 3" or "Line 7"
    Kind kind = Kind::Peak;
    int order = 2;  // of a high- or low-pass section
    double fc = 1000.0;
    double gain = 0.0;
    double q = kButterworthQ;
};

struct ReadFile {
    std::vector<Filter> filters;
    std::optional<double> preampDb;
    std::optional<double> delayMs;
    int commands = 0;  // Preamp and Delay lines used
    std::vector<std::string> messages;
};

// The filters, Preamp and Delay of a file in either format, with a message for each line not used.
ReadFile ReadRew(std::string_view text);
ReadFile ReadApo(std::string_view text);

// Q of the second-order sections of a Butterworth filter of `order`, highest first.
inline std::vector<double> ButterworthQs(int order) {
    std::vector<double> qs;
    constexpr double kPi = 3.14159265358979323846;
    for (int k = 1; k <= order / 2; ++k) {
        qs.push_back(1.0 / (2.0 * std::sin((2 * k - 1) * kPi / (2.0 * order))));
    }
    return qs;
}

}  // namespace vantrel::eqfile
