// A prediction from the measured phase at the first position: the acoustic sum of two tuned
// channels.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

#include "core/autoeq/AmpEq.h"
#include "core/autoeq/AutoTune.h"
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

}  // namespace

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
        const ChannelRecord& now = after ? part->Tune->Record : was;
        const double arrivalMs = part->Input->Positions.front().ArrivalMs.value_or(0.0);
        const std::vector<Complex> heard = Measured(part->First, arrivalMs, sum.Hz);
        const std::vector<Complex> eq = EqChange(*part->Input, was, now, sum.Hz);
        auto delayOf = [](const ChannelRecord& c) {
            return c.DelayOn != 0 ? static_cast<double>(c.DelayTime) : 0.0;
        };
        auto trimOf = [](const ChannelRecord& c) {
            return c.DelayOn != 0 ? static_cast<double>(c.Trim) : 0.0;
        };
        const double seconds = (arrivalMs + delayOf(now) - delayOf(was)) / 1000.0;
        const double gain = std::pow(10.0, -(trimOf(now) - trimOf(was)) / 20.0);
        for (std::size_t k = 0; k < sum.Hz.size(); ++k) {
            total[k] += heard[k] * eq[k] * gain * Turn(sum.Hz[k], seconds);
        }
    }
    sum.Db.resize(total.size());
    for (std::size_t k = 0; k < total.size(); ++k) {
        sum.Db[k] = 20.0 * std::log10(std::max(std::abs(total[k]), 1e-15));
    }
    return SmoothCurveAt(sum, request.SmoothingFraction, FigureGrid(low, high));
}

}  // namespace vantrel
