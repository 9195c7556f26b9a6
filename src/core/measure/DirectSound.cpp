#include "core/measure/DirectSound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/measure/Fft.h"
#include "core/measure/ImpulseAnalysis.h"

namespace vantrel {

namespace {

constexpr double kPi = std::numbers::pi;
// The magnitude is trusted within this much of its loudest part...
constexpr double kTrustedRangeDb = 40.0;
// ... where it stands this far above the noise (which at low frequencies is no measure: the
// deconvolution's band limit rings there for longer than the piece taken, so only the top edge
// is held to it).
constexpr double kTrustedSnrDb = 20.0;
// ... of which a trim may take this much (DirectSoundSearch::LevelDb), never all of it.
constexpr double kLeastSnrDb = 6.0;
// More than an EQ does: a deep notch would otherwise make its own bin look the loudest.
constexpr double kEqualizerLimitDb = 24.0;
// Below this a piece of ~0.1 s does not resolve the magnitude.
constexpr double kLowestHz = 20.0;
// Levels are read from the power averaged over this much either side of a bin...
constexpr double kSmoothingOctaves = 1.0 / 12.0;
// ... and the roll-off continued above the band from this much: the ripple of a strong reflection
// goes on beyond the band, and where the band ends within it would otherwise move the start by a
// sample.
constexpr double kRollOffSmoothingOctaves = 1.0 / 8.0;
// The noise is taken this long after the piece, so that the direct sound has died away.
constexpr double kNoiseGapSeconds = 0.02;
// The trailing quarter of the piece fades out.
constexpr std::int64_t kFadeFraction = 4;
// Transform size against the piece: room for the cepstrum of the minimum phase not to alias.
constexpr std::int64_t kTransformFactor = 4;
constexpr int kFitIterations = 8;
// What the amplifier is said to play is held within -120..+120 dB.
constexpr double kPlayedFloor = 1e-6;
// The fit stops once the start moves less than this (samples).
constexpr double kFitSettledSamples = 1e-4;

double At(std::span<const double> impulse, std::int64_t n) {
    const auto size = static_cast<std::int64_t>(impulse.size());
    return impulse[static_cast<std::size_t>(((n % size) + size) % size)];
}

// `length` samples from `first`, the last quarter faded out, into a zeroed transform input.
void Cut(std::span<const double> impulse, std::int64_t first, std::int64_t length, RealFft& fft) {
    std::fill(fft.Time(), fft.Time() + fft.Size(), 0.0);
    const std::int64_t fall = std::max<std::int64_t>(length / kFadeFraction, 1);
    for (std::int64_t d = 0; d < length; ++d) {
        double weight = 1.0;
        if (d > length - fall) {
            weight = 0.5 + 0.5 * std::cos(kPi * static_cast<double>(d - (length - fall)) /
                                          static_cast<double>(fall));
        }
        fft.Time()[static_cast<std::size_t>(d)] = weight * At(impulse, first + d);
    }
    fft.Forward();
}

// Power in dB per bin, averaged over `octaves` either side.
std::vector<double> SmoothedDb(const std::complex<double>* spectrum, std::size_t bins,
                               double octaves) {
    std::vector<double> sum(bins + 1, 0.0);
    for (std::size_t k = 0; k < bins; ++k) sum[k + 1] = sum[k] + std::norm(spectrum[k]);
    std::vector<double> db(bins);
    const double down = std::exp2(-octaves);
    const double up = std::exp2(octaves);
    for (std::size_t k = 0; k < bins; ++k) {
        const auto low = static_cast<std::size_t>(std::floor(static_cast<double>(k) * down));
        const std::size_t high =
            std::min(bins - 1, static_cast<std::size_t>(std::ceil(static_cast<double>(k) * up)));
        const double mean = (sum[high + 1] - sum[low]) / static_cast<double>(high + 1 - low);
        db[k] = 10.0 * std::log10(mean + 1e-300);
    }
    return db;
}

// Least-squares slope of `y` against `x` over bins a..b.
double Slope(const std::vector<double>& x, const std::vector<double>& y, std::size_t a,
             std::size_t b) {
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    double n = 0.0;
    for (std::size_t k = a; k <= b; ++k) {
        sx += x[k];
        sy += y[k];
        sxx += x[k] * x[k];
        sxy += x[k] * y[k];
        n += 1.0;
    }
    const double spread = n * sxx - sx * sx;
    return n > 2.0 && spread > 0.0 ? (n * sxy - sx * sy) / spread : 0.0;
}

// The cross spectrum against the minimum phase, as a function of the delay: its maximum is
// where the measured phase and the minimum phase agree best.
class Correlation {
public:
    Correlation(std::vector<std::complex<double>> cross, std::size_t size)
        : m_cross(std::move(cross)), m_size(static_cast<double>(size)) {}

