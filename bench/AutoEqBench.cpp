// Automatic EQ over real measurement files: each file as one channel, measured flat, aimed at its
// own trend over the part of 100 Hz..10 kHz it covers. Prints the figures before and after with
// points only, bands only and both, per file and as the median, then times each fit.
//
// usage: autoeq_bench [MEASUREMENT_FOLDER] [--benchmark_...]
// The folder defaults to the shared measurements beside the source tree.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MeasurementFolder.h"
#include "core/autoeq/AmpEq.h"
#include "core/autoeq/Fitter.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/response/Measurement.h"

namespace vantrel {
namespace {

// Pairs the label shown in the table and in benchmark names with the controls handed to FitEq.
struct Mode {
    const char* name;
    FitControls controls;
};
// The order here sets the order of the rows for each file and the index m into the median columns
// in PrintTable.
constexpr std::array<Mode, 3> kModes = {
    Mode{"points", FitControls::Points},
    Mode{"bands", FitControls::Bands},
    Mode{"both", FitControls::Both},
};

// One measurement file as a channel: the file name labels its rows and its benchmarks.
struct Channel {
    std::string name;
    Curve curve;
};

// The fit band is the overlap of the default band and what the curve covers, so a curve from 200
// Hz to 20 kHz is fitted from 200 Hz up to kDefaultFitHighHz. The request carries this one curve
// as its only measurement and asks for the curve's own trend as the target.
FitRequest RequestFor(const Channel& channel, FitControls controls) {
    FitRequest request;
    request.Measurements = {channel.curve};
    request.Target.Kind = TargetKind::Trend;
    request.LowHz = std::max(kDefaultFitLowHz, channel.curve.LowHz());
    request.HighHz = std::min(kDefaultFitHighHz, channel.curve.HighHz());
    request.Controls = controls;
    return request;
}

std::vector<Channel> LoadChannels(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With an error code the iterator does not throw when the folder cannot be opened: it starts
    // at the end, so the loop adds nothing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        // The extension test is case-sensitive, so a file ending in ".TXT" is left out.
        if (entry.is_regular_file() && (ext == ".txt" || ext == ".frd" || ext == ".csv")) {
            files.push_back(entry.path());
        }
    }
    // Sorting the paths keeps the table rows and the benchmark registration in the same order on
    // every run.
    std::sort(files.begin(), files.end());
    std::vector<Channel> channels;
    for (const auto& file : files) {
        const MeasurementResult read = LoadMeasurement(file);
        // A file the reader refuses has no Data. It is reported with the reader's error and
        // dropped, so there can be fewer channels than files.
        if (!read.Data) {
            std::printf("skipped %s: the reader refuses it (%s)\n",
                        file.filename().string().c_str(), read.Error.c_str());
            continue;
        }
        channels.push_back({file.filename().string(), CurveFromMeasurement(*read.Data)});
    }
    return channels;
}

// Takes its argument by value so the sort leaves the caller's column untouched. With an even count
// it averages the two middle values: {1, 3, 4, 9} gives 3.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void PrintTable(const std::vector<Channel>& channels, const EqCapabilities& caps) {
    std::printf("\n%-58s %-6s %19s %19s\n", "file (trend target, measured flat)", "fit",
                "before rms/in1/max", "after rms/in1/max");
    // For each mode there are six columns: before RMS, before share, before max, after RMS, after
    // share and after max. Only successful fits add to them, so the medians of different modes can
    // cover different sets of files.
    std::array<std::array<std::vector<double>, 6>, kModes.size()> columns{};
    for (const Channel& channel : channels) {
        for (std::size_t m = 0; m < kModes.size(); ++m) {
            const FitResult fit = FitEq(RequestFor(channel, kModes[m].controls), caps);
            if (!fit.Ok) {
                std::printf("%-58s %-6s no fit: %s\n", channel.name.c_str(), kModes[m].name,
                            fit.Error.c_str());
                continue;
            }
            const FitFigures& b = fit.Before;
            const FitFigures& a = fit.After;
            // The share is printed as a percentage. WORSE marks a fit whose RMS after is above its
            // RMS before.
            std::printf("%-58s %-6s %6.2f %4.0f%% %6.2f  %6.2f %4.0f%% %6.2f%s\n",
                        channel.name.c_str(), kModes[m].name, b.RmsDb, b.WithinShare * 100.0,
                        b.MaxDb, a.RmsDb, a.WithinShare * 100.0, a.MaxDb,
                        a.RmsDb > b.RmsDb ? "  WORSE" : "");
            // This order matches the column indices that the median loop below reads.
            const double values[6] = {b.RmsDb, b.WithinShare, b.MaxDb,
                                      a.RmsDb, a.WithinShare, a.MaxDb};
            for (std::size_t k = 0; k < 6; ++k) columns[m][k].push_back(values[k]);
        }
    }
    // A mode with no successful fit prints zeros, because Median returns 0 for an empty column.
    for (std::size_t m = 0; m < kModes.size(); ++m) {
        const auto& c = columns[m];
        std::printf("%-58s %-6s %6.2f %4.0f%% %6.2f  %6.2f %4.0f%% %6.2f\n", "median",
                    kModes[m].name, Median(c[0]), Median(c[1]) * 100.0, Median(c[2]), Median(c[3]),
                    Median(c[4]) * 100.0, Median(c[5]));
    }
    std::printf("\n");
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    using namespace vantrel;
    const std::filesystem::path folder = TakeMeasurementFolder(argc, argv);
    std::error_code ec;
    // A missing folder ends with status 0 and nothing measured, not with an error.
    if (!std::filesystem::is_directory(folder, ec)) {
        std::printf("the measurement folder %s is absent: nothing to measure\n",
                    folder.string().c_str());
        return 0;
    }
    // Kept alive for the benchmarks registered below.
    static const std::vector<Channel> channels = LoadChannels(folder);
    // Both are static because the registered lambdas use them, and the lambdas only run later in
    // RunSpecifiedBenchmarks. The channel reference each lambda captures points into this vector.
    static const EqCapabilities caps = AmplifierEqCapabilities();
    PrintTable(channels, caps);

    for (const Channel& channel : channels) {
        for (const Mode& mode : kModes) {
            const std::string name = "AutoEq/" + channel.name + "/" + mode.name;
            // The mode is captured by copy and the channel by reference into the static vector.
            benchmark::RegisterBenchmark(name.c_str(), [&channel, mode](benchmark::State& state) {
                // The request is built once, outside the timed loop, so only FitEq is timed.
                const FitRequest request = RequestFor(channel, mode.controls);
                for (auto _ : state) {
                    FitResult fit = FitEq(request, caps);
                    benchmark::DoNotOptimize(fit);
                }
            })->Unit(benchmark::kMillisecond);
        }
    }
    // Initialize runs after every benchmark has been registered and reads the --benchmark_ flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
