/*
 * Turns one channel's filter words in a setup image into normalised biquads, and evaluates them on
 * the unit circle. The biquads are stored crossover sections first, then graphic bands, then
 * custom points, along with the output gain, the delay and a blocked flag. Magnitude rows multiply
 * per-section power polynomials in s = sin²(w/2), so each column costs one sine and one log. Phase
 * and pair sums instead multiply complex section values at z^-1 = e^-jw. CrossoverSections marks
 * where the EQ begins, and EqualizerOf relies on it.
 */
#include "core/response/ExactResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/model/BigEndian.h"
#include "core/response/BiquadPower.h"

namespace vantrel {
namespace {

constexpr double kNyquist = kSampleRate / 2.0;
// Custom point centres are held just below half the rate, where a peaking section still has a
// bandwidth (its sine would vanish at half the rate).
constexpr double kMaxPointHz = 0.4999 * kSampleRate;
constexpr double kMsPerSecond = 1000.0;
// 10 log10(x) = kDbPerNeper ln(x).
constexpr double kDbPerNeper = 4.342944819032518;

// Reads the big-endian value word at kValueWordOffset inside the parameter pair that starts at
// pairOffset.
std::uint32_t Word(ConstSetupImage image, std::size_t pairOffset) {
    return LoadBe32(image.data() + pairOffset + kValueWordOffset);
}

// Value words are two's complement.
double Signed(std::uint32_t word) { return static_cast<double>(static_cast<std::int32_t>(word)); }

// Keeps every decoded pole coefficient inside the unit circle, so the denominators in ResponseAt
// and ExactResponseRow stay non-zero.
double HoldCoefficient(double k) {
    return std::clamp(k, -kMaxPoleCoefficient, kMaxPoleCoefficient);
}

// Angular frequency in radians per sample, held to 0..pi; NaN reads as 0.
double Omega(double hz) {
    // Written as !(hz > 0) so that negative values and NaN both give 0; for example, 12000 Hz at
    // 48 kHz gives w = pi/2.
    if (!(hz > 0.0)) return 0.0;
    return kTwoPi * std::min(hz, kNyquist) / kSampleRate;
}

// A zero power gives log = -inf, which lands on the floor here; +inf lands on the ceiling.
double HoldDb(double db) {
    if (!(db > kExactFloorDb)) return kExactFloorDb;  // also NaN
    return std::min(db, kExactCeilingDb);
}

// Sections past kMaxExactSections are not added, so SectionCount never exceeds the array.
void Add(ExactChannel& ch, const Biquad& section) {
    if (ch.SectionCount < kMaxExactSections) {
        ch.Sections[static_cast<std::size_t>(ch.SectionCount++)] = section;
    }
}

// A cleared enable word only sets Blocked; the block's sections are still decoded, and Silent()
// does the silencing.
void DecodeCrossover(ConstSetupImage image, std::size_t block, bool highPass, ExactChannel& ch) {
    // The master mute clears the enable word of both blocks; the amplifier then passes nothing.
    if (Word(image, block + EnablePairOffset()) == 0) ch.Blocked = true;
    for (int u = 0; u < kCrossoverSections; ++u) {
        const std::uint32_t type = Word(image, block + SectionTypePairOffset(u));
        if (type != kSectionFirstOrder && type != kSectionSecondOrder) continue;
        double k =
            HoldCoefficient(Signed(Word(image, block + CoefficientPairOffset(u))) / kUnitScale);
        // A first-order section needs only k; the cosine word is read only for second-order ones.
        if (type == kSectionFirstOrder) {
            Add(ch, FirstOrderSection(k, highPass));
            continue;
        }
        const double cosOmega =
            HoldCoefficient(Signed(Word(image, block + CosPairOffset(u))) / kUnitScale);
        // The amplifier's convention: above a quarter of the rate (cos omega < 0) a second-order
        // section's coefficient is stored negated.
        if (cosOmega < 0.0) k = -k;
        Add(ch, SecondOrderSection(k, cosOmega, highPass));
    }
}


// The squared magnitudes of one section's numerator and denominator, as polynomials in s =
// sin²(w/2), built once per row.
struct RowSection {
    PowerPoly num;
    PowerPoly den;
};

// z^-1 and z^-2 on the unit circle at w.
struct UnitCircle {
    double c1;
    double s1;
    double c2;
    double s2;
};

// z^-1 = cos w - j sin w, hence the negated sine; z^-2 uses the double-angle forms. At w = pi/2
// this gives c1 = 0, s1 = -1, c2 = -1 and s2 = 0.
UnitCircle AtOmega(double w) {
    const double c1 = std::cos(w);
    const double s1 = -std::sin(w);
    return {c1, s1, c1 * c1 - s1 * s1, 2.0 * c1 * s1};
}

// Defaults to 1 + 0j, so an unused lane leaves the product unchanged.
struct Complex {
    double re = 1.0;
    double im = 0.0;
    void operator*=(const Complex& o) {
        const double r = re * o.re - im * o.im;
        im = re * o.im + im * o.re;
        re = r;
    }
};

// Complex product of the numerators and of the denominators, without the library's complex
// multiply (which checks for infinities on every step). Sections are taken two at a time into
// separate products, so that consecutive multiplies do not wait on each other.
void ComplexProducts(const ExactChannel& ch, const UnitCircle& z, double& nRe, double& nIm,
                     double& dRe, double& dIm) {
    std::array<Complex, 2> num{};
    std::array<Complex, 2> den{};
    // Even sections go into lane 0 and odd ones into lane 1. With no sections both products stay
    // 1.
    for (int i = 0; i < ch.SectionCount; ++i) {
        const Biquad& q = ch.Sections[static_cast<std::size_t>(i)];
        const auto lane = static_cast<std::size_t>(i & 1);
        num[lane] *= {q.b0 + q.b1 * z.c1 + q.b2 * z.c2, q.b1 * z.s1 + q.b2 * z.s2};
        den[lane] *= {1.0 + q.a1 * z.c1 + q.a2 * z.c2, q.a1 * z.s1 + q.a2 * z.s2};
    }
    num[0] *= num[1];
    den[0] *= den[1];
    nRe = num[0].re;
    nIm = num[0].im;
    dRe = den[0].re;
    dIm = den[0].im;
}

// The phase of a pure delay, -2 pi f tau. At 1 kHz with a 1 ms delay this is -2 pi, one full turn.
double DelayPhase(const ExactChannel& ch, double w) { return -w * kSampleRate * ch.DelaySeconds; }

// The channel's complex response at w, gain and delay included. The poles lie inside the unit
// circle, so the denominator never vanishes.
std::complex<double> ResponseAt(const ExactChannel& ch, double w, const UnitCircle& z) {
    if (ch.Silent()) return {0.0, 0.0};
    double nRe = 0.0;
    double nIm = 0.0;
    double dRe = 0.0;
    double dIm = 0.0;
    ComplexProducts(ch, z, nRe, nIm, dRe, dIm);
    // N/D is computed as N·conj(D)/|D|², with the output gain folded into the one division.
    const double scale = ch.Gain / (dRe * dRe + dIm * dIm);
    const double hRe = (nRe * dRe + nIm * dIm) * scale;
    const double hIm = (nIm * dRe - nRe * dIm) * scale;
    // With no delay there is nothing to rotate, which saves a cosine and a sine.
    if (ch.DelaySeconds == 0.0) return {hRe, hIm};
    const double phi = DelayPhase(ch, w);
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    return {hRe * c - hIm * s, hRe * s + hIm * c};
}

}  // namespace

Biquad FirstOrderSection(double k, bool highPass) {
    // Low-pass (1 + A) / 2 and high-pass (1 - A) / 2 of the allpass A = (k + z^-1) / (1 + k z^-1).
    const double g = highPass ? (1.0 - k) / 2.0 : (1.0 + k) / 2.0;
    return {g, highPass ? -g : g, 0.0, k, 0.0};
}

Biquad SecondOrderSection(double k, double cosOmega, bool highPass) {
    // At DC the low-pass gives 4g / ((1+k)(1-cosOmega)) = 1, and at half the rate the high-pass
    // gives 4g / ((1+k)(1+cosOmega)) = 1. Each has its double zero at the other end.
    const double g = (highPass ? 1.0 + cosOmega : 1.0 - cosOmega) * (1.0 + k) / 4.0;
    return {g, highPass ? -2.0 * g : 2.0 * g, g, -cosOmega * (1.0 + k), k};
}

Biquad PeakingSection(double gainDb, double hz, double q) {
    // A = 10^(G/40), so at hz the gain is A² = 10^(G/20); +6 dB gives roughly 2.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = kTwoPi * hz / kSampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0, -2.0 * c / a0, (1.0 - alpha * a) / a0, -2.0 * c / a0,
            (1.0 - alpha / a) / a0};
}

