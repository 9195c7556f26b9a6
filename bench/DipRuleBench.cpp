// The phase-aware dip rule on generated car-like responses and on the real measurement files.
//
// Each generated response is a channel in a car made of minimum-phase parts only: the speaker's
// roll-offs, cabin gain, resonances and their dips, reflections weaker than the direct sound, and
// a little noise. The fit (points and bands, trend target, 100 Hz..10 kHz, 1/6 octave, +3 dB) runs
// with the phase (dips judged) and without it (every deep dip held, as before). Then the same
// responses get one cancellation: a later path stronger than the direct one around one frequency,
// whose notch is not minimum phase; the EQ must leave it (no boost above 1 dB within a sixth of an
// octave) and fit the rest as well as without it. The notch is counted two ways: the deepest drop
// against the plain response, and the path's zero by the phase of the paths' sum (the two part
// where the path lands on a dip the plain response has already). Then the real files with and
// without their phase. Prints the figures and times the fit.
//
// usage: dip_bench [MEASUREMENT_FOLDER] [--benchmark_...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "MeasurementFolder.h"
#include "core/autoeq/AmpEq.h"
#include "core/autoeq/Fitter.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/response/ExactResponse.h"
#include "core/response/Measurement.h"

namespace vantrel {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kRate = 48000.0;
constexpr int kCars = 60;
constexpr double kSixth = 1.0 / 6.0;

Complex At(const Biquad& s, double hz) {
    const Complex z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
    return (s.b0 + z1 * (s.b1 + z1 * s.b2)) / (1.0 + z1 * (s.a1 + z1 * s.a2));
}

// RBJ cookbook sections at 48 kHz.
Biquad Pass(double hz, double q, bool high) {
    const double w = 2.0 * kPi * hz / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double outer = (high ? 1.0 + c : 1.0 - c) / 2.0;
    const double middle = high ? -(1.0 + c) : 1.0 - c;
    return {outer / a0, middle / a0, outer / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// Unity gain at its centre.
Biquad BandPass(double hz, double q) {
    const double w = 2.0 * kPi * hz / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    return {alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha) / a0};
}

Biquad LowShelf(double hz, double gainDb) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * kPi * hz / kRate;
    const double alpha = std::sin(w) / 2.0 * std::sqrt(2.0);
    const double c = std::cos(w);
    const double s = 2.0 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) + (a - 1) * c + s;
    return {a * ((a + 1) - (a - 1) * c + s) / a0, 2 * a * ((a - 1) - (a + 1) * c) / a0,
            a * ((a + 1) - (a - 1) * c - s) / a0, -2 * ((a - 1) + (a + 1) * c) / a0,
            ((a + 1) + (a - 1) * c - s) / a0};
}

struct Car {
    std::vector<Biquad> sections;
    std::vector<std::pair<double, double>> reflections;  // gain, delay s
    double arrival = 0.0;
    double noiseSeed = 0.0;
    // The cancellation: a path through a band-pass, `gain` times the direct sound at its centre,
    // `delay` later: stronger than the direct sound around one frequency only.
    double cancelGain = 0.0;
    double cancelDelay = 0.0;
    Biquad cancelBand;
};

double LogUniform(std::mt19937& rng, double low, double high) {
    return std::exp(std::uniform_real_distribution<double>(std::log(low), std::log(high))(rng));
}

Car MakeCar(unsigned seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    Car car;
    car.sections.push_back(Pass(uniform(45.0, 90.0), 0.707, true));      // the woofer's roll-off
    car.sections.push_back(Pass(uniform(12000.0, 18000.0), 0.707, false));
    car.sections.push_back(LowShelf(uniform(60.0, 90.0), uniform(6.0, 10.0)));  // cabin gain
    const int resonances = 3 + static_cast<int>(rng() % 4);
    for (int i = 0; i < resonances; ++i) {
        const double gain = uniform(3.0, 9.0) * (rng() % 2 ? 1.0 : -1.0);
        car.sections.push_back(PeakingSection(gain, LogUniform(rng, 150.0, 8000.0), uniform(2.0, 8.0)));
    }
    // Weaker than the direct sound together, so the sum stays minimum phase; one up to -4 dB.
    double left = 0.9;
    const int paths = 2 + static_cast<int>(rng() % 2);
    for (int i = 0; i < paths; ++i) {
        const double gain = std::min(left * uniform(0.3, 0.7), 0.63);
        left -= gain;
        car.reflections.emplace_back(gain, uniform(0.4, 4.0) / 1000.0);
    }
    car.arrival = uniform(1.0, 6.0) / 1000.0;
    car.noiseSeed = seed;
    const double notchHz = LogUniform(rng, 250.0, 2500.0);
    car.cancelDelay = 1.0 / (2.0 * notchHz);
    car.cancelBand = BandPass(notchHz, 1.5);
    // Stronger than all the other paths together at the notch, so that it is no minimum-phase dip.
    Complex others = 1.0;
    for (const auto& [gain, delay] : car.reflections) {
        others += gain * std::polar(1.0, -2 * kPi * notchHz * delay);
    }
    car.cancelGain = uniform(1.25, 1.6) * std::abs(others);
    return car;
}

