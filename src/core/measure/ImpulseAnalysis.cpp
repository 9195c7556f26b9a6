/*
 * Finds the direct sound in a circular impulse response, then measures the frequency response and
 * the harmonic distortion from windowed transforms. FindArrival takes the strongest peak, looks
 * back for an earlier one half as high, and refines its position with windowed-sinc interpolation
 * searched by GoldenSectionTop. FindRoughArrival runs that search on a running mean instead when
 * the mean stands out of the noise more. ComputeResponse and ComputeDistortion window the impulse
 * around the arrival, or ahead of it for harmonics, and read RealFft spectra. All sample reads go
 * through At, so indices wrap around the impulse.
 */
#include "core/measure/ImpulseAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include "core/measure/Fft.h"

namespace vantrel {

namespace {

constexpr double kPi = std::numbers::pi;
// Half-width of the interpolation kernel that refines a peak between samples.
constexpr int kInterpolationHalfWidth = 64;

// Reads the impulse as periodic; the double modulo maps negative indices too: with size 8, n = -1
// reads sample 7. The span must not be empty.
double At(std::span<const double> impulse, std::int64_t n) {
    const auto size = static_cast<std::int64_t>(impulse.size());
    return impulse[static_cast<std::size_t>(((n % size) + size) % size)];
}

// The band-limited value between samples: a Blackman-windowed sinc.
double Interpolate(std::span<const double> impulse, double t) {
    // The window's half-width is one more than the 64 taps reach, so the outermost taps keep a
    // small non-zero weight.
    const auto centre = static_cast<std::int64_t>(std::floor(t));
    const double span = kInterpolationHalfWidth + 1.0;
    double sum = 0.0;
    for (std::int64_t n = centre - kInterpolationHalfWidth; n <= centre + kInterpolationHalfWidth;
         ++n) {
        const double d = t - static_cast<double>(n);
        // At d = 0 the sinc takes its limit 1 and the window is 0.42 + 0.5 + 0.08 = 1; at a
        // whole-sample t every other sinc tap is zero, so the sample itself comes back.
        const double sinc = std::abs(d) < 1e-12 ? 1.0 : std::sin(kPi * d) / (kPi * d);
        const double window =
            0.42 + 0.5 * std::cos(kPi * d / span) + 0.08 * std::cos(2.0 * kPi * d / span);
        sum += At(impulse, n) * sinc * window;
    }
    return sum;
}

// The top of the interpolated peak within one sample either side.
double RefinePeak(std::span<const double> impulse, std::int64_t peak) {
    // Flips a negative peak so the search, which finds a maximum, finds the top of its magnitude.
    const double sign = At(impulse, peak) < 0.0 ? -1.0 : 1.0;
    const auto centre = static_cast<double>(peak);
    return GoldenSectionTop([&](double t) { return sign * Interpolate(impulse, t); }, centre - 1.0,
                            centre + 1.0, 1e-5);
}

double WrapDegrees(double degrees) {
    // std::remainder gives [-180, 180]; -180 is moved to 180 to keep (-180, 180].
    double wrapped = std::remainder(degrees, 360.0);
    if (wrapped <= -180.0) {
        wrapped += 360.0;
    }
    return wrapped;
}

// Linear interpolation of a magnitude spectrum at a fractional bin.
double MagnitudeAt(const std::vector<double>& magnitude, double bin) {
    // Clamps to the end values below bin 0 and from the last pair on; the spectrum must not be
    // empty.
    if (bin <= 0.0) {
        return magnitude.front();
    }
    const auto low = static_cast<std::size_t>(bin);
    if (low + 1 >= magnitude.size()) {
        return magnitude.back();
    }
    const double t = bin - static_cast<double>(low);
    return magnitude[low] * (1.0 - t) + magnitude[low + 1] * t;
}

}  // namespace

double GoldenSectionTop(const std::function<double(double)>& value, double from, double to,
                        double tolerance) {
    // About 0.618: with c and d placed symmetrically, the surviving inner point is already at the
    // right place after either move, so each step costs one evaluation. Over two samples, a 1e-5
    // tolerance takes about 26 steps.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = from;
    double b = to;
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double fc = value(c);
    double fd = value(d);
    // Each step keeps 0.618 of the interval: 200 steps reach any tolerance a double can tell,
    // and a tolerance below the interval's own precision would never be reached.
    constexpr int kMaxSteps = 200;
    for (int step = 0; step < kMaxSteps && b - a > tolerance; ++step) {
        // A higher value at c puts the top in [a, d]; otherwise, ties included, in [c, b].
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = value(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = value(d);
        }
    }
    return 0.5 * (a + b);
}

std::optional<double> FindArrival(std::span<const double> impulse, double maxLeadSamples) {
    if (impulse.size() < 4) {
        return std::nullopt;
    }
    // The strict comparison keeps the earliest of equal peaks.
    std::size_t strongest = 0;
    for (std::size_t i = 1; i < impulse.size(); ++i) {
        if (std::abs(impulse[i]) > std::abs(impulse[strongest])) {
            strongest = i;
        }
    }
    const double top = std::abs(impulse[strongest]);
    // Written as !(top > 0.0) so that a NaN, which fails every comparison, is refused along with
    // zero.
    if (!(top > 0.0) || !std::isfinite(top)) {
        return std::nullopt;
    }
    const auto peak = static_cast<std::int64_t>(strongest);
    // At most half the circle before the peak is searched.
    const auto lead = static_cast<std::int64_t>(
        std::clamp(maxLeadSamples, 0.0, static_cast<double>(impulse.size() / 2)));
    std::int64_t direct = peak;
    // Takes the first local maximum of the magnitude, scanning forward, that reaches half the
    // peak; neighbours wrap, so a peak near sample 0 looks back into the end. When none is found,
    // the strongest peak is kept.
    for (std::int64_t n = peak - lead; n < peak; ++n) {
        const double here = std::abs(At(impulse, n));
        if (here >= 0.5 * top && here >= std::abs(At(impulse, n - 1)) &&
            here >= std::abs(At(impulse, n + 1))) {
            direct = n;
            break;
        }
    }
    return RefinePeak(impulse, direct);
}

std::optional<double> FindRoughArrival(std::span<const double> impulse, double maxLeadSamples) {
    // Running means this wide (samples): beyond a few hundred a subwoofer's hump is smeared too.
    static constexpr std::size_t kWidths[] = {16, 128, 512};
    // A peak this many times the impulse's mean level stands clear of the noise.
    constexpr double kClearPeak = 30.0;
    const std::size_t n = impulse.size();
    if (n < 4) return std::nullopt;
    // How far the largest magnitude stands above the mean magnitude: one spike among 1000 zeros
    // gives 1000, a constant gives 1, all zero gives 0.
    auto standsOut = [](std::span<const double> values) {
        double top = 0.0;
        double sum = 0.0;
        for (const double v : values) {
            top = std::max(top, std::abs(v));
            sum += std::abs(v);
        }
        return sum > 0.0 ? top * static_cast<double>(values.size()) / sum : 0.0;
    };
    // A peak that stands clear of the noise is taken as it is; a smoothed one must stand out
    // twice as far to be taken instead.
    const double raw = standsOut(impulse);
    if (raw >= kClearPeak) return FindArrival(impulse, maxLeadSamples);
    // For example, a raw ratio of 10 needs a mean whose ratio exceeds 20.
    double best = 2.0 * raw;
    std::vector<double> sums(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + impulse[i];
    std::vector<double> mean;
    std::vector<double> chosen;
    for (const std::size_t width : kWidths) {
        // Widths rise, so the first one too large ends the loop; a 1000-sample impulse tries 16
        // and 128.
        if (4 * width > n) break;
        // Centred and circular, as the impulse is.
        mean.resize(n);
        const std::size_t half = width / 2;
        for (std::size_t i = 0; i < n; ++i) {
            // With n = 1000, width 16 and i = 3, from is 995 and to is 1011: the sum covers
            // samples 995 to 999 plus 0 to 10.
            const std::size_t from = (i + n - half) % n;
            const std::size_t to = from + width;
            const double sum =
                to <= n ? sums[to] - sums[from] : sums[n] - sums[from] + sums[to - n];
            mean[i] = sum / static_cast<double>(width);
        }
        const double ratio = standsOut(mean);
        if (ratio > best) {
            best = ratio;
            chosen.swap(mean);
        }
    }
    return chosen.empty() ? FindArrival(impulse, maxLeadSamples)
                          : FindArrival(chosen, maxLeadSamples);
}

std::vector<ResponsePoint> ComputeResponse(std::span<const double> impulse,
                                           const SweepDeconvolver& deconvolver, double arrival,
                                           double reference, const ResponseWindow& window,
                                           double maxRightSamples, double minHz, double maxHz) {
    const int sampleRate = deconvolver.Sweep().SampleRate;
    if (impulse.empty() || sampleRate <= 0 || !std::isfinite(arrival) ||
        !std::isfinite(reference)) {
        return {};
    }
    const double rate = sampleRate;
    // The left side rounds up; the right side truncates, is capped at maxRightSamples and is at
    // least 1. At 48 kHz the defaults give left 480, rise 240, right 24000 and fall 6000.
    const auto left =
        static_cast<std::int64_t>(std::ceil(std::max(window.LeftMs, 0.0) * rate / 1000.0));
    const double rightWanted =
        std::min(std::max(window.RightMs, 0.0) * rate / 1000.0, std::max(maxRightSamples, 1.0));
    const auto right = std::max<std::int64_t>(static_cast<std::int64_t>(rightWanted), 1);
    const auto fall = std::max<std::int64_t>(right / 4, 1);
    // Flat for the half just before the arrival, so that the ringing of a band-limited direct
    // sound before its peak is kept whole.
    const std::int64_t rise = left / 2;
    const auto start = static_cast<std::int64_t>(std::lround(arrival));
    const auto zero = static_cast<std::int64_t>(std::lround(reference));

    // The transform holds all left + right + 1 window samples, so no two share a slot.
    RealFft fft(FastFftSize(static_cast<std::size_t>(left + right + 1)));
    const auto size = static_cast<std::int64_t>(fft.Size());
    double* time = fft.Time();
    std::fill(time, time + size, 0.0);
    for (std::int64_t d = -left; d <= right; ++d) {
        double weight = 1.0;
        // A half Hann from 0 at -left to 1 at -rise, and from 1 at right - fall to 0 at right;
        // with left 480, d = -360 weighs 0.5.
        if (d < -rise) {
            weight = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(d + left) /
                                          static_cast<double>(left - rise));
        } else if (d > right - fall) {
            weight = 0.5 + 0.5 * std::cos(kPi * static_cast<double>(d - (right - fall)) /
                                          static_cast<double>(fall));
        }
        const std::int64_t n = start + d;
        // Placed relative to the time reference, so the phase is measured from there.
        time[static_cast<std::size_t>((((n - zero) % size) + size) % size)] +=
            weight * At(impulse, n);
    }
    fft.Forward();

    // The reference's leftover fraction, within half a sample, is put back per bin as a phase of
    // omega times the fraction.
    const double fraction = reference - static_cast<double>(zero);
    const double binHz = rate / static_cast<double>(size);
    std::vector<ResponsePoint> points;
    // Bin 0 is skipped. With 48000 Hz and size 50000, bins are 0.96 Hz apart.
    const auto first = static_cast<std::size_t>(std::max(std::ceil(minHz / binHz), 1.0));
    for (std::size_t k = first; k < fft.Bins(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        if (hz > maxHz) {
            break;
        }
        const double omega = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(size);
        const std::complex<double> value =
            fft.Spectrum()[k] * std::polar(1.0, omega * fraction) / deconvolver.BandLimit(hz);
        const double magnitude = std::abs(value);
        ResponsePoint point;
        point.Hz = hz;
        // Magnitudes at or below 1e-15 report -300 dB instead of a log of almost nothing.
        point.Db = magnitude > 1e-15 ? 20.0 * std::log10(magnitude) : -300.0;
        point.PhaseDeg = WrapDegrees(std::arg(value) * 180.0 / kPi);
        points.push_back(point);
    }
    return points;
}

std::vector<DistortionPoint> ComputeDistortion(std::span<const double> impulse,
                                               const SweepSettings& sweep, double arrival,
                                               int maxHarmonic, int pointsPerOctave) {
    if (impulse.empty() || maxHarmonic < 2 || maxHarmonic > 9 || pointsPerOctave < 1 ||
        !std::isfinite(arrival) || !CheckSweepSettings(sweep).empty()) {
        return {};
    }
    const double rate = SweepRateSamples(sweep);
    const double sampleRate = sweep.SampleRate;
    // Each harmonic's impulse through a Hann window reaching halfway to its neighbours, the
    // fundamental's through the same shape, so that all are seen at the same resolution. The
    // fundamental's window is the widest, so one transform size serves all.
    const auto widest = static_cast<std::size_t>(rate * std::log(2.0)) + 1;
    RealFft fft(FastFftSize(widest));
    const auto size = static_cast<std::int64_t>(fft.Size());
    const double binsPerHz = static_cast<double>(size) / sampleRate;
    std::vector<std::vector<double>> magnitudes;
    for (int k = 1; k <= maxHarmonic; ++k) {
        // For k = 2, the window reaches 0.5 * rate * ln 1.5 back towards the third harmonic and
        // 0.5 * rate * ln 2 forward towards the fundamental.
        const double centre = arrival - HarmonicLeadSamples(sweep, k);
        const double before = 0.5 * rate * std::log((k + 1.0) / k);
        const double after = k == 1 ? before : 0.5 * rate * std::log(k / (k - 1.0));
        const auto pre = static_cast<std::int64_t>(before);
        const auto post = static_cast<std::int64_t>(after);
        const auto middle = static_cast<std::int64_t>(std::lround(centre));
        std::fill(fft.Time(), fft.Time() + size, 0.0);
        for (std::int64_t d = -pre; d <= post; ++d) {
            const double edge = d < 0 ? static_cast<double>(pre) : static_cast<double>(post);
            // Each side's length plus one is the Hann half-width, so the end samples keep some
            // weight. The window is centred on index 0 and wraps, and only magnitudes are read, so
            // where it sits changes nothing.
            const double weight = 0.5 + 0.5 * std::cos(kPi * static_cast<double>(d) / (edge + 1.0));
            fft.Time()[static_cast<std::size_t>((d + size) % size)] =
                weight * At(impulse, middle + d);
        }
        fft.Forward();
        std::vector<double> magnitude(fft.Bins());
        for (std::size_t b = 0; b < fft.Bins(); ++b) {
            magnitude[b] = std::abs(fft.Spectrum()[b]);
        }
        magnitudes.push_back(std::move(magnitude));
    }

    // A harmonic counts while it lies within the sweep's full-level part.
    const double topHz = std::min(sweep.EndHz * std::exp2(-sweep.FadeOutOctaves), 0.5 * sampleRate);
    const double lowHz = std::max(20.0, sweep.StartHz * std::exp2(sweep.FadeInOctaves));
    std::vector<DistortionPoint> points;
    for (int step = 0;; ++step) {
        // With 12 points per octave, step 12 is twice lowHz.
        const double hz = lowHz * std::exp2(static_cast<double>(step) / pointsPerOctave);
        if (2.0 * hz > topHz) {
            break;
        }
        const double fundamental = MagnitudeAt(magnitudes[0], hz * binsPerHz);
        DistortionPoint point;
        point.Hz = hz;
        point.HarmonicPercent.assign(static_cast<std::size_t>(maxHarmonic - 1), 0.0);
        double sum = 0.0;
        // Harmonics above topHz stay at 0 percent and add nothing to the THD; harmonic k goes to
        // HarmonicPercent[k - 2] and comes from magnitudes[k - 1].
        for (int k = 2; k <= maxHarmonic && k * hz <= topHz; ++k) {
            const auto index = static_cast<std::size_t>(k - 1);
            const double level = MagnitudeAt(magnitudes[index], k * hz * binsPerHz);
            sum += level * level;
            if (fundamental > 0.0) {
                point.HarmonicPercent[index - 1] = 100.0 * level / fundamental;
            }
        }
        // For example, levels 0.03 and 0.04 over a fundamental of 1 give 5%; a zero fundamental
        // reports 0.
        point.ThdPercent = fundamental > 0.0 ? 100.0 * std::sqrt(sum) / fundamental : 0.0;
        points.push_back(std::move(point));
    }
    return points;
}

}  // namespace vantrel
