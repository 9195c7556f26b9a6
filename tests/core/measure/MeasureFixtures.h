#pragma once

// A small stand-in for the acoustic path, for measuring through the WAV-file backend: a gain,
// an RBJ peaking filter, a fractional delay, a distortion and noise applied to what the
// measurement plays, written as the file the backend records from.

#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/measure/AudioIo.h"
#include "core/measure/MeasurementRun.h"
#include "core/measure/WavFile.h"

namespace vantrel::test {

inline constexpr double kPi = std::numbers::pi;

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // The RBJ Audio EQ Cookbook's peaking EQ.
    static Biquad Peaking(double sampleRate, double hz, double gainDb, double q) {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w0 = 2.0 * kPi * hz / sampleRate;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        Biquad f;
        f.b0 = (1.0 + alpha * a) / a0;
        f.b1 = -2.0 * std::cos(w0) / a0;
        f.b2 = (1.0 - alpha * a) / a0;
        f.a1 = -2.0 * std::cos(w0) / a0;
        f.a2 = (1.0 - alpha / a) / a0;
        return f;
    }

    std::complex<double> At(double hz, double sampleRate) const {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / sampleRate);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }

    std::vector<double> Apply(const std::vector<double>& x) const {
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = y[i];
        }
        return y;
    }
};

// `x` delayed by `delay` samples (any fraction) through a Blackman-windowed sinc of 255 taps,
// flat to far above 20 kHz at 48 kHz.
inline std::vector<double> Delay(const std::vector<double>& x, double delay) {
    constexpr int kHalf = 127;
    const double whole = std::floor(delay);
    const double fraction = delay - whole;
    std::vector<double> taps(2 * kHalf + 1);
    for (int n = -kHalf; n <= kHalf; ++n) {
        const double d = n - fraction;
        const double sinc = std::abs(d) < 1e-12 ? 1.0 : std::sin(kPi * d) / (kPi * d);
        const double span = kHalf + 1.0;
        const double window =
            0.42 + 0.5 * std::cos(kPi * d / span) + 0.08 * std::cos(2.0 * kPi * d / span);
        taps[static_cast<std::size_t>(n + kHalf)] = sinc * window;
    }
    std::vector<double> y(x.size(), 0.0);
    const auto shift = static_cast<long>(whole);
    for (long i = 0; i < static_cast<long>(y.size()); ++i) {
        double sum = 0.0;
        for (int n = -kHalf; n <= kHalf; ++n) {
            const long j = i - shift - n;
            if (j >= 0 && j < static_cast<long>(x.size())) {
                sum += taps[static_cast<std::size_t>(n + kHalf)] * x[static_cast<std::size_t>(j)];
            }
        }
        y[i] = sum;
    }
    return y;
}

// The acoustic path from the amplifier output to the microphone, and the card around it.
struct Path {
    double GainDb = -6.0;
    Biquad Filter;
    double DelaySamples = 0.0;  // acoustic, after the card's latency
    // One reflection: the same sound again, this much later and at this level.
    double ReflectionDelaySamples = 0.0;
    double ReflectionGainDb = -400.0;
    std::function<double(double)> Distortion;
    double NoiseDbfs = -400.0;  // white noise at the microphone; far below: none
    bool LoopbackWired = true;
    bool ClipAtFullScale = true;
};

// What the microphone (input 0) and the loopback (input 1) record while `played` (channel 0 of
// the output: the amplifier's) plays, with `latency` samples of card and server in between.
inline AudioBuffer Record(const Path& path, const std::vector<double>& played, long latency,
                          std::mt19937& random) {
    std::vector<double> mic = played;
    if (path.Distortion) {
        for (double& s : mic) {
            s = path.Distortion(s);
        }
    }
    mic = path.Filter.Apply(mic);
    const std::vector<double> reflection =
        Delay(mic, static_cast<double>(latency) + path.DelaySamples + path.ReflectionDelaySamples);
    mic = Delay(mic, static_cast<double>(latency) + path.DelaySamples);
    const double reflectionGain = std::pow(10.0, path.ReflectionGainDb / 20.0);
    for (std::size_t i = 0; i < mic.size(); ++i) {
        mic[i] += reflectionGain * reflection[i];
    }
    const double gain = std::pow(10.0, path.GainDb / 20.0);
    const double noise = std::pow(10.0, path.NoiseDbfs / 20.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    AudioBuffer out;
    out.Channels = 2;
    out.Samples.resize(2 * played.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        double m = gain * mic[i] + noise * gauss(random);
        if (path.ClipAtFullScale) {
            m = std::clamp(m, -1.0, 1.0);
        }
        out.Samples[2 * i] = static_cast<float>(m);
        const auto from = static_cast<long>(i) - latency;
        out.Samples[2 * i + 1] = path.LoopbackWired && from >= 0
                                     ? static_cast<float>(played[static_cast<std::size_t>(from)])
                                     : 0.0f;
    }
    return out;
}

// The whole recording file for a run: the noise capture, then each sweep with its own latency.
inline void WriteRecording(const std::filesystem::path& file, const MeasureSettings& settings,
                           const Path& path, const std::vector<long>& latencies,
                           unsigned seed = 1) {
    std::mt19937 random(seed);
    const AudioBuffer output = BuildSweepOutput(settings, ChannelMap{}, 2);
    std::vector<double> played(output.Frames());
    for (std::size_t i = 0; i < played.size(); ++i) {
        played[i] = output.Samples[2 * i];
    }
    AudioBuffer all;
    all.Channels = 2;
    const std::vector<double> silence(NoiseRecordFrames(settings), 0.0);
    const AudioBuffer noise = Record(path, silence, 0, random);
    all.Samples = noise.Samples;
    for (long latency : latencies) {
        const AudioBuffer sweep = Record(path, played, latency, random);
        all.Samples.insert(all.Samples.end(), sweep.Samples.begin(), sweep.Samples.end());
    }
    SaveWav(file, all, settings.Sweep.SampleRate);
}

// A folder of its own under the system's temporary folder, removed afterwards.
struct TempFolder {
    std::filesystem::path Path;
    explicit TempFolder(const std::string& name) {
        Path = std::filesystem::temp_directory_path() /
               ("vantrel-measure-" + name + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(Path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};

}  // namespace vantrel::test