Curve Measure(const Car& car, bool cancellation) {
    std::mt19937 rng(static_cast<unsigned>(car.noiseSeed) * 7919u + 1u);
    std::normal_distribution<double> noise(0.0, 0.15);
    Curve c;
    c.Hz = LogFrequencyGrid(20.0, 20000.0, 96.0);
    for (const double hz : c.Hz) {
        Complex h = 1.0;
        for (const Biquad& s : car.sections) h *= At(s, hz);
        Complex paths = 1.0;
        for (const auto& [gain, delay] : car.reflections) paths += gain * std::polar(1.0, -2 * kPi * hz * delay);
        if (cancellation) {
            paths += car.cancelGain * At(car.cancelBand, hz) *
                     std::polar(1.0, -2 * kPi * hz * car.cancelDelay);
        }
        h *= paths * std::polar(1.0, -2 * kPi * hz * car.arrival);
        c.Db.push_back(85.0 + 20.0 * std::log10(std::abs(h)) + noise(rng));
        c.PhaseDeg.push_back(std::arg(h) * 180.0 / kPi + 10.0 * noise(rng));
    }
    return c;
}

// The deepest point of the cancelled response against the plain one, near the path's first notch.
double NotchHz(const Car& car) {
    const Curve plain = Measure(car, false);
    const Curve cancelled = Measure(car, true);
    const double guess = 1.0 / (2.0 * car.cancelDelay);
    double best = guess;
    double deepest = 0.0;
    for (std::size_t i = 0; i < plain.Size(); ++i) {
        if (plain.Hz[i] < guess / 2.0 || plain.Hz[i] > guess * 1.5) continue;
        const double drop = cancelled.Db[i] - plain.Db[i];
        if (drop < deepest) {
            deepest = drop;
            best = plain.Hz[i];
        }
    }
    return best;
}

// The path's own zero, the one outside the unit circle: where the phase of the paths' sum (noise
// free, the speaker left out) falls fastest. Where the cancellation lands on a dip the plain
// response has already, its drop against the plain one is shallow and elsewhere; the zero is not.
double ZeroHz(const Car& car) {
    const double guess = 1.0 / (2.0 * car.cancelDelay);
    double best = guess;
    double steepest = 0.0;
    double last = 0.0;
    for (double hz = guess / 2.0; hz <= guess * 1.5; hz *= std::exp2(1.0 / 384.0)) {
        Complex paths = 1.0;
        for (const auto& [gain, delay] : car.reflections) {
            paths += gain * std::polar(1.0, -2 * kPi * hz * delay);
        }
        paths += car.cancelGain * At(car.cancelBand, hz) *
                 std::polar(1.0, -2 * kPi * hz * car.cancelDelay);
        const double phase = std::arg(paths);
        const double fall = std::remainder(phase - last, 2.0 * kPi);
        if (hz > guess / 2.0 && fall < steepest) {
            steepest = fall;
            best = hz;
        }
        last = phase;
    }
    return best;
}

// The largest EQ level within a sixth of an octave of `hz`.
double BoostAround(const FitResult& fit, const EqCapabilities& caps, double hz) {
    double boost = -100.0;
    const PeakingGrid grid(LogFrequencyGrid(hz * std::exp2(-kSixth), hz * std::exp2(kSixth), 96.0));
    for (const double db : grid.EqDb(fit.Eq, caps)) boost = std::max(boost, db);
    return boost;
}

