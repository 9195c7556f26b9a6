/*
 * Turns measurement files into ViewMeasurements that pair a response curve with an impulse. A WAV
 * is taken as an impulse: its arrival is found and a windowed response is computed from it. A text
 * measurement gives a response curve; when that curve has a usable phase, an impulse is made from
 * it by inverse transform. Either way, Response, Impulse, SampleRate, ZeroSample and ArrivalMs
 * describe the same signal, and WithFilter changes the curve and the impulse together.
 * LoadViewMeasurement reads the file, and ParseViewMeasurement picks the path by the leading bytes
 * and reports errors and notes.
 */
#include "core/analysis/ViewMeasurement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/autoeq/ExcessPhase.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/measure/DirectSound.h"
#include "core/measure/Fft.h"
#include "core/measure/RewText.h"
#include "core/measure/WavFile.h"
#include "core/platform/FileText.h"
#include "core/response/Measurement.h"

namespace vantrel {

namespace {

constexpr double kPi = std::numbers::pi;
// A made impulse starts this long before its direct sound, so that what comes before it (a
// linear-phase filter's ringing, an arrival read a little late) is seen.
constexpr double kMadeLeadMs = 20.0;
// A response is computed up to this share of the sample rate: above it lies the converters'
// own roll-off.
constexpr double kTopShareOfRate = 0.475;

// Raised cosine from 0 at t = 0 to 1 at t = 1.
double Rise(double t) { return 0.5 - 0.5 * std::cos(kPi * std::clamp(t, 0.0, 1.0)); }

// Linear interpolation of `values` given at rising `hz`, held beyond the ends.
double LinearAt(const std::vector<double>& hz, const std::vector<double>& values, double f) {
    if (f <= hz.front()) return values.front();
    if (f >= hz.back()) return values.back();
    const auto above = static_cast<std::size_t>(std::upper_bound(hz.begin(), hz.end(), f) - hz.begin());
    const std::size_t below = above - 1;
    const double t = (f - hz[below]) / (hz[above] - hz[below]);
    return values[below] + t * (values[above] - values[below]);
}

// Beyond the measured band a made impulse's level fades out over this much: an octave below (a few
// bins there), a twelfth above, so that nothing unmeasured blurs the detail of the impulse.
constexpr double kFadeBelowOctaves = 1.0;
constexpr double kFadeAboveOctaves = 1.0 / 12.0;

// The impulse of a response with a phase, its direct sound kMadeLeadMs from its start.
void MakeImpulse(ViewMeasurement& m) {
    const Curve& r = m.Response;
    // 96 kHz is used only when the response reaches above 22800 Hz. Both sizes give about 1.37 s
    // at 0.732 Hz per bin.
    const int rate = r.HighHz() > kTopShareOfRate * 48000.0 ? 96000 : 48000;
    const std::size_t size = rate == 48000 ? std::size_t{1} << 16 : std::size_t{1} << 17;
    const double arrival = *m.ArrivalMs;
    const std::vector<double> phase = PhaseWithoutDelayDeg(r, arrival);
    // Levels are taken relative to the loudest point, so it becomes 1.
    const double loudest = *std::max_element(r.Db.begin(), r.Db.end());
    RealFft fft(size);
    const double binHz = static_cast<double>(rate) / static_cast<double>(size);
    const double lead = kMadeLeadMs / 1000.0;
    for (std::size_t k = 0; k < fft.Bins(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        double fade = 1.0;
        if (hz < r.LowHz())
            fade = hz <= 0.0 ? 0.0 : Rise(1.0 + std::log2(hz / r.LowHz()) / kFadeBelowOctaves);
        if (hz > r.HighHz()) fade = Rise(1.0 - std::log2(hz / r.HighHz()) / kFadeAboveOctaves);
        // The top bin is forced to zero.
        if (k + 1 == fft.Bins()) fade = 0.0;
        // Outside the band, the edge's level and phase are held, and only `fade` shapes them.
        const double f = std::clamp(hz, r.LowHz(), r.HighHz());
        const double level = std::pow(10.0, (CurveDbAt(r, f).value_or(loudest) - loudest) / 20.0);
        // With the arrival already taken out of the phase, the extra linear phase places the
        // direct sound kMadeLeadMs (960 samples at 48 kHz) into the impulse.
        const double angle = LinearAt(r.Hz, phase, f) * kPi / 180.0 - 2.0 * kPi * hz * lead;
        fft.Spectrum()[k] = std::polar(fade * level, angle);
    }
    fft.Inverse();
    m.SampleRate = rate;
    m.Impulse.assign(fft.Time(), fft.Time() + size);
    // Divided by the transform size, as WithFilter also does after Inverse.
    for (double& v : m.Impulse) v /= static_cast<double>(size);
    // ZeroSample is where the phase's time zero falls. An arrival of 5 ms at 48 kHz gives (20 - 5)
    // * 48 = 720.
    m.ZeroSample = (kMadeLeadMs - arrival) * rate / 1000.0;
}

// The response of `impulse` through `window` around `arrivalSample`, phase relative to sample 0.
Curve WindowedResponse(std::span<const double> impulse, int rate, double arrivalSample,
                       const ResponseWindow& window) {
    const auto n = static_cast<std::int64_t>(impulse.size());
    const auto left = static_cast<std::int64_t>(std::ceil(window.LeftMs * rate / 1000.0));
    const auto right = static_cast<std::int64_t>(std::ceil(window.RightMs * rate / 1000.0));
    const auto start = static_cast<std::int64_t>(std::lround(arrivalSample));
    const std::int64_t from = std::max<std::int64_t>(start - left, 0);
    // The window is cut at the impulse's ends.
    const std::int64_t to = std::min<std::int64_t>(start + right, n - 1);
    Curve out;
    if (to <= from) return out;
    // Samples keep their own indices from 0 up, so the phase is relative to sample 0, not to the
    // window start.
    RealFft fft(FastFftSize(static_cast<std::size_t>(to + 1)));
    std::fill(fft.Time(), fft.Time() + fft.Size(), 0.0);
    // The rise covers half the part before the arrival and the fall a quarter of the part after
    // it, as in ResponseWindowWeight. Each is at least one sample.
    const double rise = std::max(1.0, static_cast<double>(start - from) / 2.0);
    const double fall = std::max(1.0, static_cast<double>(to - start) / 4.0);
    for (std::int64_t i = from; i <= to; ++i) {
        double weight = 1.0;
        if (i < from + static_cast<std::int64_t>(rise))
            weight = Rise(static_cast<double>(i - from) / rise);
        // In the fall, its weight replaces any rise weight.
        if (i > to - static_cast<std::int64_t>(fall))
            weight = Rise(static_cast<double>(to - i) / fall);
        fft.Time()[static_cast<std::size_t>(i)] = weight * impulse[static_cast<std::size_t>(i)];
    }
    fft.Forward();
    const double binHz = static_cast<double>(rate) / static_cast<double>(fft.Size());
    const double top = kTopShareOfRate * rate;
    // Bins run from the first above 0 Hz up to 0.475 of the rate: 22800 Hz at 48 kHz.
    for (std::size_t k = 1; k < fft.Bins() && static_cast<double>(k) * binHz <= top; ++k) {
        const std::complex<double> v = fft.Spectrum()[k];
        const double magnitude = std::abs(v);
        out.Hz.push_back(static_cast<double>(k) * binHz);
        out.Db.push_back(magnitude > 1e-15 ? 20.0 * std::log10(magnitude) : -300.0);
        out.PhaseDeg.push_back(std::arg(v) * 180.0 / kPi);
    }
    return out;
}

bool IsWav(std::string_view bytes) {
    return bytes.starts_with("RIFF") || bytes.starts_with("RIFX") || bytes.starts_with("RF64");
}

// "* Window: 10.0 ms before, 500.0 ms after the arrival", as a sweep's file says.
std::optional<ResponseWindow> ReadWindow(std::string_view text) {
    constexpr std::string_view kKey = "* Window: ";
    const std::size_t at = text.find(kKey);
    if (at == std::string_view::npos) return std::nullopt;
    // At most 80 characters after the key are read; substr stops at the text's end.
    const std::string line(text.substr(at + kKey.size(), 80));
    double left = 0.0;
    double right = 0.0;
    // Both numbers must parse, with before in 0..10000 ms and after in (0, 10000] ms. NaN fails
    // these tests.
    if (std::sscanf(line.c_str(), "%lf ms before, %lf ms after", &left, &right) != 2 ||
        !(left >= 0.0 && left <= 10000.0) || !(right > 0.0 && right <= 10000.0)) {
        return std::nullopt;
    }
    return ResponseWindow{left, right};
}

}  // namespace

ViewMeasurement ViewFromResponse(std::string name, Curve response,
                                 std::optional<double> arrivalMs,
                                 std::optional<ResponseWindow> window) {
    ViewMeasurement m;
    m.Name = std::move(name);
    m.Response = CleanCurve(response);
    m.Window = window;
    // With fewer than four points, or no phase delay found, the result keeps only the magnitude,
    // with no arrival or impulse.
    if (m.Response.Size() < 4 || !FindPhaseDelayMs(m.Response)) {
        // No phase to read anything from: the magnitude alone.
        m.Response.PhaseDeg.clear();
        return m;
    }
    // A given arrival is used only when finite; otherwise it is estimated from the phase.
    m.ArrivalMs = arrivalMs && std::isfinite(*arrivalMs) ? arrivalMs : FindPhaseDelayMs(m.Response);
    MakeImpulse(m);
    return m;
}

ViewMeasurement ViewFromImpulse(std::string name, std::span<const double> impulse, int sampleRate,
                                const ResponseWindow& window) {
    ViewMeasurement m;
    m.Name = std::move(name);
    if (impulse.empty() || sampleRate <= 0) return m;
    impulse = impulse.first(std::min(impulse.size(), kMaxViewImpulseSamples));
    const double rate = sampleRate;
    const std::optional<double> peak = FindArrival(impulse, kDirectSoundLeadMs * rate / 1000.0);
    // An impulse with no arrival found gives a measurement with neither impulse nor response.
    if (!peak) return m;
    DirectSoundSearch search;
    search.SampleRate = sampleRate;
    search.LeadSamples = kDirectSoundLeadMs * rate / 1000.0;
    search.SpanSamples = kDirectSoundSpanMs * rate / 1000.0;
    search.MaxHz = std::min(kDirectSoundMaxHz, kTopShareOfRate * rate);
    // The direct-sound search refines the peak, and falls back to it when the search finds
    // nothing.
    const double arrival = FindDirectSound(impulse, *peak, search).value_or(*peak);
    m.SampleRate = sampleRate;
    m.Impulse.assign(impulse.begin(), impulse.end());
    // The file's sample 0 is the phase's time zero.
    m.ZeroSample = 0.0;
    m.ArrivalMs = arrival * 1000.0 / rate;
    m.Window = window;
    m.Response = WindowedResponse(impulse, sampleRate, arrival, window);
    // A window that leaves no samples also empties Impulse and ArrivalMs, so no half-built
    // measurement is returned.
    if (m.Response.Empty()) {
        m.Impulse.clear();
        m.ArrivalMs.reset();
    }
    return m;
}

ViewMeasurement WithFilter(const ViewMeasurement& measurement,
                           const std::function<std::complex<double>(double hz)>& filter,
                           std::string name) {
    ViewMeasurement m = measurement;
    m.Name = std::move(name);
    for (std::size_t i = 0; i < m.Response.Size(); ++i) {
        const std::complex<double> f = filter(m.Response.Hz[i]);
        // The filter's gain is floored at -300 dB, so a zero response never gives -inf.
        m.Response.Db[i] += 20.0 * std::log10(std::max(std::abs(f), 1e-15));
        if (m.Response.HasPhase()) m.Response.PhaseDeg[i] += std::arg(f) * 180.0 / kPi;
    }
    if (m.HasImpulse()) {
        // The impulse is zero-padded to the transform size, filtered bin by bin, and cut back to
        // its own length below.
        RealFft fft(FastFftSize(m.Impulse.size()));
        std::fill(fft.Time(), fft.Time() + fft.Size(), 0.0);
        std::copy(m.Impulse.begin(), m.Impulse.end(), fft.Time());
        fft.Forward();
        const double binHz = static_cast<double>(m.SampleRate) / static_cast<double>(fft.Size());
        for (std::size_t k = 0; k < fft.Bins(); ++k) {
            fft.Spectrum()[k] *= filter(static_cast<double>(k) * binHz);
        }
        fft.Inverse();
        for (std::size_t i = 0; i < m.Impulse.size(); ++i) {
            m.Impulse[i] = fft.Time()[i] / static_cast<double>(fft.Size());
        }
    }
    return m;
}

ViewMeasurementRead ParseViewMeasurement(std::string_view bytes, std::string name) {
    ViewMeasurementRead out;
    if (IsWav(bytes)) {
        const WavRead wav = ParseWav(bytes);
        if (!wav.Data) {
            out.Error = wav.Error;
            return out;
        }
        const AudioBuffer& audio = wav.Data->Audio;
        std::vector<double> first(audio.Frames());
        for (std::size_t i = 0; i < first.size(); ++i) {
            // Samples are interleaved, so every Channels-th sample belongs to the first channel.
            first[i] = audio.Samples[i * static_cast<std::size_t>(audio.Channels)];
        }
        if (audio.Channels > 1) {
            out.Note = "the first of its " + std::to_string(audio.Channels) + " channels is shown";
        }
        // Only the note is built here; ViewFromImpulse itself cuts the samples.
        if (first.size() > kMaxViewImpulseSamples) {
            out.Note += std::string(out.Note.empty() ? "" : "; ") + "its first " +
                        std::to_string(kMaxViewImpulseSamples) + " samples are shown";
        }
        ViewMeasurement m = ViewFromImpulse(std::move(name), first, wav.Data->SampleRate);
        if (!m.HasImpulse()) {
            out.Error = "the sound file holds no impulse (it is silent)";
            return out;
        }
        out.Data = std::move(m);
        return out;
    }
    // The size limit applies only to text. A WAV is bounded by the read limit alone.
    if (bytes.size() > kMaxMeasurementFileBytes) {
        // Shifting by 20 turns bytes into whole MB.
        out.Error = "the file is larger than " + std::to_string(kMaxMeasurementFileBytes >> 20) +
                    " MB, more than a measurement holds";
        return out;
    }
    const MeasurementResult read = ParseMeasurement(bytes);
    if (!read.Data) {
        out.Error = read.Error;
        return out;
    }
    const Curve curve = CurveFromMeasurement(*read.Data);
    if (curve.Size() < 2) {
        out.Error = "the file holds fewer than two points above 0 Hz";
        return out;
    }
    // The arrival and the window come from the file's own text when it states them.
    out.Data = ViewFromResponse(std::move(name), curve, ReadRewArrivalMs(bytes), ReadWindow(bytes));
    return out;
}

ViewMeasurementRead LoadViewMeasurement(const std::filesystem::path& path) {
    // Any file is read up to the WAV limit. Text files are then checked against the smaller
    // measurement limit.
    const TextRead read = ReadTextFile(path, static_cast<std::size_t>(kMaxWavFileBytes));
    if (!read.text) return {std::nullopt, read.error, {}};
    return ParseViewMeasurement(*read.text, path.filename().string());
}

}  // namespace vantrel
