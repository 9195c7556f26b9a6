// Writing a channel's EQ as a filter file (REW filter settings, Equalizer APO configuration).
#include <algorithm>
#include <optional>

#include "core/model/FilterFile.h"
#include "core/model/FilterText.h"
#include "core/model/TuneExchange.h"

namespace vantrel {

namespace {

using namespace eqfile;

// A filter as one written line, in the order ExportLines yields; crossover sections leave gain
// empty, so they write no Gain field.
struct FilterLine {
    std::string type;
    float fc;  // written exactly, so it reads back onto the same grid step
    std::optional<double> gain;
    double q;  // 0: none written
    // Decimals of the written Q: 4 for crossover sections, 2 for peaking filters.
    int qDecimals;
};

// The sections of a Butterworth crossover of `slope` dB/oct: both formats name them alike.
void AddCrossover(std::vector<FilterLine>& lines, bool highPass, float freq, std::uint8_t slope) {
    // The order from SlopeOrder is held to 1..kMaxButterworthOrder. Order 2 is a single HP/LP line
    // without Q, which the reader gives the Butterworth Q. Other orders write one HPQ/LPQ per pole
    // pair: order 4 gives Q 1.3066 and 0.5412, and order 3 gives Q 1.0000 followed by a
    // first-order HP1/LP1.
    const int order = std::clamp(SlopeOrder(slope), 1, kMaxButterworthOrder);
    const std::string first = highPass ? "HP1" : "LP1";
    if (order == 2) {
        lines.push_back({highPass ? "HP" : "LP", freq, std::nullopt, 0.0, 0});
        return;
    }
    for (const double q : ButterworthQs(order)) {
        lines.push_back({highPass ? "HPQ" : "LPQ", freq, std::nullopt, q, 4});
    }
    if (order % 2 == 1) lines.push_back({first, freq, std::nullopt, 0.0, 0});
}

// Lines come out as high-pass, low-pass, then the custom points that are not bypassed in slot
// order, then the graphic bands with nonzero gain, but the bands only while the EQ is not
// bypassed.
std::vector<FilterLine> ExportLines(const ChannelRecord& ch) {
    std::vector<FilterLine> lines;
    if (ch.HighPassOn != 0) AddCrossover(lines, true, ch.HighPassFreq, ch.HighPassSlope);
    if (ch.LowPassOn != 0) AddCrossover(lines, false, ch.LowPassFreq, ch.LowPassSlope);
    for (const EqPoint& p : ch.CustomEQ) {
        if (p.Bypass == 0) lines.push_back({"PK", p.Freq, p.Gain, p.Q, 2});
    }
    if (ch.EQBypass == 0) {
        for (int b = 0; b < kEqBandCount; ++b) {
            const EqPoint& band = ch.EQBand[At(b)];
            if (band.Gain != 0.0f) {
                lines.push_back(
                    {"PK", static_cast<float>(EqBandFrequencies[At(b)]), band.Gain, band.Q, 2});
            }
        }
    }
    return lines;
}

// Pad("3", 2, true) is " 3"; text already as wide as `width` is returned whole.
std::string Pad(std::string text, std::size_t width, bool left = false) {
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return left ? fill + text : text + fill;
}

}  // namespace

std::string ExportChannelEq(const ChannelRecord& channel, EqFileFormat format,
                            std::string_view title) {
    const bool rew = format == EqFileFormat::Rew;
    std::string out;
    if (rew) {
        out += "Filter Settings file\n\n";
        // OneLine keeps a title from spilling onto further lines that a reader would parse.
        if (!title.empty()) out += "Notes: " + OneLine(title) + "\n";
        out += "Equaliser: Generic\n\n";
    } else {
        if (!title.empty()) out += "# " + OneLine(title) + "\n";
        // Preamp and Delay are written only with the delay section on; importing either one
        // switches it on.
        if (channel.DelayOn != 0) {
            // 0.0 - Trim rather than -Trim gives +0.0 for a zero trim, so no "-0.0" is written.
            out += "Preamp: " + Fixed(0.0 - static_cast<double>(channel.Trim), 1) + " dB\n";
            out += "Delay: " + Fixed(channel.DelayTime, 2) + " ms\n";
        }
    }
    int n = 0;
    for (const FilterLine& line : ExportLines(channel)) {
        ++n;
        std::string text;
        if (rew) {
            // REW lines pad the number, type and values into columns; the APO branch joins the
            // same fields with single spaces.
            text = "Filter " + Pad(std::to_string(n), 2, true) + ": ON  " + Pad(line.type, 8) +
                   " Fc " + Pad(Real(line.fc), 8, true) + " Hz";
            if (line.gain) text += "  Gain " + Pad(Fixed(*line.gain, 1), 5, true) + " dB";
            // q is 0 for HP, LP, HP1 and LP1 lines, so those write no Q.
            if (line.q > 0.0) text += "  Q " + Pad(Fixed(line.q, line.qDecimals), 6, true);
        } else {
            text = "Filter " + std::to_string(n) + ": ON " + line.type + " Fc " + Real(line.fc) +
                   " Hz";
            if (line.gain) text += " Gain " + Fixed(*line.gain, 1) + " dB";
            if (line.q > 0.0) text += " Q " + Fixed(line.q, line.qDecimals);
        }
        out += text + "\n";
    }
    return out;
}

}  // namespace vantrel
