#include "core/live/LiveNoise.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "core/measure/Fft.h"
#include "core/model/TuneExchange.h"

namespace vantrel {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::size_t kMinPeriod = 1024;
constexpr std::size_t kMaxPeriod = std::size_t{1} << 20;
// The random pink filter: first-order sections whose poles lie a third of a decade apart from
// the bottom of the band up, each followed half-way by its zero. The slope is -3 dB per octave
// within a few hundredths of a dB.
constexpr double kPinkLowestPoleHz = 2.0;
constexpr double kPinkStepDecades = 1.0 / 3.0;
// Poles and zeros so close to half the sample rate lift the top octave by 0.6 dB: a gentle
// two-tap average takes it back.
constexpr double kPinkTopTap = 0.07;
// Samples of the filters' impulse response whose energy sets the random kinds' level.
constexpr std::size_t kGainSamples = std::size_t{1} << 18;

// The two sections of a fourth-order Butterworth high-pass at `hz`, bilinear, as
// {b0, b1, b2, a1, a2} (a0 = 1).
std::array<std::array<double, 5>, 2> HighPassSections(double hz, int rate) {
    std::array<std::array<double, 5>, 2> sections{};
    const double k = std::tan(kPi * hz / rate);
    for (int i = 0; i < 2; ++i) {
        const double q = 1.0 / (2.0 * std::sin(kPi * (2 * i + 1) / 8.0));
        const double norm = 1.0 / (1.0 + k / q + k * k);
        sections[static_cast<std::size_t>(i)] = {
            norm, -2.0 * norm, norm, 2.0 * (k * k - 1.0) * norm, (1.0 - k / q + k * k) * norm};
    }
    return sections;
}

double HighPassMagnitude(double hz, double cornerHz) {
    const double r = std::pow(hz / cornerHz, 4.0);
    return std::sqrt(r * r / (1.0 + r * r));
}

}  // namespace

const char* NoiseKindName(NoiseKind kind) {
    switch (kind) {
        case NoiseKind::PeriodicPink:
            return "periodic pink";
        case NoiseKind::Pink:
            return "pink";
        case NoiseKind::White:
            break;
    }
    return "white";
}

std::string CheckNoiseSettings(const NoiseSettings& settings) {
    if (settings.SampleRate < 8000 || settings.SampleRate > 192000) {
        return "sample rate " + std::to_string(settings.SampleRate) + " Hz is outside 8000..192000";
    }
    if (!(settings.LevelDbfs >= -60.0 && settings.LevelDbfs <= -6.0)) {
        return "noise level " + DecimalText(settings.LevelDbfs, 1) + " dBFS is outside -60..-6";
    }
    if (settings.Kind == NoiseKind::PeriodicPink &&
        (settings.Period < kMinPeriod || settings.Period > kMaxPeriod)) {
        return "noise period " + std::to_string(settings.Period) + " samples is outside " +
               std::to_string(kMinPeriod) + ".." + std::to_string(kMaxPeriod);
    }
    if (!(settings.LowHz >= 1.0 && settings.LowHz <= 0.1 * settings.SampleRate)) {
        return "the noise's low edge must be 1 Hz to a tenth of the sample rate";
    }
    return {};
}