ExactChannel DecodeExactChannel(ConstSetupImage image, int channel,
                                const std::array<float, kEqBandCount>* bandQ) {
    ExactChannel ch;
    // An out-of-range channel reads no words; Gain 0 makes Silent() true.
    if (channel < 0 || channel >= kImageChannelCount) {
        ch.Gain = 0.0;
        return ch;
    }
    // Read unsigned, so the gain is never negative; a zero word gives the muted Gain of 0.
    ch.Gain = static_cast<double>(Word(image, OutputGainOffset(channel))) / kUnitScale;
    const double ms = Signed(Word(image, DelayPairOffset(channel))) / kDelayScale;
    ch.DelaySeconds = std::max(ms, 0.0) / kMsPerSecond;

    DecodeCrossover(image, HighPassOffset(channel), true, ch);
    DecodeCrossover(image, LowPassOffset(channel), false, ch);
    // Everything added from here on is EQ.
    ch.CrossoverSections = ch.SectionCount;

    // A band whose gain word is 0 (flat, or the EQ bypassed) is no section at all.
    for (int b = 0; b < kEqBandCount; ++b) {
        const std::uint32_t word = Word(image, BandOffset(channel, b));
        if (word == 0) continue;
        // A model Q that is not positive, NaN included, keeps kGraphicBandQ. Any Q is then raised
        // to at least kMinExactQ, so 0.001 becomes 0.01.
        double q = kGraphicBandQ;
        if (bandQ) {
            const double modelQ = (*bandQ)[static_cast<std::size_t>(b)];
            if (modelQ > 0.0) q = std::min(modelQ, kMaxExactQ);  // NaN keeps the default
            q = std::max(q, kMinExactQ);
        }
        Add(ch, PeakingSection(Signed(word) / kGainScale,
                               EqBandFrequencies[static_cast<std::size_t>(b)], q));
    }
    for (int j = 0; j < kCustomPointCount; ++j) {
        const std::size_t at = CustomPointOffset(channel, j);
        const std::uint32_t gain = Word(image, at + kPointGainPair);
        const double q = Signed(Word(image, at + kPointQPair)) / kGainScale;
        // The flag bit is masked off before the frequency is scaled.
        const double hz =
            static_cast<double>(Word(image, at + kPointFreqPair) & ~kFreqWordFlag) / kFreqScale;
        // A gain word of 0 is flat, and a non-positive Q or frequency makes the point drop out.
        if (gain == 0 || !(q > 0.0) || !(hz > 0.0)) continue;
        Add(ch, PeakingSection(Signed(gain) / kGainScale, std::min(hz, kMaxPointHz),
                               std::clamp(q, kMinExactQ, kMaxExactQ)));
    }
    return ch;
}

