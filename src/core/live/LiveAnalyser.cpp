/*
 * Measures a live signal. Push copies the microphone channel, and optionally a loopback reference
 * channel, from interleaved blocks into power-of-two rings. Once a hop of new samples and a full
 * frame after the last Reset have arrived, Update windows and transforms the newest frame, folds
 * the auto- and cross-spectra into running averages, and rebuilds the curve. With loopback the
 * averages give the transfer function's level, coherence and phase after the measured lag is
 * compensated; band levels come from the microphone alone. TransferFunction, BinCoherence and
 * ArrivalMs read the same averages, and nothing runs unless the constructor accepted the settings.
 */
#include "core/live/LiveAnalyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/autoeq/Curve.h"
#include "core/measure/DirectSound.h"
#include "core/measure/ImpulseAnalysis.h"
#include "core/measure/Sweep.h"

namespace vantrel {

namespace {

constexpr double kPi = std::numbers::pi;
// A sample this close to full scale has most likely been clipped on the way.
constexpr float kClipLevel = 0.999f;
// The rings hold this much beyond a frame and its lag, for an update that comes late.
constexpr std::size_t kSlackFrames = 48000;
// Spectra below this (relative to full scale) hold nothing to divide by.
constexpr double kTiny = 1e-30;

// Frame 8192, lag 4096 and hop 1024 need 61312 frames and get 65536; a power of two lets indices
// wrap with a mask.
std::size_t RingSize(const LiveSettings& settings) {
    std::size_t size = 1;
    while (size < settings.Frame + settings.MaxLag + settings.Hop + kSlackFrames) size <<= 1;
    return size;
}

bool PowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Silence reads -300 dB rather than minus infinity.
double Db(double power) { return 10.0 * std::log10(std::max(power, kTiny)); }

}  // namespace

// UntilReset gives 0, which Update takes as a plain mean of every frame since the last Reset.
double AveragingSeconds(LiveAveraging averaging) {
    switch (averaging) {
        case LiveAveraging::Fast:
            return 0.25;
        case LiveAveraging::Medium:
            return 1.0;
        case LiveAveraging::Slow:
            return 4.0;
        case LiveAveraging::UntilReset:
            break;
    }
    return 0.0;
}

const char* AveragingName(LiveAveraging averaging) {
    switch (averaging) {
        case LiveAveraging::Fast:
            return "fast";
        case LiveAveraging::Medium:
            return "medium";
        case LiveAveraging::Slow:
            return "slow";
        case LiveAveraging::UntilReset:
            break;
    }
    return "until reset";
}

// Returns the first broken rule, or an empty text when all hold. The negated comparisons also
// reject NaN, which fails every comparison.
std::string CheckLiveSettings(const LiveSettings& s) {
    if (s.SampleRate < 8000 || s.SampleRate > 192000) {
        return "sample rate " + std::to_string(s.SampleRate) + " Hz is outside 8000..192000";
    }
    if (!PowerOfTwo(s.Frame) || s.Frame < 1024 || s.Frame > 65536) {
        return "the frame must be a power of two, 1024..65536 samples";
    }
    if (s.Hop < 1 || s.Hop > s.Frame) return "the hop must be 1 sample up to a frame";
    if (s.MaxLag > s.Frame / 2) return "the loopback may be read at most half a frame ahead";
    const double nyquist = 0.5 * s.SampleRate;
    if (!(s.LowHz > 0.0 && s.LowHz < s.HighHz && s.HighHz <= nyquist)) {
        return "the curve must run from above 0 Hz up to half the sample rate";
    }
    if (!(s.PointsPerOctave >= 1.0 && s.PointsPerOctave <= 96.0)) {
        return "the curve needs 1..96 points per octave";
    }
    if (!(s.NoiseLowHz >= 1.0 && s.NoiseLowHz < nyquist)) {
        return "the noise's low edge must lie within the band";
    }
    return {};
}

LiveAnalyser::LiveAnalyser(const LiveSettings& settings) : m_settings(settings) {
    m_ok = CheckLiveSettings(settings).empty();
    // m_ok false makes Push, Due and thus Update do nothing.
    if (!m_ok) return;
    const std::size_t ring = RingSize(settings);
    m_mic.assign(ring, 0.0f);
    m_loop.assign(settings.Loopback ? ring : 0, 0.0f);
    const std::size_t n = settings.Frame;
    // A periodic signal fills a frame whole and takes no window. Otherwise a Hann window is used,
    // and its summed square (about 3n/8) scales the band levels.
    if (!settings.Periodic) {
        m_window.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            m_window[i] =
                0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
            m_windowPower += m_window[i] * m_window[i];
        }
    } else {
        m_windowPower = static_cast<double>(n);
    }
    m_micFft = std::make_unique<RealFft>(n);
    if (settings.Loopback) m_loopFft = std::make_unique<RealFft>(n);
    const std::size_t bins = m_micFft->Bins();
    m_syy.assign(bins, 0.0);
    if (settings.Loopback) {
        m_sxx.assign(bins, 0.0);
        m_sxy.assign(bins, 0.0);
    }
    // DC is left out, so m_binHz[i] is bin i + 1; at 48000 Hz and frame 8192, m_binHz[0] is about
    // 5.86 Hz.
    for (std::size_t k = 1; k < bins; ++k) {
        m_binHz.push_back(static_cast<double>(k) * settings.SampleRate / static_cast<double>(n));
    }
    m_grid = LogFrequencyGrid(settings.LowHz, settings.HighHz, settings.PointsPerOctave);
    m_power.resize(m_binHz.size());
    m_coherence.resize(m_binHz.size());
    // A periodic run never searches for a lag.
    m_lagKnown = settings.Periodic;
}