NoiseSource::NoiseSource(const NoiseSettings& settings)
    : m_settings(settings), m_random(settings.Seed) {
    m_silent = !CheckNoiseSettings(settings).empty();
    if (m_silent) return;
    const double rms = std::pow(10.0, settings.LevelDbfs / 20.0);
    const double rate = settings.SampleRate;
    if (settings.Kind == NoiseKind::PeriodicPink) {
        // Every bin at the level of a pink spectrum (power falling as 1/f), at a random phase:
        // one period of the inverse transform repeats without a seam.
        RealFft fft(settings.Period);
        std::complex<double>* spectrum = fft.Spectrum();
        std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
        const double binHz = rate / static_cast<double>(fft.Size());
        double power = 0.0;
        for (std::size_t k = 0; k < fft.Bins(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            const bool inside = k > 0 && k + 1 < fft.Bins();
            const double amplitude =
                inside ? HighPassMagnitude(hz, settings.LowHz) / std::sqrt(hz) : 0.0;
            spectrum[k] = std::polar(amplitude, phase(m_random));
            power += 2.0 * amplitude * amplitude;
        }
        fft.Inverse();
        // Parseval, for the inverse transform that is not scaled: its mean square is the power.
        const double scale = rms / std::sqrt(power);
        m_period.resize(fft.Size());
        for (std::size_t i = 0; i < fft.Size(); ++i) {
            m_period[i] = static_cast<float>(fft.Time()[i] * scale);
        }
        return;
    }
    m_highPassCoefficients = HighPassSections(settings.LowHz, settings.SampleRate);
    if (settings.Kind == NoiseKind::Pink) {
        const double step = std::pow(10.0, kPinkStepDecades);
        for (double pole = kPinkLowestPoleHz; pole < 0.5 * rate; pole *= step) {
            m_pinkPoles.push_back(std::exp(-2.0 * kPi * pole / rate));
            m_pinkZeros.push_back(std::exp(-2.0 * kPi * pole * std::sqrt(step) / rate));
        }
        m_pink.assign(m_pinkPoles.size(), 0.0);
    }
    // The level: the filters' power gain for white noise is the energy of their impulse response.
    double energy = 0.0;
    for (std::size_t i = 0; i < kGainSamples; ++i) {
        const double y = Filter(i == 0 ? 1.0 : 0.0);
        energy += y * y;
    }
    std::fill(m_pink.begin(), m_pink.end(), 0.0);
    m_pinkLast = 0.0;
    m_highPass = {};
    m_gain = energy > 0.0 ? rms / std::sqrt(energy) : 0.0;
}

double NoiseSource::Filter(double x) {
    // Each pink section is y = x - z x[-1] + p y[-1], its state the part known ahead.
    if (!m_pink.empty()) {
        for (std::size_t i = 0; i < m_pink.size(); ++i) {
            const double y = x + m_pink[i];
            m_pink[i] = m_pinkPoles[i] * y - m_pinkZeros[i] * x;
            x = y;
        }
        const double y = (x + kPinkTopTap * m_pinkLast) / (1.0 + kPinkTopTap);
        m_pinkLast = x;
        x = y;
    }
    for (std::size_t s = 0; s < 2; ++s) {
        const auto& c = m_highPassCoefficients[s];
        auto& state = m_highPass[s];
        const double y = c[0] * x + state[0];
        state[0] = c[1] * x - c[3] * y + state[1];
        state[1] = c[2] * x - c[4] * y;
        x = y;
    }
    return x;
}

void NoiseSource::Generate(std::span<float> out) {
    if (m_silent) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    if (!m_period.empty()) {
        for (float& sample : out) {
            sample = m_period[m_position];
            if (++m_position == m_period.size()) m_position = 0;
        }
        return;
    }
    for (float& sample : out) sample = static_cast<float>(Filter(m_gauss(m_random)) * m_gain);
}

void NoiseSource::FillFrames(std::span<float> interleaved, int channels, const ChannelMap& map) {
    std::fill(interleaved.begin(), interleaved.end(), 0.0f);
    if (channels <= 0) return;
    const auto stride = static_cast<std::size_t>(channels);
    const std::size_t frames = interleaved.size() / stride;
    m_scratch.resize(frames);
    Generate(m_scratch);
    for (const int channel : {map.AmplifierOutput, map.LoopbackOutput}) {
        if (channel < 0 || channel >= channels) continue;
        for (std::size_t i = 0; i < frames; ++i) {
            interleaved[i * stride + static_cast<std::size_t>(channel)] = m_scratch[i];
        }
    }
}

}  // namespace vantrel
