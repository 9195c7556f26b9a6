// Fitting the filters read from a file onto the amplifier's grids: custom points or graphic bands,
// crossovers, trim and delay.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/model/FilterFile.h"
#include "core/model/FilterText.h"
#include "core/model/Scales.h"
#include "core/model/TuneExchange.h"

namespace vantrel {

namespace {

using namespace eqfile;

constexpr double kBandGainLow = param::BandGain.Low;
constexpr double kBandGainHigh = param::BandGain.High;
// Sections within 1% of each other's frequency belong to one crossover; a Q within 2% of a
// Butterworth Q is that Q written with two decimals.
constexpr double kSameFreq = 0.01;
constexpr double kSameQ = 0.02;

// The top of a frequency range is a value of its own: a typed frequency beyond it is held as the
// limit, which lies between two grid steps. Written out exactly and read back, it stays the limit
// rather than moving to the step below.
float AtLimitOr(float quantised, double in, float limit) {
    // A file Fc whose float is exactly `limit` keeps the limit even where quantising would move it
    // a step lower; any other value takes the quantised step.
    return static_cast<float>(in) == limit ? limit : quantised;
}

// A range as the messages name it: "16..20893", "-24..+6".
std::string RangeText(double low, double high) {
    return Short(low) + ".." + (low < 0.0 && high > 0.0 ? "+" : "") + Short(high);
}

std::string RangeText(const ParamSpec& spec) { return RangeText(spec.Low, spec.High); }

// Import state shared by the steps of ImportChannelEq: the channel being built, its messages and
// its count of used file lines, plus the amplifier mode that sets the crossover range.
struct Imported {
    EqImport result;
    std::uint8_t mode = 0;

    void Note(const std::string& text) { result.messages.push_back(text); }

    // A message when `in` was limited to [lo, hi] or moved more than 1% (relative) onto a grid.
    void NoteValue(const std::string& label, const char* what, const char* unit, double in,
                   float out, double lo, double hi, const std::string& range, const char* grid) {
        const double o = static_cast<double>(out);
        // Out of range takes precedence over rounding, so one value gets at most one message; a
        // null `grid` reports only the range. Example: if Fc 1000 came out as 1012, the difference
        // 12 exceeds 10 and is reported as rounded.
        if (in < lo || in > hi) {
            Note(label + ": " + what + " " + Short(in) + unit + " limited to " + Short(o) + unit +
                 " (" + range + ")");
        } else if (grid != nullptr && std::abs(o - in) > 0.01 * std::abs(in)) {
            Note(label + ": " + what + " " + Short(in) + unit + " rounded to " + Short(o) + unit +
                 " (" + grid + ")");
        }
    }

    // Quantises a peaking filter onto a custom point and switches the point on; Fc, gain and Q may
    // each add their own message.
    EqPoint Point(const Filter& f) {
        EqPoint point;
        point.Freq = AtLimitOr(QuantizeEqFreq(f.fc), f.fc, kMaxFreq);
        point.Gain = QuantizeEqGain(f.gain);
        point.Q = QuantizeQ(f.q);
        point.Bypass = 0;
        const ParamSpec& freq = param::PointFreq;
        const ParamSpec& gain = param::PointGain;
        const ParamSpec& q = param::PointQ;
        NoteValue(f.label, "Fc", " Hz", f.fc, point.Freq, freq.Low, freq.High,
                  "custom point range " + RangeText(freq) + " Hz",
                  "custom point steps of 1/50 decade");
        NoteValue(f.label, "gain", " dB", f.gain, point.Gain, gain.Low, gain.High,
                  "custom point range " + RangeText(gain) + " dB", nullptr);
        NoteValue(f.label, "Q", "", f.q, point.Q, q.Low, q.High, "Q range " + RangeText(q),
                  "Q steps of 0.1");
        return point;
    }
};

std::string Describe(const Filter& f) {
    return f.label + " (PK " + Short(f.fc) + " Hz, " + Short(f.gain) + " dB)";
}

void ImportPoints(const std::vector<Filter>& peaks, Imported& imp) {
    // The strongest four, kept in file order.
    std::vector<std::size_t> order(peaks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted by falling absolute gain; stable_sort keeps file order among equal gains,
    // so a tie goes to the earlier filter.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::abs(peaks[a].gain) > std::abs(peaks[b].gain);
    });
    std::vector<bool> kept(peaks.size(), false);
    // Example with four points: gains 1, -5, 2, 4, -3, 0.5 keep the second to fifth filters
    // (|gain| 5, 4, 3, 2), and the first and last are dropped.
    for (std::size_t i = 0; i < order.size() && i < At(kCustomPointCount); ++i)
        kept[order[i]] = true;