std::complex<double> ExactResponseAt(const ExactChannel& channel, double hz) {
    const double w = Omega(hz);
    return ResponseAt(channel, w, AtOmega(w));
}

ExactValue ExactResponse(const ExactChannel& channel, double hz) {
    // Clamped in double before narrowing to float, so the one-column row sees a frequency within 0
    // .. half the rate.
    const float f = static_cast<float>(std::clamp(std::isnan(hz) ? 0.0 : hz, 0.0, kNyquist));
    float db = 0.0f;
    float phase = 0.0f;
    ExactResponseRow(channel, &f, 1, &db, &phase);
    return {db, phase};
}

void ExactResponseRow(const ExactChannel& channel, const float* freqs, std::size_t count,
                      float* outDb, float* phase) {
    // With no input or no output array, nothing is written.
    if (freqs == nullptr || outDb == nullptr) return;
    if (channel.Silent()) {
        std::fill(outDb, outDb + count, static_cast<float>(kExactFloorDb));
        if (phase) std::fill(phase, phase + count, 0.0f);
        return;
    }
    // The polynomials depend only on the sections, so they are built once and reused for every
    // column.
    std::array<RowSection, kMaxExactSections> sections{};
    const auto n = static_cast<std::size_t>(channel.SectionCount);
    for (std::size_t i = 0; i < n; ++i) {
        const Biquad& q = channel.Sections[i];
        sections[i] = {Power(q.b0, q.b1, q.b2), Power(1.0, q.a1, q.a2)};
    }
    // The gain is squared because the row multiplies power ratios, not amplitudes.
    const double gainSq = channel.Gain * channel.Gain;
    for (std::size_t p = 0; p < count; ++p) {
        const double w = Omega(freqs[p]);
        const double half = std::sin(w / 2.0);
        // s runs from 0 at 0 Hz to 1 at half the rate.
        const double s = half * half;
        double num = gainSq;
        double den = 1.0;
        for (std::size_t i = 0; i < n; ++i) {
            num *= sections[i].num.At(s);
            den *= sections[i].den.At(s);
        }
        // The poles are held inside the unit circle, so den > 0; a zero num reads as the floor.
        outDb[p] = static_cast<float>(HoldDb(kDbPerNeper * std::log(num / den)));
        if (phase) {
            double nRe = 0.0;
            double nIm = 0.0;
            double dRe = 0.0;
            double dIm = 0.0;
            ComplexProducts(channel, AtOmega(w), nRe, nIm, dRe, dIm);
            // The filter's phase is arg(N·conj(D)). The gain is positive, so it leaves the phase
            // unchanged.
            const double filter = std::atan2(nIm * dRe - nRe * dIm, nRe * dRe + nIm * dIm);
            // remainder wraps the sum of the filter and delay phases into -pi .. pi.
            phase[p] = static_cast<float>(std::remainder(filter + DelayPhase(channel, w), kTwoPi));
        }
    }
}

