// Predictions from the measured phase at the first position: the acoustic sum of two tuned
// channels, and the delay that brings a subwoofer in phase with the others at its crossover.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

#include "core/autoeq/AmpEq.h"
#include "core/autoeq/AutoTune.h"
#include "core/model/Scales.h"
#include "core/model/TuneExchange.h"
#include "core/response/ExactResponse.h"

namespace vantrel {
namespace {

using Complex = std::complex<double>;

// The channel's graphic bands and custom points as the amplifier runs them (complex: peaking
// sections shift the phase too), with `bypass` for the EQ's switch; nothing else of the channel.
std::vector<Complex> EqComplex(const ChannelRecord& channel, bool bypass,
                               const std::vector<double>& hz) {
    ChannelRecord ch = channel;
    ch.EQBypass = bypass ? 1 : 0;
    const ExactChannel exact = ChannelEqExactChannel(ch);
    std::vector<Complex> out(hz.size());
    for (std::size_t i = 0; i < hz.size(); ++i) {
        out[i] = exact.Silent() ? Complex(1.0, 0.0) : ExactResponseAt(exact, hz[i]) / exact.Gain;
    }
    return out;
}

// What the EQ heard in the sweep becomes with `now`'s: the sweep had `was`'s EQ unless it bypassed
// it.
std::vector<Complex> EqChange(const TuneChannelInput& input, const ChannelRecord& was,
                              const ChannelRecord& now, const std::vector<double>& hz) {
    std::vector<Complex> change = EqComplex(now, now.EQBypass != 0, hz);
    const std::vector<Complex> then =
        EqComplex(was, !input.MeasuredWithEq || was.EQBypass != 0, hz);
    for (std::size_t i = 0; i < hz.size(); ++i) change[i] /= then[i];
    return change;
}

Complex Turn(double hz, double seconds) {
    return std::polar(1.0, -2.0 * std::numbers::pi * hz * seconds);
}

// The first position's response at `hz` (inside the curve's range) with the delay `arrivalMs`
// taken out, so that what is interpolated between the measured bins turns slowly.
std::vector<Complex> Measured(const Curve& curve, double arrivalMs, const std::vector<double>& hz) {
    std::vector<Complex> out(hz.size());
    const double seconds = arrivalMs / 1000.0;
    auto at = [&](std::size_t i) {
        const double rad = curve.PhaseDeg[i] * std::numbers::pi / 180.0;
        return std::polar(std::pow(10.0, curve.Db[i] / 20.0), rad) / Turn(curve.Hz[i], seconds);
    };
    for (std::size_t k = 0; k < hz.size(); ++k) {
        const auto upper = std::lower_bound(curve.Hz.begin(), curve.Hz.end(), hz[k]);
        const auto i = static_cast<std::size_t>(upper - curve.Hz.begin());
        if (i == 0 || i >= curve.Size()) {
            out[k] = at(std::min(i, curve.Size() - 1));
            continue;
        }
        const double t =
            std::log(hz[k] / curve.Hz[i - 1]) / std::log(curve.Hz[i] / curve.Hz[i - 1]);
        out[k] = at(i - 1) * (1.0 - t) + at(i) * t;
    }
    return out;
}

struct PairPart {
    const TuneChannelInput* Input = nullptr;
    const ChannelTune* Tune = nullptr;
    Curve First;
};

std::optional<PairPart> Part(const AutoTuneRequest& request, const AutoTuneResult& result,
                             int channel) {
    for (std::size_t i = 0; i < request.Channels.size() && i < result.Channels.size(); ++i) {
        if (request.Channels[i].Channel != channel) continue;
        const ChannelTune& tune = result.Channels[i];
        if (!tune.Ok || request.Channels[i].Positions.empty()) return std::nullopt;
        PairPart part{&request.Channels[i], &tune,
                      CleanCurve(request.Channels[i].Positions.front().Response)};
        if (part.First.Size() < 2 || !part.First.HasPhase()) return std::nullopt;
        return part;
    }
    return std::nullopt;
}

// The delay and trim a channel is heard with.
double HeardDelay(const ChannelRecord& c) {
    return c.DelayOn != 0 ? static_cast<double>(c.DelayTime) : 0.0;
}
double HeardTrim(const ChannelRecord& c) {
    return c.DelayOn != 0 ? static_cast<double>(c.Trim) : 0.0;
}

// The channel at the first position as it will sound with its new tune (`now`), at `hz`.
std::vector<Complex> Predicted(const PairPart& part, const ChannelRecord& was,
                               const ChannelRecord& now, const std::vector<double>& hz) {
    const double arrivalMs = part.Input->Positions.front().ArrivalMs.value_or(0.0);
    const std::vector<Complex> heard = Measured(part.First, arrivalMs, hz);
    const std::vector<Complex> eq = EqChange(*part.Input, was, now, hz);
    const double seconds = (arrivalMs + HeardDelay(now) - HeardDelay(was)) / 1000.0;
    const double gain = std::pow(10.0, -(HeardTrim(now) - HeardTrim(was)) / 20.0);
    std::vector<Complex> out(hz.size());
    for (std::size_t k = 0; k < hz.size(); ++k) {
        out[k] = heard[k] * eq[k] * gain * Turn(hz[k], seconds);
    }
    return out;
}

}  // namespace

std::optional<std::complex<double>> ComplexResponseAt(const Curve& response, double arrivalMs,
                                                      double hz) {
    const Curve clean = CleanCurve(response);
    if (clean.Size() < 2 || !clean.HasPhase() || !(hz >= clean.LowHz()) ||
        !(hz <= clean.HighHz()) || !std::isfinite(arrivalMs)) {
        return std::nullopt;
    }
    return Measured(clean, arrivalMs, {hz}).front() * Turn(hz, arrivalMs / 1000.0);
}

bool IsLowBand(const ChannelTune& tune) {
    return tune.Ok && tune.FitHighHz > 0.0 && tune.FitHighHz <= kPhaseAlignedTopHz;
}

bool IsPhasePartner(const ChannelTune& other, const ChannelTune& low) {
    return &other != &low && other.Ok && other.DelaySet && other.FitHighHz > low.FitHighHz;
}

void AlignLowBandsByPhase(const AutoTuneRequest& request, const SetupRecord& setup,
                          AutoTuneResult& result) {
    // From the highest band down: a woofer ending at 400 Hz meets the midrange first, then the
    // subwoofer meets the woofer and the rest as they then are.
    std::vector<ChannelTune*> lows;
    for (ChannelTune& tune : result.Channels) {
        if (IsLowBand(tune) && tune.DelaySet) lows.push_back(&tune);
    }
    std::stable_sort(lows.begin(), lows.end(), [](const ChannelTune* a, const ChannelTune* b) {
        return a->FitHighHz > b->FitHighHz;
    });
    for (ChannelTune* lowTune : lows) {
        ChannelTune& low = *lowTune;
        const std::optional<PairPart> sub = Part(request, result, low.Channel);
        std::vector<PairPart> others;
        for (const ChannelTune& tune : result.Channels) {
            if (!IsPhasePartner(tune, low)) continue;
            if (auto part = Part(request, result, tune.Channel)) others.push_back(*part);
        }
        if (!sub || others.empty()) continue;
        // Where the subwoofer hands over: from the middle of its band up to two octaves above it.
        double lowest = sub->First.LowHz();
        double highest = std::min(sub->First.HighHz(), 4.0 * low.FitHighHz);
        for (const PairPart& part : others) {
            lowest = std::max(lowest, part.First.LowHz());
            highest = std::min(highest, part.First.HighHz());
        }
        const double middle = std::sqrt(low.FitLowHz * low.FitHighHz);
        if (!(middle >= lowest) || !(highest > middle)) continue;
        const std::vector<double> hz = LogFrequencyGrid(middle, highest, 48.0);
        const ChannelRecord& subWas = setup.Channels[static_cast<std::size_t>(low.Channel)];
        const std::vector<Complex> own = Predicted(*sub, subWas, low.Record, hz);
        std::vector<Complex> rest(hz.size(), Complex(0.0, 0.0));
        for (const PairPart& part : others) {
            const ChannelRecord& was = setup.Channels[static_cast<std::size_t>(part.Tune->Channel)];
            const std::vector<Complex> heard = Predicted(part, was, part.Tune->Record, hz);
            for (std::size_t k = 0; k < hz.size(); ++k) rest[k] += heard[k];
        }
        // The crossover: the first frequency where the others' sum is as loud as the subwoofer;
        // where they are louder all through its band (no crossovers), the top of its band.
        std::size_t cross = 0;
        while (cross < hz.size() && std::abs(own[cross]) > std::abs(rest[cross])) ++cross;
        if (cross == 0) {
            while (cross + 1 < hz.size() && hz[cross] < low.FitHighHz) ++cross;
        }
        if (cross == hz.size() || !(std::abs(rest[cross]) > 0.0)) continue;
        const double crossHz = hz[cross];
        // The least change of delay that brings the two in phase there (a whole period either
        // way picks the one nearest the start the measurement found).
        const double turn = std::arg(own[cross] / rest[cross]) / (2.0 * std::numbers::pi);
        const double changeMs = turn / crossHz * 1000.0;
        double wanted = low.DelayMs + changeMs;
        double shift = 0.0;  // the others' extra delay when the subwoofer would need less than none
        if (wanted < 0.0) {
            shift = -wanted;
            wanted = 0.0;
        }
        bool fits = wanted <= kMaxAlignDelayMs;
        for (const ChannelTune& tune : result.Channels) {
            if (&tune == &low || !tune.Ok || !tune.DelaySet) continue;
            fits = fits && tune.DelayMs + shift <= kMaxAlignDelayMs;
        }
        if (!fits) continue;
        const float before = low.DelayMs;
        low.DelayMs = QuantizeDelayTime(wanted);
        low.Record.DelayTime = low.DelayMs;
        low.PhaseAlignedHz = crossHz;
        if (shift > 0.0) {
            for (ChannelTune& tune : result.Channels) {
                if (&tune == &low || !tune.Ok || !tune.DelaySet) continue;
                tune.DelayMs = QuantizeDelayTime(tune.DelayMs + shift);
                tune.Record.DelayTime = tune.DelayMs;
            }
        }
        low.Rules.push_back(
            "aligned by its phase at " + DecimalText(crossHz, 0) +
            " Hz, where it meets the others, rather than by its start, which a measurement tells a "
            "subwoofer's only roughly: delay " +
            DecimalText(low.DelayMs, 2) + " ms, " + DecimalText(low.DelayMs - before + shift, 2) +
            " ms from where its start would put it" +
            (shift > 0.0 ? " (the others " + DecimalText(shift, 2) + " ms later)" : ""));
    }
}

Curve PredictPairSum(const AutoTuneRequest& request, const SetupRecord& setup,
                     const AutoTuneResult& result, int channelA, int channelB, bool after) {
    if (channelA < 0 || channelA >= kChannelCount || channelB < 0 || channelB >= kChannelCount ||
        channelA == channelB) {
        return {};
    }
    const std::optional<PairPart> a = Part(request, result, channelA);
    const std::optional<PairPart> b = Part(request, result, channelB);
    if (!a || !b) return {};
    const double low = std::max({kPassbandLowestHz, a->First.LowHz(), b->First.LowHz()});
    const double high = std::min({kPassbandHighestHz, a->First.HighHz(), b->First.HighHz()});
    if (!(high > low)) return {};

    // Dense enough for the smoothing to see every notch, then smoothed onto the figure grid.
    Curve sum;
    sum.Hz = LogFrequencyGrid(low, high, 192.0);
    std::vector<Complex> total(sum.Hz.size(), Complex(0.0, 0.0));
    for (const PairPart* part : {&*a, &*b}) {
        const ChannelRecord& was = setup.Channels[static_cast<std::size_t>(part->Tune->Channel)];
        const std::vector<Complex> heard =
            Predicted(*part, was, after ? part->Tune->Record : was, sum.Hz);
        for (std::size_t k = 0; k < sum.Hz.size(); ++k) total[k] += heard[k];
    }
    sum.Db.resize(total.size());
    for (std::size_t k = 0; k < total.size(); ++k) {
        sum.Db[k] = 20.0 * std::log10(std::max(std::abs(total[k]), 1e-15));
    }
    return SmoothCurveAt(sum, request.SmoothingFraction, FigureGrid(low, high));
}

}  // namespace vantrel