    double At(double delay) const {
        const std::complex<double> step = std::polar(1.0, 2.0 * kPi * delay / m_size);
        std::complex<double> turn = 1.0;
        double sum = 0.0;
        for (std::size_t k = 0; k < m_cross.size(); ++k) {
            const double weight = (k == 0 || 2 * k == static_cast<std::size_t>(m_size)) ? 1.0 : 2.0;
            sum += weight * (m_cross[k] * turn).real();
            turn *= step;
        }
        return sum;
    }

    // The top within one sample either side of `near`.
    double Top(double near) const {
        return GoldenSectionTop([this](double delay) { return At(delay); }, near - 1.0, near + 1.0,
                                1e-4);
    }

    // The delay refined together with a phase term of the cot(w/2) shape, which is what magnitude
    // guessed wrong below the trusted band does to the minimum phase within it. Weighted by the
    // cross spectrum's size, so the band where the sound is loud counts most.
    double Refine(double delay) const {
        struct Bin {
            std::complex<double> cross;
            double weight, w, g;
        };
        std::vector<Bin> band;
        for (std::size_t k = 1; k < m_cross.size(); ++k) {
            const double weight = std::abs(m_cross[k]);
            if (!(weight > 0.0)) continue;
            const double w = 2.0 * kPi * static_cast<double>(k) / m_size;
            band.push_back({m_cross[k], weight, w, 1.0 / std::tan(0.5 * w)});
        }
        double alpha = 0.0;
        for (int iteration = 0; iteration < kFitIterations; ++iteration) {
            double a11 = 0.0, a12 = 0.0, a22 = 0.0, r1 = 0.0, r2 = 0.0;
            for (const Bin& bin : band) {
                const double residual =
                    std::arg(bin.cross * std::polar(1.0, bin.w * delay - alpha * bin.g));
                a11 += bin.weight * bin.w * bin.w;
                a12 -= bin.weight * bin.w * bin.g;
                a22 += bin.weight * bin.g * bin.g;
                r1 -= bin.weight * bin.w * residual;
                r2 += bin.weight * bin.g * residual;
            }
            const double det = a11 * a22 - a12 * a12;
            if (!(std::abs(det) > 1e-300 * a11 * a22)) break;
            const double step = (r1 * a22 - r2 * a12) / det;
            delay += step;
            alpha += (a11 * r2 - a12 * r1) / det;
            if (!std::isfinite(delay) || std::abs(step) < kFitSettledSamples) break;
        }
        return delay;
    }

private:
    std::vector<std::complex<double>> m_cross;
    double m_size;
};

}  // namespace

std::function<std::complex<double>(double hz)> KnownResponse(
    std::function<std::complex<double>(double hz)> limit,
    std::function<std::complex<double>(double hz)> played) {
    return [limit = std::move(limit), played = std::move(played)](double hz) {
        const std::complex<double> band = limit ? limit(hz) : 1.0;
        if (!played) return band;
        const std::complex<double> p = played(hz);
        if (!std::isfinite(p.real()) || !std::isfinite(p.imag())) return band;
        return band * std::polar(std::clamp(std::abs(p), kPlayedFloor, 1.0 / kPlayedFloor),
                                 std::arg(p));
    };
}

std::optional<double> FindDirectSound(std::span<const double> impulse, double rough,
                                      const DirectSoundSearch& search) {
    const auto size = static_cast<std::int64_t>(impulse.size());
    const double rate = search.SampleRate;
    if (size < 64 || !std::isfinite(rough) || !(rate > 0.0) || !std::isfinite(search.LeadSamples) ||
        !std::isfinite(search.SpanSamples)) {
        return std::nullopt;
    }
    const auto lead = static_cast<std::int64_t>(
        std::clamp(std::round(search.LeadSamples), 1.0, static_cast<double>(size / 4)));
    const auto span = static_cast<std::int64_t>(
        std::clamp(std::round(search.SpanSamples), 16.0, static_cast<double>(size / 4)));
    const std::int64_t length = lead + span;
    // The impulse is circular: a guess from anywhere is taken into it first.
    const double sizeSamples = static_cast<double>(size);
    const double inside = rough - sizeSamples * std::floor(rough / sizeSamples);
    const std::int64_t first = std::llround(inside) - lead;

    RealFft fft(FastFftSize(static_cast<std::size_t>(kTransformFactor * length)));
    const std::size_t bins = fft.Bins();
    const double binHz = rate / static_cast<double>(fft.Size());
    Cut(impulse, first, length, fft);
    const std::vector<std::complex<double>> spectrum(fft.Spectrum(), fft.Spectrum() + bins);
    const std::vector<double> signalDb = SmoothedDb(spectrum.data(), bins, kSmoothingOctaves);
    const std::vector<double> broadDb =
        SmoothedDb(spectrum.data(), bins, kRollOffSmoothingOctaves);
    Cut(impulse, first + length + std::llround(kNoiseGapSeconds * rate), length, fft);
    const std::vector<double> noiseDb = SmoothedDb(fft.Spectrum(), bins, kSmoothingOctaves);

    // The trusted band: around the loudest bin, while loud enough and above the noise.
    const auto lowest = std::max<std::size_t>(1, static_cast<std::size_t>(kLowestHz / binHz));
    const std::size_t highest =
        std::min(bins - 1, static_cast<std::size_t>(std::min(search.MaxHz, 0.45 * rate) / binHz));
    if (lowest + 4 >= highest) return std::nullopt;
    // The level the band's reach is judged on: the EQ taken out.
    std::vector<double> reachDb = signalDb;
    if (search.Equalizer) {
        for (std::size_t k = lowest; k <= highest; ++k) {
            const double gain = std::abs(search.Equalizer(static_cast<double>(k) * binHz));
            if (std::isfinite(gain) && gain > 0.0) {
                reachDb[k] -= std::clamp(20.0 * std::log10(gain), -kEqualizerLimitDb,
                                         kEqualizerLimitDb);
            }
        }
    }
    std::size_t loudest = lowest;
    for (std::size_t k = lowest; k <= highest; ++k) {
        if (reachDb[k] > reachDb[loudest]) loudest = k;
    }
    if (!(reachDb[loudest] > -250.0) || !std::isfinite(reachDb[loudest])) return std::nullopt;
    const double floorDb = reachDb[loudest] - kTrustedRangeDb;
    std::size_t low = loudest;
    std::size_t high = loudest;
    while (low > lowest && reachDb[low - 1] > floorDb) --low;
    const double trim = std::isfinite(search.LevelDb) ? -search.LevelDb : 0.0;
    const double snrDb = kTrustedSnrDb - std::clamp(trim, 0.0, kTrustedSnrDb - kLeastSnrDb);
    while (high < highest && reachDb[high + 1] > floorDb &&
           signalDb[high + 1] > noiseDb[high + 1] + snrDb) {
        ++high;
    }
    if (high < low + 4) return std::nullopt;

    // The magnitude of what is not known, in nepers, continued beyond the band in the warped
    // frequency at the slope of the octave inside each edge.
    std::vector<std::complex<double>> known(bins, 1.0);
    if (search.Known) {
        for (std::size_t k = 1; k < bins; ++k)
            known[k] = search.Known(static_cast<double>(k) * binHz);
        known[0] = known[1];
    }
    const double neper = std::log(10.0) / 20.0;
    std::vector<double> warped(bins);
    std::vector<double> level(bins);
    std::vector<double> broad(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        const double cycles = std::max(static_cast<double>(k), 0.5) * binHz / rate;
        warped[k] = std::log2(std::tan(kPi * std::min(cycles, 0.4999999)));
        const double knownLog = std::log(std::abs(known[k]) + 1e-300);
        level[k] = neper * signalDb[k] - knownLog;
        broad[k] = neper * broadDb[k] - knownLog;
    }
    const double topSlope = std::min(0.0, Slope(warped, broad, std::max(low, high / 2), high));
    const double bottomSlope = std::max(0.0, Slope(warped, level, low, std::min(high, 2 * low)));
    std::vector<double> logMagnitude(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        if (k > high) {
            logMagnitude[k] = broad[high] + topSlope * (warped[k] - warped[high]);
        } else if (k < low) {
            logMagnitude[k] = level[low] + bottomSlope * (warped[k] - warped[low]);
        } else {
            logMagnitude[k] =
                std::log(std::abs(spectrum[k]) + 1e-300) - std::log(std::abs(known[k]) + 1e-300);
        }
    }
    const std::vector<double> phase = MinimumPhase(fft, logMagnitude);

    // The cross spectrum over the trusted band; its peak in time is the delay.
    std::vector<std::complex<double>> cross(bins, 0.0);
    for (std::size_t k = low; k <= high; ++k) {
        cross[k] =
            spectrum[k] * std::abs(spectrum[k]) * std::polar(1.0, -(phase[k] + std::arg(known[k])));
    }
    std::copy(cross.begin(), cross.end(), fft.Spectrum());
    fft.Inverse();
    const std::int64_t searchEnd =
        std::min<std::int64_t>(length - 1, lead + std::llround(0.001 * rate));
    std::int64_t best = 0;
    for (std::int64_t n = 1; n <= searchEnd; ++n) {
        if (fft.Time()[n] > fft.Time()[best]) best = n;
    }
    const Correlation correlation(std::move(cross), fft.Size());
    const double top = correlation.Top(static_cast<double>(best));
    const double refined = correlation.Refine(top);
    // The refinement moves the start by fractions of a sample to a few; more is a fit gone astray.
    const double delay =
        std::isfinite(refined) && std::abs(refined - top) < 0.001 * rate ? refined : top;
    return static_cast<double>(first) + delay;
}

}  // namespace vantrel