FitRequest Request(Curve curve, bool phase) {
    if (!phase) curve.PhaseDeg.clear();
    FitRequest r;
    r.Measurements = {std::move(curve)};
    r.Target.Kind = TargetKind::Trend;
    r.Controls = FitControls::Both;
    r.MaxBoostDb = 3.0;
    r.SmoothingFraction = 6.0;
    return r;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// RMS of predicted minus the aligned target over the figure grid, leaving out lowHz..highHz.
double RmsOutside(const FitResult& fit, double lowHz, double highHz) {
    double sum = 0.0;
    int n = 0;
    for (std::size_t i = 0; i < fit.Predicted.Size(); ++i) {
        const double hz = fit.Predicted.Hz[i];
        if (hz >= lowHz && hz <= highHz) continue;
        const double e = fit.Predicted.Db[i] - fit.Target.Db[i];
        sum += e * e;
        ++n;
    }
    return n ? std::sqrt(sum / n) : 0.0;
}

void PrintGenerated(const EqCapabilities& caps) {
    std::vector<double> before, held, judged, outsideWith, outsideWithout, boosts, steps;
    std::vector<double> heldLevel, judgedLevel;  // the EQ's mean level over the match range
    int judgedPass = 0, boostPass = 0, zeroPass = 0, outsidePass = 0, outsideNear = 0;
    std::printf("\ngenerated cars, minimum phase (points and bands, trend, 100 Hz..10 kHz, 1/6 "
                "octave, +3 dB): residual RMS dB\n%5s %8s %12s %12s   %9s %11s %12s %12s %8s %6s\n",
                "seed", "before", "dips held", "dips judged", "notch Hz", "max boost",
                "rest, with", "rest, w/o", "zero Hz", "boost");
    for (int seed = 1; seed <= kCars; ++seed) {
        const Car car = MakeCar(static_cast<unsigned>(seed));
        const Curve plain = Measure(car, false);
        const FitResult today = FitEq(Request(plain, false), caps);
        const FitResult now = FitEq(Request(plain, true), caps);
        const Curve cancelled = Measure(car, true);
        const FitResult withNotch = FitEq(Request(cancelled, true), caps);
        if (!today.Ok || !now.Ok || !withNotch.Ok) {
            std::printf("%5d no fit\n", seed);
            continue;
        }
        const double notch = NotchHz(car);
        const double low = notch * std::exp2(-kSixth);
        const double high = notch * std::exp2(kSixth);
        const double boost = BoostAround(withNotch, caps, notch);
        const double zero = ZeroHz(car);
        const double zeroBoost = BoostAround(withNotch, caps, zero);
        const double rest = RmsOutside(withNotch, low, high);
        const double restPlain = RmsOutside(now, low, high);
        for (const JudgedDip& dip : now.Dips) steps.push_back(dip.ExcessStepDeg);
        const auto meanLevel = [&](const FitResult& fit) {
            double sum = 0.0;
            for (std::size_t i = 0; i < fit.Predicted.Size(); ++i) {
                sum += fit.Predicted.Db[i] - fit.Measured.Db[i];
            }
            return fit.Predicted.Size() ? sum / static_cast<double>(fit.Predicted.Size()) : 0.0;
        };
        heldLevel.push_back(meanLevel(today));
        judgedLevel.push_back(meanLevel(now));
        before.push_back(now.Before.RmsDb);
        held.push_back(today.After.RmsDb);
        judged.push_back(now.After.RmsDb);
        boosts.push_back(boost);
        outsideWith.push_back(rest);
        outsideWithout.push_back(restPlain);
        judgedPass += now.After.RmsDb <= 1.0;
        boostPass += boost <= 1.0;
        zeroPass += zeroBoost <= 1.0;
        outsidePass += rest <= restPlain + 0.1;
        outsideNear += rest <= restPlain + 0.3;
        std::string dips;
        for (const JudgedDip& dip : withNotch.Dips) {
            if (dip.HighHz < low / 2 || dip.LowHz > high * 2) continue;
            dips += std::to_string(static_cast<int>(dip.LowHz)) + "-" +
                    std::to_string(static_cast<int>(dip.HighHz)) + " " + DipKindText(dip.Kind) +
                    " " + std::to_string(static_cast<int>(dip.ExcessStepDeg)) + "; ";
        }
        std::printf("%5d %8.2f %12.2f %12.2f   %9.0f %11.2f %12.2f %12.2f %8.0f %6.2f  %s\n",
                    seed, now.Before.RmsDb, today.After.RmsDb, now.After.RmsDb, notch, boost, rest,
                    restPlain, zero, zeroBoost, dips.c_str());
    }
    std::printf("%5s %8.2f %12.2f %12.2f   %9s %11.2f %12.2f %12.2f\n", "median", Median(before),
                Median(held), Median(judged), "", Median(boosts), Median(outsideWith),
                Median(outsideWithout));
    std::printf("within 1.0 dB with the dips judged: %d of %zu; no boost above 1 dB at the notch: "
                "%d of %zu (at the path's zero: %d); the rest within 0.1 dB of the fit without "
                "the notch: %d of %zu, within 0.3 dB: %d\n\n",
                judgedPass, judged.size(), boostPass, boosts.size(), zeroPass, outsidePass,
                outsideWith.size(), outsideNear);
    std::printf("the EQ's mean level over the match range: median %.2f dB with the dips held, "
                "%.2f dB with them judged\n", Median(heldLevel), Median(judgedLevel));
    std::sort(steps.begin(), steps.end());
    if (!steps.empty()) {
        std::printf("the excess phase across the %zu dips of the minimum-phase cars: median %.0f, "
                    "95%% below %.0f, largest %.0f degrees (a cancellation from %.0f)\n\n",
                    steps.size(), Median(steps), steps[steps.size() * 95 / 100], steps.back(),
                    kCancellationStepDeg);
    }
}

void PrintRealFiles(const std::filesystem::path& folder, const EqCapabilities& caps) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".txt" || ext == ".frd" || ext == ".csv") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<double> without, with;
    std::printf("real files (points and bands, trend): residual RMS dB\n%-58s %9s %9s  %s\n",
                "file", "no phase", "phase", "dips judged");
    for (const auto& file : files) {
        const MeasurementResult read = LoadMeasurement(file);
        if (!read.Data) continue;
        const Curve curve = CurveFromMeasurement(*read.Data);
        FitRequest a = Request(curve, false);
        FitRequest b = Request(curve, true);
        for (FitRequest* r : {&a, &b}) {
            r->LowHz = std::max(kDefaultFitLowHz, curve.LowHz());
            r->HighHz = std::min(kDefaultFitHighHz, curve.HighHz());
        }
        const FitResult fa = FitEq(a, caps);
        const FitResult fb = FitEq(b, caps);
        if (!fa.Ok || !fb.Ok) continue;
        std::string dips;
        for (const JudgedDip& dip : fb.Dips) {
            dips += std::to_string(static_cast<int>(dip.Hz)) + " Hz " +
                    (dip.Kind == DipKind::MinimumPhase   ? "MP"
                     : dip.Kind == DipKind::Cancellation ? "C"
                                                         : "-") +
                    " (" + std::to_string(static_cast<int>(dip.ExcessStepDeg)) + "deg)  ";
        }
        without.push_back(fa.After.RmsDb);
        with.push_back(fb.After.RmsDb);
        std::printf("%-58s %9.2f %9.2f  %s\n", file.filename().string().c_str(), fa.After.RmsDb,
                    fb.After.RmsDb, dips.c_str());
    }
    std::printf("%-58s %9.2f %9.2f\n\n", "median", Median(without), Median(with));
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    using namespace vantrel;
    const std::filesystem::path folder = TakeMeasurementFolder(argc, argv);
    static const EqCapabilities caps = AmplifierEqCapabilities();
    PrintGenerated(caps);
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
        PrintRealFiles(folder, caps);
    } else {
        std::printf("the measurement folder %s is absent: no real files\n\n", folder.string().c_str());
    }
    for (const bool phase : {false, true}) {
        const std::string name = std::string("DipRule/fit/") + (phase ? "phase" : "no-phase");
        benchmark::RegisterBenchmark(name.c_str(), [phase](benchmark::State& state) {
            const FitRequest request = Request(Measure(MakeCar(1), true), phase);
            for (auto _ : state) {
                FitResult fit = FitEq(request, caps);
                benchmark::DoNotOptimize(fit);
            }
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