    // Points that are not bypassed first, so an exported channel comes back point for point.
    std::vector<int> slots;
    // Pass 0 collects the slots in use and pass 1 the bypassed ones, each in slot order.
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < kCustomPointCount; ++j) {
            const bool bypassed = imp.result.channel.CustomEQ[At(j)].Bypass != 0;
            if (bypassed == (pass == 1)) slots.push_back(j);
        }
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (!kept[i]) {
            imp.Note(Describe(peaks[i]) +
                     " dropped: only the four strongest peaking filters fit the custom points");
            continue;
        }
        // Kept filters fill those slots in file order; a bypassed slot that receives one is
        // switched on by Point.
        imp.result.channel.CustomEQ[At(slots[next++])] = imp.Point(peaks[i]);
        ++imp.result.applied;
    }
    // Remaining slots that are on get zero gain, so old points do not stack with the file's
    // filters; bypassed slots are left as they were.
    for (; next < slots.size(); ++next) {
        EqPoint& point = imp.result.channel.CustomEQ[At(slots[next])];
        if (point.Bypass == 0) point.Gain = 0.0f;
    }
}

// The band whose centre is nearest to `hz` on a log scale.
int NearestBand(double hz) {
    int best = 0;
    double bestDistance = 1e300;
    for (int b = 0; b < kEqBandCount; ++b) {
        // A log distance weighs a frequency ratio the same everywhere; on an exact tie the lower
        // band wins, since only a smaller distance replaces `best`.
        const double d = std::abs(std::log(hz / EqBandFrequencies[At(b)]));
        if (d < bestDistance) {
            bestDistance = d;
            best = b;
        }
    }
    return best;
}

// Each peaking filter's gain is added to the sum of its nearest band, and the bands keep their
// fixed Q. Every band's gain is then rewritten from its sum, so bands that no filter reached are
// set from a sum of 0.
void ImportBands(const std::vector<Filter>& peaks, Imported& imp) {
    std::array<double, kEqBandCount> sums{};
    std::array<bool, kEqBandCount> hit{};
    // Half the third-octave spacing of the bands, and a little for the rounded band centres.
    const double halfBand = std::log(2.0) / 6.0 * 1.05;
    for (const Filter& f : peaks) {
        const int b = NearestBand(f.fc);
        const double centre = EqBandFrequencies[At(b)];
        const std::string band = "band " + std::to_string(b + 1) + " (" + Short(centre) + " Hz)";
        // halfBand is about 0.121, so a filter up to roughly 12.9% away from a centre still counts
        // as inside that band.
        if (std::abs(std::log(f.fc / centre)) > halfBand) {
            imp.Note(f.label + ": Fc " + Short(f.fc) + " Hz is outside the bands (" +
                     Short(EqBandFrequencies.front()) + ".." + Short(EqBandFrequencies.back()) +
                     " Hz); added to " + band);
        }
        const double bandQ = imp.result.channel.EQBand[At(b)].Q;
        // A Q more than 1.5 times off the band's Q, in either direction, is reported; the gain is
        // added either way.
        if (f.q > bandQ * 1.5 || f.q < bandQ / 1.5) {
            imp.Note(f.label + ": Q " + Short(f.q) + " differs from the bands' fixed Q " +
                     Short(bandQ) + "; added to " + band + " with Q " + Short(bandQ));
        }
        sums[At(b)] += f.gain;
        hit[At(b)] = true;
        ++imp.result.applied;
    }
    for (int b = 0; b < kEqBandCount; ++b) {
        const double sum = sums[At(b)];
        // The sum is quantised before clamping; the note appears only for bands that some filter
        // reached, and it compares the raw sum with the band range.
        float gain = QuantizeEqGain(sum);
        gain =
            std::clamp(gain, static_cast<float>(kBandGainLow), static_cast<float>(kBandGainHigh));
        if (hit[At(b)] && (sum < kBandGainLow || sum > kBandGainHigh)) {
            imp.Note("Band " + std::to_string(b + 1) + " (" + Short(EqBandFrequencies[At(b)]) +
                     " Hz): " + Short(sum) + " dB from the filters limited to " +
                     Short(static_cast<double>(gain)) + " dB (band range " +
                     RangeText(param::BandGain) + " dB)");
        }
        imp.result.channel.EQBand[At(b)].Gain = gain;
    }
}