double ExactPairSumDb(const ExactChannel& a, const ExactChannel& b, double hz) {
    const float f = static_cast<float>(std::clamp(std::isnan(hz) ? 0.0 : hz, 0.0, kNyquist));
    float db = 0.0f;
    ExactPairSumRow(a, b, &f, 1, &db);
    return db;
}

void ExactPairSumRow(const ExactChannel& a, const ExactChannel& b, const float* freqs,
                     std::size_t count, float* outDb) {
    if (freqs == nullptr || outDb == nullptr) return;
    for (std::size_t p = 0; p < count; ++p) {
        const double w = Omega(freqs[p]);
        const UnitCircle z = AtOmega(w);
        // The channels are summed as complex values, so outputs in opposite phase cancel. A full
        // cancellation gives log10(0) = -inf, which HoldDb raises to the floor.
        const std::complex<double> sum = ResponseAt(a, w, z) + ResponseAt(b, w, z);
        outDb[p] = static_cast<float>(HoldDb(10.0 * std::log10(std::norm(sum))));
    }
}

ExactSetup DecodeExactSetup(const SetupRecord& setup, int channelCount, DeviceImage& scratch) {
    // RebuildSetupImage works on a whole model; the setup goes into slot 0 of one of our own.
    auto model = std::make_unique<ParameterModel>();
    model->Setups[0] = setup;
    // The count is clamped before narrowing to uint8, so a negative or oversized count cannot
    // wrap.
    model->ChannelNum = static_cast<std::uint8_t>(std::clamp(channelCount, 0, kChannelCount));
    RebuildSetupImage(scratch, *model, 0);
    const ConstSetupImage image = *SetupImageOf(std::as_const(scratch), 0);

    ExactSetup result;
    // Only the channels the image has a place for are decoded; the rest stay default and
    // uncounted.
    result.Count = std::min(std::clamp(channelCount, 0, kChannelCount), ImageChannelCount(*model));
    for (int c = 0; c < result.Count; ++c) {
        const ChannelRecord& ch = setup.Channels[static_cast<std::size_t>(c)];
        // The model's band Q goes to the decoder, because the image words carry none.
        std::array<float, kEqBandCount> bandQ{};
        for (int b = 0; b < kEqBandCount; ++b) {
            bandQ[static_cast<std::size_t>(b)] = ch.EQBand[static_cast<std::size_t>(b)].Q;
        }
        result.Channels[static_cast<std::size_t>(c)] = DecodeExactChannel(image, c, &bandQ);
    }
    return result;
}

ExactSetup DecodeExactSetup(const SetupRecord& setup, int channelCount) {
    // A zeroed scratch image on the heap, so that this overload needs nothing from the caller.
    auto scratch = std::make_unique<DeviceImage>();
    scratch->fill(0);
    return DecodeExactSetup(setup, channelCount, *scratch);
}

std::optional<ExactChannel> PlayedShape(const DeviceImage& image, int setup, int channel) {
    const auto played = SetupImageOf(image, setup);
    if (!played) return std::nullopt;
    ExactChannel filters = DecodeExactChannel(*played, channel);
    // Silent outputs give nothing, rather than a floor-level shape.
    if (filters.Silent()) return std::nullopt;
    // The delay is cleared, so only the filters and the output gain remain.
    filters.DelaySeconds = 0.0;
    return filters;
}

ExactChannel EqualizerOf(const ExactChannel& channel) {
    ExactChannel eq;
    // Clamped so that a CrossoverSections outside 0..SectionCount cannot start the copy past the
    // sections. The result keeps the default Gain 1, no delay and no Blocked flag.
    const int first = std::clamp(channel.CrossoverSections, 0, channel.SectionCount);
    for (int s = first; s < channel.SectionCount; ++s) {
        Add(eq, channel.Sections[static_cast<std::size_t>(s)]);
    }
    return eq;
}

}  // namespace vantrel
