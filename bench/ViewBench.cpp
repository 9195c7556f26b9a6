// Drawing each measurement view of a 2^18-sample impulse response (5.5 s at 48 kHz), made inside
// the benchmark: a speaker's direct sound through a few resonances, reflections, a cabin's decay
// and a noise floor. Each benchmark computes the view's numbers from the measurement and paints
// them into a 1200x700 picture, as the window and `vantrel-cli view` do; one more reads the
// measurement from the impulse (its response and arrival), which happens once per file.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/analysis/MeasurementViews.h"
#include "core/response/ExactResponse.h"
#include "plot/ViewPlot.h"

namespace vantrel {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t kLength = std::size_t{1} << 18;

std::vector<double> CarImpulse() {
    std::vector<double> h(kLength, 0.0);
    const std::size_t arrival = 480;
    // The direct sound and two reflections, each through the speaker's resonances.
    const std::pair<std::size_t, double> paths[] = {{0, 1.0}, {70, 0.5}, {190, -0.3}};
    for (const auto& [delay, gain] : paths) h[arrival + delay] += gain;
    for (const Biquad& s : {PeakingSection(6.0, 180.0, 3.0), PeakingSection(-8.0, 2600.0, 5.0),
                            PeakingSection(4.0, 5200.0, 3.0)}) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : h) {
            const double y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    // The cabin's decay (60 dB in 120 ms) and the noise floor 80 dB down.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (std::size_t n = arrival; n < kLength; ++n) {
        const double t = static_cast<double>(n - arrival) / kRate;
        h[n] += 0.05 * std::pow(10.0, -3.0 * t / 0.12) * noise(rng) + 1e-4 * noise(rng);
    }
    return h;
}

const ViewMeasurement& Measurement() {
    static const ViewMeasurement m = ViewFromImpulse("car.wav", CarImpulse(), kRate);
    return m;
}

void ReadImpulse(benchmark::State& state) {
    const std::vector<double> impulse = CarImpulse();
    for (auto _ : state) {
        ViewMeasurement m = ViewFromImpulse("car.wav", impulse, kRate);
        benchmark::DoNotOptimize(m);
    }
}

void DrawView(benchmark::State& state, ViewKind kind) {
    const ViewMeasurement& m = Measurement();
    ViewOptions options;
    options.SmoothingFraction = 12.0;
    QImage image(1200, 700, QImage::Format_RGB32);
    for (auto _ : state) {
        const PlotScene scene = ComputeScene({{m}}, {}, kind, options);
        QPainter painter(&image);
        PaintScene(painter, QRectF(image.rect()), scene, DefaultAxes(scene));
    }
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    using namespace vantrel;
    int qtArgc = 3;
    char name[] = "view_bench";
    char option[] = "-platform";
    char platform[] = "offscreen";
    char* qtArgv[] = {name, option, platform, nullptr};
    QGuiApplication application(qtArgc, qtArgv);
    benchmark::RegisterBenchmark("View/read-impulse", ReadImpulse)->Unit(benchmark::kMillisecond);
    for (const ViewKind kind : kViewKinds) {
        const std::string title = "View/" + std::string(ViewKindName(kind));
        benchmark::RegisterBenchmark(title.c_str(), DrawView, kind)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