// Takes the first listed slope at or above 6 dB/oct per order, and the steepest listed one beyond
// them all; order 3 asks for 18 dB/oct.
int SlopeOfOrder(int order) {
    for (const int slope : kCrossoverSlopes) {
        if (slope >= 6 * order) return slope;
    }
    return kCrossoverSlopes.back();
}

// One order is counted per first-order section and two per second-order section. The test holds
// only with at most one first-order section, an order up to kMaxButterworthOrder, and the Qs
// sorted highest first each within 2% of ButterworthQs. Example: Q 1.31 and 0.54 give order 4
// against 1.3066 and 0.5412, off by 0.3% and 0.2%.
bool IsButterworth(const std::vector<const Filter*>& sections, int& order) {
    int firstOrder = 0;
    std::vector<double> qs;
    for (const Filter* s : sections) {
        if (s->order == 1)
            ++firstOrder;
        else
            qs.push_back(s->q);
    }
    order = firstOrder + 2 * static_cast<int>(qs.size());
    if (firstOrder > 1 || order > kMaxButterworthOrder) return false;
    if (firstOrder != order % 2) return false;
    std::sort(qs.begin(), qs.end(), std::greater<>());
    const std::vector<double> expected = ButterworthQs(order);
    for (std::size_t i = 0; i < qs.size(); ++i) {
        if (std::abs(qs[i] - expected[i]) > kSameQ * expected[i]) return false;
    }
    return true;
}

// Sections of `kind` within 1% of the first one's Fc form the crossover, and later sections are
// dropped with a note. A group that is not Butterworth is cut to its first section and that
// section's order is used. Slope, Fc and the on switch go into the channel.
void ImportCrossover(const std::vector<Filter>& filters, Kind kind, Imported& imp) {
    std::vector<const Filter*> all;
    for (const Filter& f : filters) {
        if (f.kind == kind) all.push_back(&f);
    }
    if (all.empty()) return;
    const char* name = kind == Kind::HighPass ? "high-pass" : "low-pass";
    // The first section in file order sets the reference frequency and the Fc that is stored.
    const double fc = all.front()->fc;
    std::vector<const Filter*> group;
    for (const Filter* f : all) {
        if (std::abs(f->fc - fc) <= kSameFreq * fc) {
            group.push_back(f);
        } else {
            imp.Note(f->label + ": a further " + name + " at " + Short(f->fc) +
                     " Hz dropped (one " + name + " per channel)");
        }
    }
    int order = 0;
    if (!IsButterworth(group, order)) {
        const Filter* first = group.front();
        order = first->order;
        if (group.size() > 1) {
            std::string dropped;
            for (std::size_t i = 1; i < group.size(); ++i) {
                dropped += (i > 1 ? ", " : "") + group[i]->label;
            }
            imp.Note(first->label + ": the " + name + " sections at " + Short(fc) +
                     " Hz do not make a Butterworth filter; kept this one, dropped " + dropped);
        } else if (order == 2 && std::abs(first->q - kButterworthQ) > kSameQ * kButterworthQ) {
            imp.Note(first->label + ": Q " + Short(first->q) + " taken as a 12 dB/oct " + name +
                     " with the Butterworth Q 0.71");
        }
        // From here only the kept section counts as applied.
        group.resize(1);
    }
    const int slope = SlopeOfOrder(order);
    if (slope != 6 * order) {
        imp.Note(group.front()->label + ": " + std::to_string(6 * order) + " dB/oct " + name +
                 " set to " + std::to_string(slope) + " dB/oct (slopes 6, 12, 24, 36, 48)");
    }
    // Quantised on the crossover grid of imp.mode; an Fc written exactly as that mode's top stays
    // at the top.
    const float freq =
        AtLimitOr(QuantizeCrossoverFreq(fc, imp.mode), fc, MaxCrossoverFreq(imp.mode));
    const double top = MaxCrossoverFreq(imp.mode);
    const std::string range = "crossover range " + RangeText(kMinFreq, top) + " Hz" +
                              (IsBassMode(imp.mode) ? " in bass mode" : "");
    imp.NoteValue(group.front()->label, "Fc", " Hz", fc, freq, kMinFreq, top, range,
                  "crossover steps of 1/100 decade");
    // The conditional expressions select the high- or low-pass members as lvalues, so each line
    // assigns the member for `kind`.
    ChannelRecord& ch = imp.result.channel;
    (kind == Kind::HighPass ? ch.HighPassOn : ch.LowPassOn) = 1;
    (kind == Kind::HighPass ? ch.HighPassFreq : ch.LowPassFreq) = freq;
    (kind == Kind::HighPass ? ch.HighPassSlope : ch.LowPassSlope) =
        static_cast<std::uint8_t>(slope);
    imp.result.applied += static_cast<int>(group.size());
}

