// Auto tune over many generated cars: each measured at two positions, tuned, the tune applied and
// measured again, and verified. The headline: how many cars pass every check, the worst spread of
// the passband levels and of the arrivals after the tune, and the median residual. A car that
// misses a check the tune did not say it would miss is listed with its seed. VANTREL_CARS sets the
// number of cars (100), VANTREL_FIRST_SEED the first seed (1); VANTREL_CAR_DETAIL=1 prints every
// channel of every car.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/CarGenerator.h"
#include "sim/CarTrial.h"

namespace {

using namespace vantrel;

// An unset variable gives the fallback. Text that is not a number parses to 0, so VANTREL_CARS=abc
// runs no cars. Values above 32 bits are truncated by the cast.
std::uint32_t EnvNumber(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

// One entry per car. With the defaults, a car whose trial failed counts as not passed and not
// silent, with zero spreads.
struct CarFigures {
    std::uint32_t Seed = 0;
    bool Passed = false;
    bool Said = false;    // the tune said it would not meet every check
    bool Silent = false;  // a check missed that the tune had not said it would miss
    double LevelSpreadDb = 0.0;
    double ArrivalSpreadMs = 0.0;  // channels held to the grid
    double ArrivalMovedMs = 0.0;
    std::vector<double> Residuals;
    std::string Why;
};

// Tune channels and verified channels are matched by their position i. The car's output is looked
// up by the tune's channel number.
std::string Detail(const sim::GeneratedCar& car, const sim::CarTrial& trial) {
    std::string text = "car " + std::to_string(car.Seed) +
                       (car.CrossoversOn ? " crossovers set\n" : " crossovers off\n");
    for (std::size_t i = 0; i < trial.Tune.Channels.size(); ++i) {
        const ChannelTune& t = trial.Tune.Channels[i];
        const sim::GeneratedOutput& out = car.Output[static_cast<std::size_t>(t.Channel)];
        // snprintf cuts the text off to fit 512 bytes, so a long line is truncated, never overrun.
        char line[512];
        std::snprintf(line, sizeof line,
                      "  ch%d %-9s hp %s%.0f lp %s%.0f | band %.0f..%.0f delay %.2f trim %.1f "
                      "level %.2f rms %.2f->%.2f first %.2f",
                      t.Channel + 1, sim::SpeakerKindName(out.Kind), out.HighPassOn ? "" : "off ",
                      static_cast<double>(out.HighPassHz), out.LowPassOn ? "" : "off ",
                      static_cast<double>(out.LowPassHz), t.FitLowHz, t.FitHighHz,
                      static_cast<double>(t.DelayMs), static_cast<double>(t.TrimDb), t.LevelDb,
                      t.FiguresBefore.RmsDb, t.FiguresAfter.RmsDb, t.FiguresFirst.RmsDb);
        text += line;
        if (i < trial.Verified.size() && trial.Verified[i].Measured) {
            const VerifiedChannel& v = trial.Verified[i];
            std::snprintf(line, sizeof line,
                          " | verify rms %.2f level %+.2f arrival %+.3f moved %+.3f",
                          v.Figures.RmsDb, v.LevelOffDb, v.ArrivalOffMs.value_or(0.0),
                          v.ArrivalMovedMs.value_or(0.0));
            text += line;
            if (v.PhaseAtHz > 0.0) {
                // 999 is printed when a phase frequency is given but there is no phase offset.
                std::snprintf(line, sizeof line, " phase %+.1f deg at %.0f Hz",
                              v.PhaseOffDeg.value_or(999.0), v.PhaseAtHz);
                text += line;
            }
        }
        text += t.Ok ? "\n" : " error: " + t.Error + "\n";
        for (const TuneShortfall& shortfall : t.Shortfalls)
            text += "    short: " + shortfall.Why + "\n";
    }
    for (const std::string& note : trial.Tune.Notes) text += "  note: " + note + "\n";
    return text;
}

CarFigures Judge(const sim::GeneratedCar& car, const sim::CarTrial& trial) {
    CarFigures f;
    f.Seed = car.Seed;
    // A failed trial keeps its error as the reason and returns with Passed and Silent false. The
    // summary loop therefore counts it among the cars that said so.
    if (!trial.Error.empty()) {
        f.Why = trial.Error;
        return f;
    }
    f.Said = !trial.Tune.Good();
    // Sentinels for the minimum and maximum. If nothing updates them, the checks at the end give a
    // spread of 0.
    double lowLevel = 1e9, highLevel = -1e9, early = 1e9, late = -1e9;
    // Starts false when nothing was verified, so a car with no verified channels never passes.
    bool all = !trial.Verified.empty();
    bool silent = false;
    for (const VerifiedChannel& v : trial.Verified) {
        // Pass and silence are collected over every channel, including those that were not
        // measured.
        all = all && v.Ok();
        silent = silent || v.MissedUnannounced();
        if (!v.Measured) {
            f.Why += " ch" + std::to_string(v.Channel + 1) + " not measured;";
            continue;
        }
        lowLevel = std::min(lowLevel, v.LevelDb);
        highLevel = std::max(highLevel, v.LevelDb);
        // Only channels with an arrival, an arrival goal no wider than kVerifyArrivalGoalMs and no
        // phase alignment count towards the arrival spread.
        if (v.ArrivalMs && v.ArrivalGoalMs <= kVerifyArrivalGoalMs && v.PhaseAtHz == 0.0) {
            early = std::min(early, *v.ArrivalMs);
            late = std::max(late, *v.ArrivalMs);
        }
        f.Residuals.push_back(v.Figures.RmsDb);
        if (!v.ResidualOk) {
            f.Why += " ch" + std::to_string(v.Channel + 1) + " residual " +
                     std::to_string(v.Figures.RmsDb) + ";";
        }
        if (!v.LevelOk) {
            f.Why += " ch" + std::to_string(v.Channel + 1) + " level " +
                     std::to_string(v.LevelOffDb) + ";";
        }
        if (!v.ArrivalOk) {
            f.Why += " ch" + std::to_string(v.Channel + 1) + " arrival " +
                     std::to_string(v.ArrivalOffMs.value_or(0.0)) + ";";
        }
    }
    // Only where the arrival decides the delay: a subwoofer aligned by phase is not.
    for (const VerifiedChannel& v : trial.Verified) {
        if (v.ArrivalMovedMs && v.PhaseAtHz == 0.0) {
            f.ArrivalMovedMs = std::max(f.ArrivalMovedMs, std::abs(*v.ArrivalMovedMs));
        }
    }
    // A single channel, or no channel at all, gives a spread of 0.
    f.LevelSpreadDb = highLevel > lowLevel ? highLevel - lowLevel : 0.0;
    f.ArrivalSpreadMs = late > early ? late - early : 0.0;
    f.Passed = all;
    f.Silent = silent;
    return f;
}

void BM_TuneGeneratedCars(benchmark::State& state) {
    const std::uint32_t cars = EnvNumber("VANTREL_CARS", 100);
    const std::uint32_t first = EnvNumber("VANTREL_FIRST_SEED", 1);
    const bool detail = EnvNumber("VANTREL_CAR_DETAIL", 0) != 0;
    // Sized before the threads start. Each index is written by exactly one thread, so no lock is
    // needed.
    std::vector<CarFigures> figures(cars);
    std::vector<std::string> details(cars);
    for (auto _ : state) {
        std::atomic<std::uint32_t> next{0};
        auto work = [&] {
            // The atomic counter hands out indices one at a time to two workers, this thread and
            // one other. Each worker stops at the first index at or past the number of cars.
            for (std::uint32_t i = next++; i < cars; i = next++) {
                const sim::GeneratedCar car = sim::GenerateCar(first + i);
                const sim::CarTrial trial = sim::RunCarTrial(car, {});
                figures[i] = Judge(car, trial);
                if (detail) details[i] = Detail(car, trial);
            }
        };
        std::thread other(work);
        work();
        other.join();
    }
    int passed = 0;
    int said = 0;
    double worstLevel = 0.0, worstArrival = 0.0, worstMoved = 0.0;
    std::vector<double> residuals;
    // Printed only after both threads are done and in seed order, because the workers finish cars
    // in any order.
    for (const std::string& text : details) std::fputs(text.c_str(), stdout);
    for (const CarFigures& f : figures) {
        passed += f.Passed ? 1 : 0;
        worstLevel = std::max(worstLevel, f.LevelSpreadDb);
        worstArrival = std::max(worstArrival, f.ArrivalSpreadMs);
        worstMoved = std::max(worstMoved, f.ArrivalMovedMs);
        residuals.insert(residuals.end(), f.Residuals.begin(), f.Residuals.end());
        if (!f.Passed) {
            // A failing car that is not silent counts as said, and that includes cars whose trial
            // ended with an error.
            said += f.Silent ? 0 : 1;
            std::printf("seed %u: %s%s\n", f.Seed, f.Silent ? "(SILENT) " : "(said) ",
                        f.Why.c_str());
        }
    }
    std::sort(residuals.begin(), residuals.end());
    // The residuals of every channel of every car are pooled. For an even count the upper middle
    // is used: with 4 residuals, index 2, the third smallest.
    const double median = residuals.empty() ? 0.0 : residuals[residuals.size() / 2];
    std::printf(
        "cars passing: %d of %u (%d of the others said so); worst level spread %.2f dB; worst "
        "arrival spread %.3f ms; worst arrival moved %.3f ms; median residual %.2f dB RMS\n",
        passed, cars, said, worstLevel, worstArrival, worstMoved, median);
    // The worst arrival moved is printed above but is not exported as a counter.
    state.counters["passing"] = passed;
    state.counters["worst_level_db"] = worstLevel;
    state.counters["worst_arrival_ms"] = worstArrival;
    state.counters["median_residual_db"] = median;
}
// One iteration: each iteration reruns every car and overwrites the figures of the one before.
BENCHMARK(BM_TuneGeneratedCars)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