LiveAnalyser::~LiveAnalyser() = default;

void LiveAnalyser::Push(std::span<const float> interleaved, int channels, const ChannelMap& map) {
    // A block naming a channel it lacks is dropped whole, m_written included.
    if (!m_ok || channels <= 0) return;
    const auto stride = static_cast<std::size_t>(channels);
    const std::size_t frames = interleaved.size() / stride;
    const std::size_t mask = m_mic.size() - 1;
    const int mic = map.MicrophoneInput;
    // -1 when loopback is off or the map has none; then only the microphone ring is written.
    const int loop = m_settings.Loopback && map.HasLoopback() ? map.LoopbackInput : -1;
    if (mic < 0 || mic >= channels || loop >= channels) return;
    for (std::size_t i = 0; i < frames; ++i) {
        // m_written counts every frame pushed, so the ring always holds the newest ring-size
        // frames.
        const std::size_t at = static_cast<std::size_t>(m_written + i) & mask;
        const float m = interleaved[i * stride + static_cast<std::size_t>(mic)];
        m_mic[at] = m;
        // Peaks gather until the next Update tests them for clipping and clears them.
        m_micPeak = std::max(m_micPeak, std::abs(m));
        if (loop >= 0) {
            const float l = interleaved[i * stride + static_cast<std::size_t>(loop)];
            m_loop[at] = l;
            m_loopPeak = std::max(m_loopPeak, std::abs(l));
        }
    }
    m_written += frames;
}

// With m_lastUpdate and m_validFrom at 0, hop 1024, frame 8192 and lag 100, the first update is
// due at 8292 frames, then every 1024.
bool LiveAnalyser::Due() const {
    return m_ok && m_written - m_lastUpdate >= m_settings.Hop &&
           m_written >= m_validFrom + m_settings.Frame + m_lag;
}

void LiveAnalyser::ReadFrame(const std::vector<float>& ring, std::uint64_t end, double* out) const {
    const std::size_t mask = ring.size() - 1;
    const std::size_t n = m_settings.Frame;
    const std::uint64_t first = end - n;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = ring[static_cast<std::size_t>(first + i) & mask];
        out[i] = m_window.empty() ? v : v * m_window[i];
    }
}

void LiveAnalyser::FindLag() {
    // The impulse of this one frame, read without a lag: its peak is the sound's delay, less the
    // window's loss, which is what finding it corrects.
    const std::size_t n = m_settings.Frame;
    // Both frames end at m_written, so the impulse's peak sits at the microphone's delay behind
    // the loopback.
    ReadFrame(m_mic, m_written, m_micFft->Time());
    ReadFrame(m_loop, m_written, m_loopFft->Time());
    m_micFft->Forward();
    m_loopFft->Forward();
    std::complex<double>* y = m_micFft->Spectrum();
    const std::complex<double>* x = m_loopFft->Spectrum();
    // conj(X)·Y/|X|² is Y/X, this frame's transfer function; bins without loopback energy become
    // 0.
    for (std::size_t k = 0; k < m_micFft->Bins(); ++k) {
        const double xx = std::norm(x[k]);
        y[k] = xx > kTiny ? std::conj(x[k]) * y[k] / xx : 0.0;
    }
    m_micFft->Inverse();
    const double* h = m_micFft->Time();
    std::size_t best = 0;
    // Delays 0..MaxLag are searched; on equal magnitudes the earliest wins.
    for (std::size_t i = 1; i <= std::min(m_settings.MaxLag, n - 1); ++i) {
        if (std::abs(h[i]) > std::abs(h[best])) best = i;
    }
    m_lag = best;
    m_lagKnown = true;
}

