#include "core/autoeq/AutoTune.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

#include "core/autoeq/AmpEq.h"
#include "core/model/Scales.h"
#include "core/model/TuneExchange.h"

namespace vantrel {
namespace {

constexpr double kMaxDelayMs = kMaxAlignDelayMs;
constexpr double kMaxTrimDb = param::Trim.High;

std::string ChannelName(int channel) { return "channel " + std::to_string(channel + 1); }

double Mean(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// The target at the grid's frequencies, shifted onto the response as the figures align it.
Curve AlignedTarget(const TargetSpec& target, const std::vector<double>& grid,
                    const std::vector<double>& responseDb) {
    Curve out;
    out.Hz = grid;
    out.Db = TargetDb(target, grid, responseDb);
    const double shift = TargetAlignmentDb(responseDb, out.Db);
    for (double& db : out.Db) db += shift;
    return out;
}

const ChannelRecord& RecordOf(const SetupRecord& setup, int channel) {
    return setup.Channels[static_cast<std::size_t>(channel)];
}

// What the delay section adds to what is heard: nothing while it is off.
double HeardDelayMs(const ChannelRecord& channel) {
    return channel.DelayOn != 0 ? static_cast<double>(channel.DelayTime) : 0.0;
}
double HeardTrimDb(const ChannelRecord& channel) {
    return channel.DelayOn != 0 ? static_cast<double>(channel.Trim) : 0.0;
}

std::string HzText(double hz) {
    return hz >= 1000.0 ? DecimalText(hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz"
                        : DecimalText(hz, 0) + " Hz";
}

// Why a residual stays above the goal: the largest error left, a dip or a peak.
std::string ResidualShortfall(const Curve& predicted, const TargetSpec& target, double rmsDb,
                              bool first) {
    const std::vector<double> aimed = TargetDb(target, predicted.Hz, predicted.Db);
    const double shift = TargetAlignmentDb(predicted.Db, aimed);
    std::size_t worst = 0;
    double worstDb = 0.0;
    for (std::size_t i = 0; i < predicted.Size(); ++i) {
        const double error = predicted.Db[i] - aimed[i] - shift;
        if (std::abs(error) > std::abs(worstDb)) {
            worstDb = error;
            worst = i;
        }
    }
    std::string why = "residual " + DecimalText(rmsDb, 1) + " dB RMS predicted" +
                      (first ? " at the first position" : "") + ", above the " +
                      DecimalText(kResidualGoalDb, 1) + " dB goal";
    if (predicted.Empty()) return why;
    const std::string at =
        DecimalText(std::abs(worstDb), 1) + " dB at " + HzText(predicted.Hz[worst]);
    return why + (worstDb < 0.0 ? ": a dip of " + at +
                                      " stays (boosting a dip costs power and "
                                      "fills a null only where it is measured)"
                                : ": a peak of " + at + " stays (narrower than the EQ follows)");
}

// One channel's EQ, level and curves; delay and trim come later, from all channels together.
ChannelTune AnalyseChannel(const AutoTuneRequest& request, const TuneChannelInput& input,
                           const ChannelRecord& record, const EqCapabilities& caps) {
    ChannelTune tune;
    tune.Channel = input.Channel;
    tune.Record = record;
    if (input.Positions.empty()) {
        tune.Error = "no measurement";
        return tune;
    }
    std::vector<Curve> positions;
    for (std::size_t p = 0; p < input.Positions.size(); ++p) {
        Curve curve = CleanCurve(input.Positions[p].Response);
        if (curve.Size() < 2) {
            tune.Error = "position " + std::to_string(p + 1) + " holds no usable points";
            return tune;
        }
        positions.push_back(std::move(curve));
    }
    const Curve average = PowerAverage(positions);
    if (average.Size() < 2) {
        tune.Error = "the positions share no frequency range";
        return tune;
    }
    const Curve first = positions.front();

    // The band, the EQ and the figures come from the fit: the match range within the
    // crossovers' passband and within where the channel plays.
    FitRequest fit;
    fit.Measurements = std::move(positions);
    if (input.MeasuredWithEq) {
        fit.CurrentEq = [record](const std::vector<double>& hz) {
            return ChannelEqExactDb(record, hz);
        };
    }
    fit.Target = request.Target;
    fit.LowHz = request.LowHz;
    fit.HighHz = request.HighHz;
    fit.Crossovers = ChannelPassband(record);
    fit.MaxBoostDb = request.MaxBoostDb;
    fit.SmoothingFraction = request.SmoothingFraction;
    fit.Controls = request.Controls;
    const FitResult result = FitEq(fit, caps);
    if (!result.Ok) {
        tune.Error = result.Error;
        return tune;
    }
    tune.FitLowHz = result.LowHz;
    tune.FitHighHz = result.HighHz;

    // As heard when measured: the sweep's response, with the channel's EQ added when the sweep
    // bypassed it.
    const std::vector<double> grid = FigureGrid(result.LowHz, result.HighHz);
    tune.Before = SmoothCurveAt(average, request.SmoothingFraction, grid);
    if (!input.MeasuredWithEq) {
        const std::vector<double> eq = ChannelEqExactDb(record, grid);
        for (std::size_t i = 0; i < grid.size(); ++i) tune.Before.Db[i] += eq[i];
    }
    tune.EqSet = true;
    tune.Eq = result.Eq;
    tune.After = result.Predicted;
    tune.Target = result.Target;
    tune.FiguresBefore = ComputeFigures(tune.Before.Db, result.Target.Db);
    tune.FiguresAfter = result.After;
    tune.Rules = result.Rules;
    tune.Dips = result.Dips;
    ApplyEqSettings(tune.Record, result.Eq);

    // The first position with the new EQ: the listener's head, where the arrivals are aligned
    // and Verify measures again. Its level is the one the trims match.
    Curve atFirst = SmoothCurveAt(first, request.SmoothingFraction, grid);
    const std::vector<double> newEq = ChannelEqExactDb(tune.Record, grid);
    const std::vector<double> oldEq =
        input.MeasuredWithEq ? ChannelEqExactDb(record, grid) : std::vector<double>(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) atFirst.Db[i] += newEq[i] - oldEq[i];
    tune.FiguresFirst = ComputeFigures(atFirst.Db, TargetDb(request.Target, grid, atFirst.Db));
    tune.LevelDb = Mean(atFirst.Db);
    if (request.Target.Kind == TargetKind::Car || request.Target.Kind == TargetKind::File) {
        tune.TargetLevelDb = Mean(TargetDb(request.Target, grid, atFirst.Db));
    }
    const bool firstWorse = tune.FiguresFirst.RmsDb > tune.FiguresAfter.RmsDb;
    const double residual = std::max(tune.FiguresFirst.RmsDb, tune.FiguresAfter.RmsDb);
    if (residual > kResidualGoalDb) {
        tune.Shortfalls.push_back(
            {TuneCheck::Residual, ResidualShortfall(firstWorse ? atFirst : tune.After,
                                                    request.Target, residual, firstWorse)});
    }
    tune.Ok = true;
    return tune;
}

// Each delay rounded to the grid on its own may land half a step off, the next one half a step
// the other way. All delays shifted by one offset of under half a step round together: the one
// that leaves the arrivals closest is taken (the latest channel still gets no delay), the
// smallest shift of those that tie.
double CommonDelayOffsetMs(const std::vector<ChannelTune*>& timed, double latest) {
    // Shifts of 0.0001 ms up to just under half the delay grid either way.
    constexpr double kShiftMs = 0.0001;
    const int kLargestShift =
        static_cast<int>(std::lround(param::DelayTime.Step / 2.0 / kShiftMs)) - 1;
    double best = 0.0;
    double bestSpread = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= 2 * kLargestShift; ++i) {
        // 0, +, -, ++, --, ...: smaller shifts first, so ties keep the smaller.
        const double offset =
            (i % 2 == 1 ? 1.0 : -1.0) * kShiftMs * static_cast<double>((i + 1) / 2);
        double earliest = std::numeric_limits<double>::infinity();
        double last = -std::numeric_limits<double>::infinity();
        for (const ChannelTune* tune : timed) {
            // One beyond the delay's reach is late whatever the shift.
            if (latest - tune->ArrivalMs > kMaxDelayMs) continue;
            const double heard =
                tune->ArrivalMs + QuantizeDelayTime(latest - tune->ArrivalMs + offset);
            earliest = std::min(earliest, heard);
            last = std::max(last, heard);
        }
        if (last - earliest < bestSpread - 1e-9) {
            bestSpread = last - earliest;
            best = offset;
        }
    }
    return best;
}

void AlignArrivals(const AutoTuneRequest& request, const SetupRecord& setup,
                   AutoTuneResult& result) {
    // The arrival is where the direct sound starts, read from the phase against the minimum
    // phase of the measured magnitude with the amplifier's own filters taken out. The channel's
    // EQ is minimum phase and changes both alike, so the arrival a measurement finds after the
    // tune moves by the new delay: no more is allowed for (what is left, where a band-limited
    // channel's roll-off sinks into the noise and is guessed, the tune cannot know from the
    // curves).
    std::vector<ChannelTune*> timed;
    for (std::size_t i = 0; i < result.Channels.size(); ++i) {
        ChannelTune& tune = result.Channels[i];
        if (!tune.Ok) continue;
        const ChannelRecord& was = RecordOf(setup, tune.Channel);
        const std::optional<double>& arrival = request.Channels[i].Positions.front().ArrivalMs;
        if (!arrival || !std::isfinite(*arrival)) {
            tune.Shortfalls.push_back(
                {TuneCheck::Arrival,
                 "no arrival time at the first position (measured without the loopback wire), so "
                 "its delay stays as it is: measure it again with the loopback"});
            // The section goes on for the trim; a delay that was not heard stays unheard.
            tune.DelayMs = static_cast<float>(HeardDelayMs(was));
            continue;
        }
        tune.ArrivalMs = *arrival - HeardDelayMs(was);
        tune.DelaySet = true;
        timed.push_back(&tune);
    }
    double latest = -std::numeric_limits<double>::infinity();
    for (const ChannelTune* tune : timed) latest = std::max(latest, tune->ArrivalMs);
    const double offset = CommonDelayOffsetMs(timed, latest);
    for (ChannelTune* tune : timed) {
        const double wanted = latest - tune->ArrivalMs;
        tune->DelayMs = QuantizeDelayTime(wanted + offset);
        if (wanted > kMaxDelayMs + 0.01) {
            tune->Shortfalls.push_back(
                {TuneCheck::Arrival, "it arrives " + DecimalText(wanted, 2) +
                                         " ms before the latest and its delay stops at " +
                                         DecimalText(kMaxDelayMs, 0) + " ms, so it stays " +
                                         DecimalText(wanted - kMaxDelayMs, 2) +
                                         " ms early: check that the latest channel's measurement "
                                         "is right, or leave that channel out"});
        }
    }
}

void LevelChannels(const AutoTuneRequest& request, const SetupRecord& setup,
                   AutoTuneResult& result) {
    // Each channel's level without any trim, against the target's over its band; the quietest
    // sets the level all are brought to.
    std::optional<double> quietest;
    for (const ChannelTune& tune : result.Channels) {
        if (!tune.Ok) continue;
        const double open =
            tune.LevelDb + HeardTrimDb(RecordOf(setup, tune.Channel)) - tune.TargetLevelDb;
        quietest = quietest ? std::min(*quietest, open) : open;
    }
    if (!quietest) return;
    // The target's level in the middle of the audio band, where a car target is neither lifted
    // nor tilted: what a channel's lift is told against.
    const bool leveled =
        request.Target.Kind == TargetKind::Car || request.Target.Kind == TargetKind::File;
    const double middle = leveled ? TargetDb(request.Target, {kCarTrebleHz}, {0.0}).front() : 0.0;
    for (ChannelTune& tune : result.Channels) {
        if (!tune.Ok) continue;
        const double open =
            tune.LevelDb + HeardTrimDb(RecordOf(setup, tune.Channel)) - tune.TargetLevelDb;
        const double wanted = open - *quietest;
        const double lift = tune.TargetLevelDb - middle;
        if (std::abs(lift) >= 0.5) {
            const bool bass =
                request.Target.Kind == TargetKind::Car && lift > 0.0 && tune.FitLowHz < kCarBassHz;
            tune.Rules.push_back("level set " + DecimalText(std::abs(lift), 1) + " dB " +
                                 (lift > 0.0 ? "above" : "below") +
                                 " the target's at 1 kHz: the target lies that much " +
                                 (lift > 0.0 ? "higher" : "lower") + " over its band" +
                                 (bass ? " (its bass lift)" : ""));
        }
        // The trim attenuates up to 30 dB. The channel's level control would go further, but
        // what a step of it is in dB is not known, so a channel beyond the trim's reach is said
        // to be so rather than levelled by guess.
        if (wanted > kMaxTrimDb + 0.05) {
            tune.Shortfalls.push_back(
                {TuneCheck::Level,
                 "it is " + DecimalText(wanted, 1) +
                     " dB louder than the quietest and its trim stops at " +
                     DecimalText(kMaxTrimDb, 0) + " dB, so it stays " +
                     DecimalText(wanted - kMaxTrimDb, 1) +
                     " dB too loud: turn its gain on the amplifier down by that much and tune "
                     "again"});
        }
        tune.TrimDb = QuantizeTrim(-wanted);
    }
}

}  // namespace

std::optional<double> PassbandLevelDb(const Curve& response, double lowHz, double highHz,
                                      double fraction) {
    const Curve clean = CleanCurve(response);
    if (clean.Size() < 2) return std::nullopt;
    const double low = std::max(lowHz, clean.LowHz());
    const double high = std::min(highHz, clean.HighHz());
    if (!(high > low)) return std::nullopt;
    return Mean(SmoothCurveAt(clean, fraction, FigureGrid(low, high)).Db);
}

std::optional<ChannelCheck> CheckTunedChannel(const AutoTuneRequest& request,
                                              const ChannelTune& tune,
                                              const std::vector<Curve>& positions) {
    if (!tune.Ok || !(tune.FitHighHz > tune.FitLowHz) || positions.empty()) return std::nullopt;
    std::vector<Curve> clean;
    for (const Curve& curve : positions) {
        clean.push_back(CleanCurve(curve));
        if (clean.back().Size() < 2) return std::nullopt;
    }
    const Curve average = PowerAverage(clean);
    if (average.Size() < 2 || average.LowHz() > tune.FitLowHz ||
        average.HighHz() < tune.FitHighHz) {
        return std::nullopt;
    }
    ChannelCheck check;
    const std::vector<double> grid = FigureGrid(tune.FitLowHz, tune.FitHighHz);
    check.Measured = SmoothCurveAt(average, request.SmoothingFraction, grid);
    check.Target = AlignedTarget(request.Target, grid, check.Measured.Db);
    check.Figures = ComputeFigures(check.Measured.Db, check.Target.Db);
    check.LevelDb = Mean(check.Measured.Db);
    return check;
}

AutoTuneResult AnalyseAutoTune(const AutoTuneRequest& request, const SetupRecord& setup) {
    AutoTuneResult result;
    if (request.Channels.empty()) {
        result.Error = "no channel to tune";
        return result;
    }
    if (!(request.LowHz > 0.0) || !(request.HighHz > request.LowHz) ||
        !std::isfinite(request.HighHz)) {
        result.Error = "the match range must be two rising frequencies above 0 Hz";
        return result;
    }
    if (!(request.MaxBoostDb >= 0.0) || !std::isfinite(request.MaxBoostDb)) {
        result.Error = "the maximum boost must be 0 dB or more";
        return result;
    }
    if (!(request.SmoothingFraction > 0.0) || !std::isfinite(request.SmoothingFraction)) {
        result.Error = "the smoothing must be a fraction of an octave";
        return result;
    }
    if (request.Target.Kind == TargetKind::File &&
        (request.Target.File.Empty() || !IsUsableCurve(request.Target.File))) {
        result.Error = "the target file holds no usable curve";
        return result;
    }
    if (request.Target.Kind == TargetKind::Car &&
        (!(std::abs(request.Target.BassDb) <= kMaxCarShapeDb) ||
         !(std::abs(request.Target.TiltDbPerDecade) <= kMaxCarShapeDb))) {
        result.Error = "the car target's bass and tilt must lie within +-24 dB";
        return result;
    }
    std::set<int> seen;
    for (const TuneChannelInput& input : request.Channels) {
        if (input.Channel < 0 || input.Channel >= kChannelCount) {
            result.Error = "channel " + std::to_string(input.Channel + 1) + " does not exist";
            return result;
        }
        if (!seen.insert(input.Channel).second) {
            result.Error = ChannelName(input.Channel) + " is given twice";
            return result;
        }
    }
    const EqCapabilities caps = AmplifierEqCapabilities();
    for (const TuneChannelInput& input : request.Channels) {
        result.Channels.push_back(
            AnalyseChannel(request, input, RecordOf(setup, input.Channel), caps));
    }
    result.Ok = std::any_of(result.Channels.begin(), result.Channels.end(),
                            [](const ChannelTune& tune) { return tune.Ok; });
    if (!result.Ok) {
        result.Error = "no channel could be analysed";
        return result;
    }
    AlignArrivals(request, setup, result);
    LevelChannels(request, setup, result);
    for (ChannelTune& tune : result.Channels) {
        if (!tune.Ok) continue;
        tune.Record.DelayOn = 1;
        tune.Record.DelayTime = tune.DelayMs;
        tune.Record.Trim = tune.TrimDb;
    }
    AlignLowBandsByPhase(request, setup, result);
    return result;
}

bool AutoTuneResult::Good() const {
    return Ok && std::all_of(Channels.begin(), Channels.end(), [](const ChannelTune& tune) {
               return tune.Ok && tune.Shortfalls.empty();
           });
}

std::vector<std::string> ShortfallLines(const AutoTuneResult& result) {
    std::vector<std::string> lines;
    for (const ChannelTune& tune : result.Channels) {
        for (const TuneShortfall& shortfall : tune.Shortfalls) {
            const char* what = shortfall.Check == TuneCheck::Level ? " is not levelled: "
                               : shortfall.Check == TuneCheck::Arrival
                                   ? " is not aligned: "
                                   : " misses its residual goal: ";
            lines.push_back(ChannelName(tune.Channel) + what + shortfall.Why);
        }
    }
    return lines;
}

void ApplyAutoTune(SetupRecord& setup, const AutoTuneResult& result) {
    for (const ChannelTune& tune : result.Channels) {
        if (!tune.Ok || tune.Channel < 0 || tune.Channel >= kChannelCount) continue;
        ChannelRecord& channel = setup.Channels[static_cast<std::size_t>(tune.Channel)];
        channel.DelayOn = 1;
        channel.DelayTime = tune.DelayMs;
        channel.Trim = tune.TrimDb;
        if (tune.EqSet) ApplyEqSettings(channel, tune.Eq);
    }
}

std::vector<std::pair<int, int>> SidePairs(const ParameterModel& model,
                                           const std::vector<int>& channels) {
    // Marks: "Not used", then per side Full, Tweeter, Midrange, Woofer.
    constexpr int kWays = 4;
    std::vector<std::pair<int, int>> pairs;
    std::vector<std::vector<std::pair<int, int>>> sides;  // per side: (way, channel)
    for (const int channel : channels) {
        if (channel < 0 || channel >= kChannelCount) continue;
        const int mark = model.MarkIndex[static_cast<std::size_t>(channel)];
        if (mark < 1 || mark >= kChannelMarkCount) continue;
        const int side = (mark - 1) / kWays;
        const int way = (mark - 1) % kWays;
        if (way == 0) continue;  // a full-range speaker plays alone
        if (sides.size() <= static_cast<std::size_t>(side)) {
            sides.resize(static_cast<std::size_t>(side) + 1);
        }
        sides[static_cast<std::size_t>(side)].emplace_back(way, channel);
    }
    for (auto& ways : sides) {
        std::sort(ways.begin(), ways.end());
        for (std::size_t i = 1; i < ways.size(); ++i) {
            if (ways[i].first == ways[i - 1].first) continue;
            pairs.emplace_back(std::min(ways[i - 1].second, ways[i].second),
                               std::max(ways[i - 1].second, ways[i].second));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace vantrel