void ImportDelaySection(const ReadFile& file, Imported& imp) {
    if (!file.preampDb && !file.delayMs) return;
    ChannelRecord& ch = imp.result.channel;
    // A delay section that was off starts from zero trim and delay, so a file that gives only one
    // of them does not revive the other's old value.
    if (ch.DelayOn == 0) {
        ch.Trim = 0.0f;
        ch.DelayTime = 0.0f;
        imp.Note("Delay section switched on for the file's preamp or delay");
    }
    ch.DelayOn = 1;
    if (file.preampDb) {
        ch.Trim = QuantizeTrim(*file.preampDb);
        // The file's Preamp is a gain and is compared with the negated trim over the mirrored trim
        // range; 0.0 - x yields +0.0 for a zero x, where unary minus would give -0.0.
        const double low = 0.0 - param::Trim.High;
        const double high = 0.0 - param::Trim.Low;  // 0, not -0
        imp.NoteValue("Preamp", "gain", " dB", *file.preampDb, 0.0f - ch.Trim, low, high,
                      "trim range " + RangeText(low, high) + " dB: the amplifier only attenuates",
                      nullptr);
    }
    if (file.delayMs) {
        ch.DelayTime = QuantizeDelayTime(*file.delayMs);
        const ParamSpec& delay = param::DelayTime;
        imp.NoteValue("Delay", "delay", " ms", *file.delayMs, ch.DelayTime, delay.Low, delay.High,
                      "delay range " + RangeText(delay) + " ms", nullptr);
    }
    // Counts the accepted Preamp and Delay lines, including values that were limited.
    imp.result.applied += file.commands;
}

}  // namespace

// Reads the file and applies to a copy of `channel`, in this order: high-pass, low-pass, peaking
// filters onto points or bands, then preamp and delay. Reader messages come first in the result.
EqImport ImportChannelEq(std::string_view text, EqFileFormat format, const ChannelRecord& channel,
                         EqImportTarget target, std::uint8_t mode) {
    ReadFile file = format == EqFileFormat::Rew ? ReadRew(text) : ReadApo(text);
    Imported imp;
    imp.mode = mode;
    imp.result.channel = channel;
    imp.result.messages = std::move(file.messages);

    std::vector<Filter> peaks;
    for (const Filter& f : file.filters) {
        if (f.kind == Kind::Peak) peaks.push_back(f);
    }
    ImportCrossover(file.filters, Kind::HighPass, imp);
    ImportCrossover(file.filters, Kind::LowPass, imp);
    // A file without peaking filters (only crossovers, say) leaves the EQ alone.
    if (!peaks.empty()) {
        if (target == EqImportTarget::Points) {
            ImportPoints(peaks, imp);
        } else {
            ImportBands(peaks, imp);
            if (imp.result.channel.EQBypass != 0) {
                imp.Note("EQ bypass is on: the imported bands are not heard until it is off");
            }
        }
    }
    ImportDelaySection(file, imp);
    // Nothing was used, so the copy is reset to `channel` and the result carries only messages.
    if (imp.result.applied == 0) {
        imp.result.channel = channel;
        imp.Note("Nothing in the file could be used");
    }
    return imp.result;
}

}  // namespace vantrel