void LiveAnalyser::Update(const LiveView& view) {
    if (!Due()) return;
    const std::size_t n = m_settings.Frame;
    // FindLag uses the microphone transform's buffers, so it must run before this update's frame
    // is read into them.
    if (m_settings.Loopback && !m_lagKnown) FindLag();
    const std::uint64_t end = m_written;
    // Capped at a frame, so a late update does not weigh its one frame as if it covered more time.
    const std::uint64_t elapsed = std::min<std::uint64_t>(end - m_lastUpdate, n);
    m_lastUpdate = end;

    auto meanSquare = [&](const std::vector<float>& ring, std::uint64_t last) {
        double sum = 0.0;
        const std::size_t mask = ring.size() - 1;
        for (std::uint64_t i = last - n; i < last; ++i) {
            const double v = ring[static_cast<std::size_t>(i) & mask];
            sum += v * v;
        }
        return sum / static_cast<double>(n);
    };
    m_curve.MicDbfs = Db(meanSquare(m_mic, end));
    ReadFrame(m_mic, end, m_micFft->Time());
    m_micFft->Forward();
    if (m_settings.Loopback) {
        // Reading the loopback m_lag samples earlier lines it up with what the microphone hears.
        m_curve.LoopDbfs = Db(meanSquare(m_loop, end - m_lag));
        ReadFrame(m_loop, end - m_lag, m_loopFft->Time());
        m_loopFft->Forward();
    }
    m_curve.Clipped = m_micPeak >= kClipLevel || m_loopPeak >= kClipLevel;
    m_micPeak = m_loopPeak = 0.0f;

    // A restarted average takes its first frames alike, so that it settles at once.
    const double seconds = AveragingSeconds(view.Averaging);
    // Fast at 48000 Hz with 1024-sample hops: keep = exp(-1024/12000) ≈ 0.918, weight 0.082. The
    // plain 1/count is larger through the 12th frame, so averaging turns exponential from the
    // 13th.
    const double count = static_cast<double>(m_averaged + 1);
    double weight = 1.0 / count;
    if (seconds > 0.0) {
        const double keep = std::exp(-static_cast<double>(elapsed) /
                                     (seconds * static_cast<double>(m_settings.SampleRate)));
        weight = std::max(1.0 - keep, weight);
    }
    const std::complex<double>* y = m_micFft->Spectrum();
    for (std::size_t k = 0; k < m_syy.size(); ++k) {
        // S += w·(new − S); with weight 1 on the first frame after Reset, the average starts at
        // that frame.
        m_syy[k] += weight * (std::norm(y[k]) - m_syy[k]);
    }
    if (m_settings.Loopback) {
        const std::complex<double>* x = m_loopFft->Spectrum();
        for (std::size_t k = 0; k < m_sxx.size(); ++k) {
            m_sxx[k] += weight * (std::norm(x[k]) - m_sxx[k]);
            m_sxy[k] += weight * (std::conj(x[k]) * y[k] - m_sxy[k]);
        }
    }
    ++m_averaged;
    ++m_updates;
    m_curve.Updates = m_updates;
    m_curve.Averaged = m_averaged;
    MakeCurve(view);
}

void LiveAnalyser::Reset(std::size_t holdoff) {
    std::fill(m_syy.begin(), m_syy.end(), 0.0);
    std::fill(m_sxx.begin(), m_sxx.end(), 0.0);
    std::fill(m_sxy.begin(), m_sxy.end(), 0.0);
    m_averaged = 0;
    // Due waits for a frame plus the lag after m_validFrom, so no averaged frame holds samples
    // from before the holdoff ends.
    m_validFrom = m_written + holdoff;
    // A change may have moved the sound in time (a delay).
    if (!m_settings.Periodic) m_lagKnown = false;
}

