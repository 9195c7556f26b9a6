/*
 * Checks an applied tune against one fresh sweep per channel and reports which goals each channel
 * meets. VerifyTune first builds one VerifiedChannel per tune channel in the tune's order, so
 * verified[i] and tune.Channels[i] belong together. It then takes the shared references from the
 * measured channels, the latest arrival and the mean level, judges phase-aligned channels against
 * their partners, and only then sets each pass flag. Missed, MissedUnannounced and VerifyVerdict
 * read those flags afterwards.
 */
#include "core/autoeq/TuneVerify.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace vantrel {

std::vector<TuneCheck> VerifiedChannel::Missed() const {
    // An unmeasured channel misses all three checks, whatever its flags say.
    if (!Measured) return {TuneCheck::Level, TuneCheck::Arrival, TuneCheck::Residual};
    std::vector<TuneCheck> missed;
    if (!LevelOk) missed.push_back(TuneCheck::Level);
    if (!ArrivalOk) missed.push_back(TuneCheck::Arrival);
    if (!ResidualOk) missed.push_back(TuneCheck::Residual);
    return missed;
}

bool VerifiedChannel::MissedUnannounced() const {
    const std::vector<TuneCheck> missed = Missed();
    // True when at least one missed check is absent from Announced; a channel that missed nothing
    // gives false.
    return std::any_of(missed.begin(), missed.end(), [this](TuneCheck check) {
        return std::find(Announced.begin(), Announced.end(), check) == Announced.end();
    });
}

namespace {

// A channel's measured response at `hz`, complex, phase against the loopback.
std::optional<std::complex<double>> PhaseResponse(const std::vector<TuneChannelInput>& measured,
                                                  int channel, double hz) {
    // Only the first input for the channel that has a position is read, and a missing arrival is
    // passed as 0 ms.
    for (const TuneChannelInput& input : measured) {
        if (input.Channel != channel || input.Positions.empty()) continue;
        const TunePosition& at = input.Positions.front();
        return ComplexResponseAt(at.Response, at.ArrivalMs.value_or(0.0), hz);
    }
    return std::nullopt;
}

}  // namespace