const SmoothingPlan& LiveAnalyser::PlanFor(int smoothing) {
    // Built once per smoothing value; bin frequencies and grid never change after construction.
    std::unique_ptr<SmoothingPlan>& plan = m_plans[smoothing];
    if (!plan) plan = std::make_unique<SmoothingPlan>(m_binHz, smoothing, m_grid);
    return *plan;
}

void LiveAnalyser::MakeCurve(const LiveView& view) {
    m_lastView = view;
    LiveCurve& c = m_curve;
    c.Smoothing = view.Smoothing;
    c.AveragedSeconds = m_averaged == 0 ? 0.0
                                        : static_cast<double>(m_lastUpdate - m_validFrom) /
                                              static_cast<double>(m_settings.SampleRate);
    c.Hz = m_grid;
    const std::size_t n = m_settings.Frame;
    const std::size_t bins = m_binHz.size();
    if (m_settings.Loopback) {
        for (std::size_t i = 0; i < bins; ++i) {
            const std::size_t k = i + 1;
            const double xx = m_sxx[k];
            const double cross = std::norm(m_sxy[k]);
            // |Sxy|²/Sxx² is the squared magnitude of Sxy/Sxx; k = i + 1 skips DC.
            m_power[i] = xx > kTiny ? cross / (xx * xx) : 0.0;
            const double both = xx * m_syy[k];
            // The cap at 1 guards against rounding.
            m_coherence[i] = both > kTiny ? std::min(cross / both, 1.0) : 0.0;
        }
        m_smoothed.resize(m_grid.size());
        PlanFor(view.Smoothing).Apply(m_power, m_smoothed, m_scratch);
        c.Db.resize(m_grid.size());
        for (std::size_t j = 0; j < m_grid.size(); ++j) c.Db[j] = Db(m_smoothed[j]);
        PlanFor(view.Smoothing).Apply(m_coherence, m_smoothed, m_scratch);
        c.Coherence.resize(m_grid.size());
        for (std::size_t j = 0; j < m_grid.size(); ++j) {
            c.Coherence[j] = std::clamp(m_smoothed[j], 0.0, 1.0);
        }
        c.PhaseDeg.resize(m_grid.size());
        const double turn = 2.0 * kPi / static_cast<double>(n);
        for (std::size_t j = 0; j < m_grid.size(); ++j) {
            // Phase comes from the bin nearest each grid frequency, kept within 1..bins.
            const auto k = std::clamp<std::size_t>(
                static_cast<std::size_t>(std::lround(m_grid[j] / m_binHz[0])), 1, bins);
            // Rotating by m_lag samples' phase puts back the delay that the aligned reading took
            // out.
            const std::complex<double> h =
                m_sxy[k] * std::polar(1.0, -turn * static_cast<double>(k * m_lag));
            c.PhaseDeg[j] = std::arg(h) * 180.0 / kPi;
        }
    }

    // The bands: a band's power is the integral of the power density over its frequencies, which
    // the smoothing's mean over log frequency gives from the density times the frequency.
    const int fraction = std::clamp(view.BandFraction, 1, 24);
    auto& [centres, plan] = m_bandPlans[fraction];
    if (!plan) {
        // Centred on 1 kHz, as the standard bands are, each wholly below the top bin.
        const double half = std::exp2(0.5 / fraction);
        // Fraction 3 and LowHz 20: log2(0.02)·3 ≈ -16.9 rounds up to -16, so the first centre is
        // 1000·2^(-16/3) ≈ 24.8 Hz.
        for (auto i = static_cast<int>(std::ceil(std::log2(m_settings.LowHz / 1000.0) * fraction));;
             ++i) {
            const double f = 1000.0 * std::exp2(static_cast<double>(i) / fraction);
            // The list ends at the first centre above HighHz or whose upper edge, half a band up,
            // passes the top bin.
            if (f > m_settings.HighHz || f * half > m_binHz.back()) break;
            centres.push_back(f);
        }
        plan = std::make_unique<SmoothingPlan>(m_binHz, fraction, centres);
    }
    const double binHz = m_binHz[0];
    // This gives a one-sided density per bin; times m_binHz[i]/binHz, that is times the bin number
    // i + 1.
    const double scale = 2.0 / (static_cast<double>(n) * m_windowPower);
    for (std::size_t i = 0; i < bins; ++i) {
        m_power[i] = scale * m_syy[i + 1] * m_binHz[i] / binHz;
    }
    m_smoothed.resize(centres.size());
    plan->Apply(m_power, m_smoothed, m_scratch);
    c.BandHz = centres;
    c.BandDb.resize(centres.size());
    // A band's width in log frequency: 0.231 for thirds.
    const double width = std::log(2.0) / fraction;
    for (std::size_t j = 0; j < centres.size(); ++j) c.BandDb[j] = Db(m_smoothed[j] * width);
}