std::vector<VerifiedChannel> VerifyTune(const AutoTuneResult& tune,
                                        const std::vector<TuneChannelInput>& measured,
                                        double smoothingFraction) {
    std::vector<VerifiedChannel> verified;
    for (const ChannelTune& ch : tune.Channels) {
        VerifiedChannel v;
        v.Channel = ch.Channel;
        for (const TuneShortfall& shortfall : ch.Shortfalls) v.Announced.push_back(shortfall.Check);
        const auto input = std::find_if(measured.begin(), measured.end(), [&](const auto& m) {
            return m.Channel == ch.Channel && !m.Positions.empty();
        });
        // Only channels the tune reported as fitted, with a new measurement and a target, are
        // measured; the others keep Measured false and so miss every check.
        if (ch.Ok && input != measured.end() && !ch.Target.Empty()) {
            const TunePosition& at = input->Positions.front();
            const Curve response = CleanCurve(at.Response);
            // The target's frequencies that the new measurement covers.
            std::vector<double> hz;
            std::vector<double> target;
            for (std::size_t i = 0; i < ch.Target.Size(); ++i) {
                const double f = ch.Target.Hz[i];
                if (!(f >= response.LowHz() && f <= response.HighHz())) continue;
                hz.push_back(f);
                target.push_back(ch.Target.Db[i]);
            }
            const std::optional<double> level =
                PassbandLevelDb(response, ch.FitLowHz, ch.FitHighHz, smoothingFraction);
            // A measurement that misses part of the band cannot confirm it.
            if (response.Size() >= 2 && hz.size() == ch.Target.Size() && level) {
                const Curve smoothed = SmoothCurveAt(response, smoothingFraction, hz);
                v.Figures = ComputeFigures(smoothed.Db, target);
                v.Measured = true;
                v.ArrivalMs = at.ArrivalMs;
                if (v.ArrivalMs && ch.DelaySet) {
                    // Example: an old arrival of 2.0 ms and a new delay of 1.5 ms expect 3.5 ms; a
                    // new arrival of 3.6 ms gives 0.1 ms moved.
                    v.ArrivalMovedMs = *v.ArrivalMs - ch.ArrivalMs - ch.DelayMs;
                }
                if (ch.FitHighHz > 0.0) {
                    // The phase allowance as time: at a fit top of 80 Hz, 5 degrees is 5/360 of a
                    // 12.5 ms period, about 0.17 ms, which replaces the grid step only where it is
                    // longer.
                    v.ArrivalGoalMs =
                        std::max(kVerifyArrivalGoalMs,
                                 kVerifyArrivalPhaseDeg / 360.0 / ch.FitHighHz * 1000.0);
                }
                v.LevelDb = *level - ch.TargetLevelDb;
            }
        }
        verified.push_back(v);
    }
    // The arrivals are judged against the latest of the channels held to the grid, so that a
    // subwoofer within its wider goal does not put the others off; without such channels, against
    // the latest of all.
    std::optional<double> latest;
    std::optional<double> latestOnGrid;
    double levelSum = 0.0;
    int levelCount = 0;
    for (std::size_t i = 0; i < verified.size(); ++i) {
        const VerifiedChannel& v = verified[i];
        if (!v.Measured) continue;
        // Channels aligned by phase stay out of the arrival reference; a channel counts as held to
        // the grid when its goal did not widen past one step.
        if (v.ArrivalMs && !(tune.Channels[i].PhaseAlignedHz > 0.0)) {
            latest = std::max(latest.value_or(*v.ArrivalMs), *v.ArrivalMs);
            if (v.ArrivalGoalMs <= kVerifyArrivalGoalMs) {
                latestOnGrid = std::max(latestOnGrid.value_or(*v.ArrivalMs), *v.ArrivalMs);
            }
        }
        // Every measured channel enters the mean level, phase-aligned ones included.
        levelSum += v.LevelDb;
        ++levelCount;
    }
    if (latestOnGrid) latest = latestOnGrid;
    // A subwoofer aligned by phase: against the sum of the others measured again.
    for (std::size_t i = 0; i < verified.size(); ++i) {
        const ChannelTune& ch = tune.Channels[i];
        VerifiedChannel& v = verified[i];
        if (!v.Measured || !(ch.PhaseAlignedHz > 0.0)) continue;
        v.PhaseAtHz = ch.PhaseAlignedHz;
        const auto own = PhaseResponse(measured, ch.Channel, v.PhaseAtHz);
        // The partners' responses are summed from zero; once any partner has no response the sum
        // stays empty, no phase is set and the arrival check fails.
        std::optional<std::complex<double>> rest = std::complex<double>(0.0, 0.0);
        for (const ChannelTune& other : tune.Channels) {
            if (!IsPhasePartner(other, ch)) continue;
            const auto heard = PhaseResponse(measured, other.Channel, v.PhaseAtHz);
            rest = heard && rest ? std::optional(*rest + *heard) : std::nullopt;
        }
        // A zero sum would divide by zero; std::arg of the ratio gives the phase difference within
        // -180 to 180 degrees.
        if (own && rest && std::abs(*rest) > 0.0) {
            v.PhaseOffDeg = std::arg(*own / *rest) * 180.0 / std::numbers::pi;
        }
    }
    const double meanLevel = levelCount > 0 ? levelSum / levelCount : 0.0;
    for (VerifiedChannel& v : verified) {
        if (!v.Measured) continue;
        v.ResidualOk = v.Figures.RmsDb <= v.ResidualGoalDb;
        // The offset is positive for a channel later than the reference, which only a channel left
        // out of the reference can be.
        if (v.ArrivalMs && latest) v.ArrivalOffMs = *v.ArrivalMs - *latest;
        // Arrivals a grid step apart meet the goal, whatever the rounding of their difference.
        v.ArrivalOk = v.PhaseAtHz > 0.0
                          ? v.PhaseOffDeg && std::abs(*v.PhaseOffDeg) <= kVerifyArrivalPhaseDeg
                          : v.ArrivalOffMs && std::abs(*v.ArrivalOffMs) <= v.ArrivalGoalMs + 1e-9;
        // Example: levels of +0.3, -0.1 and -0.2 dB average 0.0 dB, so each is within the 0.5 dB
        // goal.
        v.LevelOffDb = v.LevelDb - meanLevel;
        v.LevelOk = std::abs(v.LevelOffDb) <= kVerifyLevelGoalDb;
    }
    return verified;
}

std::string VerifyVerdict(const VerifiedChannel& verified) {
    if (verified.Ok()) return "within goal";
    if (!verified.Measured) return "NOT within goal: not measured";
    std::string text = "NOT within goal:";
    const char* separator = " ";
    // Missed lists level, arrival and residual in that order; the separator becomes a comma after
    // the first.
    for (const TuneCheck check : verified.Missed()) {
        text += separator;
        text += check == TuneCheck::Level     ? "level"
                : check == TuneCheck::Arrival ? "arrival"
                                              : "residual";
        separator = ", ";
    }
    return text;
}

}  // namespace vantrel