std::vector<std::complex<double>> LiveAnalyser::TransferFunction() const {
    std::vector<std::complex<double>> h;
    // H per bin, DC included, with the lag restored; empty without loopback or before the first
    // update.
    if (!m_settings.Loopback || m_averaged == 0) return h;
    const double turn = 2.0 * kPi / static_cast<double>(m_settings.Frame);
    h.resize(m_sxx.size());
    for (std::size_t k = 0; k < h.size(); ++k) {
        h[k] = m_sxx[k] > kTiny
                   ? m_sxy[k] / m_sxx[k] * std::polar(1.0, -turn * static_cast<double>(k * m_lag))
                   : 0.0;
    }
    return h;
}

std::vector<double> LiveAnalyser::BinCoherence() const {
    std::vector<double> g;
    if (!m_settings.Loopback || m_averaged == 0) return g;
    g.resize(m_sxx.size());
    for (std::size_t k = 0; k < g.size(); ++k) {
        const double both = m_sxx[k] * m_syy[k];
        g[k] = both > kTiny ? std::min(std::norm(m_sxy[k]) / both, 1.0) : 0.0;
    }
    return g;
}

std::optional<double> LiveAnalyser::ArrivalMs(const PlayedFilters& played) {
    // The microphone's spectrum is overwritten here.
    if (!m_settings.Loopback || m_averaged == 0) return std::nullopt;
    const std::size_t n = m_settings.Frame;
    const double rate = m_settings.SampleRate;
    // The impulse with room before it: moved on by a quarter of the frame.
    const std::size_t lead = n / 4;
    // The microphone's transform is the scratch: the next update reads its frame anew.
    const double turn = 2.0 * kPi / static_cast<double>(n);
    SweepSettings band;
    band.SampleRate = m_settings.SampleRate;
    band.StartHz = m_settings.NoiseLowHz;
    const auto limit = [band](double hz) { return SweepBandLimit(band, hz); };
    std::complex<double>* spectrum = m_micFft->Spectrum();
    const std::size_t bins = m_micFft->Bins();
    for (std::size_t k = 0; k < bins; ++k) {
        // DC, the top bin and bins without loopback energy are zeroed. The rest carry H, the
        // sweep's band limit, a 1/n factor and a shift of `lead` samples.
        const bool inside = k > 0 && k + 1 < bins && m_sxx[k] > kTiny;
        const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
        spectrum[k] = inside ? m_sxy[k] / m_sxx[k] * limit(hz) *
                                   std::polar(1.0 / static_cast<double>(n),
                                              -turn * static_cast<double>(k * lead))
                             : 0.0;
    }
    m_micFft->Inverse();
    const std::span<const double> impulse(m_micFft->Time(), n);
    const double maxLead = kDirectSoundLeadMs * rate / 1000.0;
    const std::optional<double> peak = FindArrival(impulse, maxLead);
    if (!peak) return std::nullopt;
    DirectSoundSearch search;
    search.SampleRate = m_settings.SampleRate;
    search.LeadSamples = maxLead;
    search.SpanSamples = std::min(kDirectSoundSpanMs * rate / 1000.0, 0.5 * static_cast<double>(n));
    search.MaxHz = std::min(kDirectSoundMaxHz, 0.45 * rate);
    search.Known = KnownResponse(limit, played.Played);
    search.Equalizer = played.PlayedEq;
    // When no direct sound is found, the impulse's peak stands as the arrival.
    const double start = FindDirectSound(impulse, *peak, search).value_or(*peak);
    // Frame 8192 gives lead 2048; a start at 2100 with m_lag 480 at 48000 Hz yields (2100 − 2048 +
    // 480)/48 ≈ 11.08 ms.
    return (start - static_cast<double>(lead) + static_cast<double>(m_lag)) * 1000.0 / rate;
}

}  // namespace vantrel
