#include "core/measure/MeasurementRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>

#include "core/measure/DirectSound.h"
#include "core/measure/Fft.h"
#include "core/model/TuneExchange.h"
#include "core/response/ExactResponse.h"

namespace vantrel {

namespace {

// A sample this close to full scale has most likely been clipped on the way.
constexpr float kClipLevel = 0.999f;
// Quieter than the last bit of a 16-bit card: nothing is connected.
constexpr double kSilentDbfs = -90.0;
// The loopback carries the sweep itself; this far below it, it is not wired.
constexpr double kLoopbackMissingDb = 40.0;
// Below this the response is mostly noise: worth saying, not refusing.
constexpr double kLowSnrDb = 20.0;

// A loopback impulse stands at least this far above everything else in it: a recording broken
// up by the server puts parts of the sweep elsewhere, each a peak of its own.
constexpr double kLoopbackCleanDb = 30.0;
// ... outside this much either side of its peak (the deconvolution's band limit rings there).
constexpr double kLoopbackPeakMs = 2.0;
// The loopback arrives after the recording starts and early enough for the whole sweep to be
// recorded; a little before the start loses nothing of the faded-in sweep.
constexpr double kLoopbackEarlyMs = 1.0;
// Sound reaches the microphone after the loopback: the amplifier and the air only add time.
constexpr double kEarliestArrivalMs = -1.0;

// Each band of the loopback's response (this wide, where the band limit leaves it this much)
// arrives with its peak within this part of its period or this long.
constexpr double kLoopbackBandOctaves = 1.2599210498948732;  // a third of an octave
constexpr double kLoopbackBandLimit = 0.5;
constexpr double kLoopbackLagCycles = 0.1;
constexpr double kLoopbackLagMs = 0.1;

constexpr const char* kInterrupted = "The recording was interrupted";

// A microphone's recording that is the sweep itself: it arrives with the loopback (within half a
// sample: no amplifier's processing, no air), or without a loopback is this far above a noise no
// microphone and preamplifier get below, and its response is this flat over the band below.
constexpr double kSameAsPlayedSamples = 0.5;
constexpr double kNoMicrophoneSnrDb = 140.0;
constexpr double kFlatWithinDb = 1.0;
constexpr double kFlatLowHz = 100.0;
constexpr double kFlatHighHz = 10000.0;

double Db(double amplitude) { return amplitude > 1e-15 ? 20.0 * std::log10(amplitude) : -300.0; }

std::string ChannelName(int channel) { return std::to_string(channel + 1); }

struct ChannelFigures {
    double Energy = 0.0;
    float Peak = 0.0f;
    bool Finite = true;  // every sample a number
};

ChannelFigures Figures(const AudioBuffer& buffer, int channel) {
    ChannelFigures figures;
    const auto stride = static_cast<std::size_t>(buffer.Channels);
    for (std::size_t i = static_cast<std::size_t>(channel); i < buffer.Samples.size();
         i += stride) {
        const float s = buffer.Samples[i];
        figures.Finite = figures.Finite && std::isfinite(s);
        figures.Energy += static_cast<double>(s) * s;
        figures.Peak = std::max(figures.Peak, std::abs(s));
    }
    return figures;
}

// Samples that are not numbers would run through every transform and come out as a response.
constexpr const char* kNotNumbers =
    "The recording holds samples that are not numbers: the sound card or server delivered "
    "damaged audio. Measure again.";

// Adds `impulse` into `sum`, moved back by `shift` samples (circularly).
void Accumulate(std::vector<double>& sum, std::span<const double> impulse, std::int64_t shift) {
    const auto size = static_cast<std::int64_t>(sum.size());
    const auto from = static_cast<std::size_t>(((shift % size) + size) % size);
    const std::size_t first = sum.size() - from;
    for (std::size_t i = 0; i < first; ++i) {
        sum[i] += impulse[from + i];
    }
    for (std::size_t i = first; i < sum.size(); ++i) {
        sum[i] += impulse[i - first];
    }
}

std::int64_t StrongestIndex(std::span<const double> impulse) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < impulse.size(); ++i) {
        if (std::abs(impulse[i]) > std::abs(impulse[best])) {
            best = i;
        }
    }
    return static_cast<std::int64_t>(best);
}

// Why the loopback's impulse of one sweep shows a broken recording; empty when it is one clean
// peak, well above the rest, where the sweep can have been recorded whole, and every part of the
// band arrives with it. A block lost or silence let in moves the part of the sweep after it: the
// frequencies swept before arrive at another time than those after. `peak` is its strongest sample.
std::string LoopbackFault(std::span<const double> impulse, std::int64_t peak,
                          const MeasureSettings& settings, std::size_t frames,
                          const SweepDeconvolver& deconvolver) {
    const auto size = static_cast<std::int64_t>(impulse.size());
    const double top = std::abs(impulse[static_cast<std::size_t>(peak)]);
    const double rate = settings.Sweep.SampleRate;
    const std::int64_t latency = peak > size / 2 ? peak - size : peak;
    const auto tail = static_cast<std::int64_t>(frames - settings.Sweep.Length);
    if (!(top > 0.0) || latency < -std::llround(kLoopbackEarlyMs * rate / 1000.0) ||
        latency > tail) {
        return "the loopback's sweep came " +
               DecimalText(static_cast<double>(latency) * 1000.0 / rate, 1) +
               " ms after the recording started";
    }
    const std::int64_t side = std::llround(kLoopbackPeakMs * rate / 1000.0);
    double rest = 0.0;
    for (std::int64_t d = side + 1; d < size - side; ++d) {
        rest = std::max(rest, std::abs(impulse[static_cast<std::size_t>((peak + d) % size)]));
    }
    if (rest > top * std::pow(10.0, -kLoopbackCleanDb / 20.0)) {
        return "the loopback's impulse is not one clean peak (" + DecimalText(Db(rest / top), 0) +
               " dB beside it)";
    }

    // The time each band arrives, against the peak's, from the turn of the phase between
    // neighbouring bins, less the deconvolution's band limit's own (the same in every take).
    RealFft fft(impulse.size());
    std::copy(impulse.begin(), impulse.end(), fft.Time());
    fft.Forward();
    const std::complex<double>* spectrum = fft.Spectrum();
    const double binHz = rate / static_cast<double>(size);
    const double turn = 2.0 * std::numbers::pi / static_cast<double>(size);
    const std::complex<double> atPeak = std::polar(1.0, turn * static_cast<double>(peak));
    // Within the band the sweep covers at its full level.
    const SweepSettings& sweep = settings.Sweep;
    const auto lowest =
        static_cast<std::size_t>(std::ceil(sweep.StartHz * std::exp2(sweep.FadeInOctaves) / binHz));
    const std::size_t highest =
        std::min(fft.Bins() - 1,
                 static_cast<std::size_t>(sweep.EndHz * std::exp2(-sweep.FadeOutOctaves) / binHz));
    for (std::size_t first = std::max<std::size_t>(lowest, 1); first + 1 < highest;) {
        const std::size_t last = std::min(
            highest, std::max(first + 1, static_cast<std::size_t>(static_cast<double>(first) *
                                                                  kLoopbackBandOctaves)));
        const std::complex<double> low = deconvolver.BandLimit(static_cast<double>(first) * binHz);
        const std::complex<double> high = deconvolver.BandLimit(static_cast<double>(last) * binHz);
        if (std::abs(low) >= kLoopbackBandLimit && std::abs(high) >= kLoopbackBandLimit) {
            std::complex<double> sum = 0.0;
            for (std::size_t k = first + 1; k <= last; ++k)
                sum += spectrum[k] * std::conj(spectrum[k - 1]);
            const double bins = static_cast<double>(last - first);
            const double lagSamples =
                (std::arg(high * std::conj(low)) / bins - std::arg(sum * atPeak)) / turn;
            const double hz = std::sqrt(static_cast<double>(first * last)) * binHz;
            // The part of a period a band may lag or lead without harm; a few samples at the top.
            const double allowed =
                std::max(kLoopbackLagCycles * rate / hz, kLoopbackLagMs * rate / 1000.0);
            if (std::abs(sum) > 0.0 && std::abs(lagSamples) > allowed) {
                return "the sweep near " + DecimalText(hz, 0) + " Hz came " +
                       DecimalText(lagSamples * 1000.0 / rate, 1) + " ms from the rest";
            }
        }
        first = last;
    }
    return {};
}

// The recording is the sweep as played, not a sound that went through the amplifier and the air.
bool RecordsThePlayedSweep(const MeasureResult& result) {
    const double rate = result.SampleRate > 0 ? result.SampleRate : 48000.0;
    const bool simultaneous =
        result.ArrivalMs && std::abs(*result.ArrivalMs) * rate / 1000.0 < kSameAsPlayedSamples;
    const bool noiseless = !result.ArrivalMs && result.SnrDb && *result.SnrDb > kNoMicrophoneSnrDb;
    if (!simultaneous && !noiseless) return false;
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (const ResponsePoint& p : result.Response) {
        if (p.Hz < kFlatLowHz || p.Hz > kFlatHighHz) continue;
        low = any ? std::min(low, p.Db) : p.Db;
        high = any ? std::max(high, p.Db) : p.Db;
        any = true;
    }
    return any && high - low <= kFlatWithinDb;
}

}  // namespace

std::string CheckMeasureSettings(const MeasureSettings& settings) {
    if (std::string error = CheckSweepSettings(settings.Sweep); !error.empty()) {
        return error;
    }
    if (settings.Sweeps < 1 || settings.Sweeps > kMaxSweepRepeats) {
        return "the number of sweeps " + std::to_string(settings.Sweeps) + " is outside 1.." +
               std::to_string(kMaxSweepRepeats);
    }
    if (!(settings.NoiseMs >= 0.0 && settings.NoiseMs <= 10000.0)) {
        return "the noise capture must last 0..10000 ms";
    }
    if (!(settings.TailMs >= 10.0 && settings.TailMs <= 10000.0)) {
        return "the time recorded after the sweep must be 10..10000 ms";
    }
    if (!(settings.Window.LeftMs >= 0.1 && settings.Window.LeftMs <= 1000.0) ||
        !(settings.Window.RightMs >= 1.0 && settings.Window.RightMs <= 5000.0)) {
        return "the response window must reach 0.1..1000 ms before the arrival and 1..5000 ms "
               "after it";
    }
    if (settings.MaxHarmonic < 2 || settings.MaxHarmonic > 9) {
        return "the highest harmonic must be 2..9";
    }
    if (settings.DistortionPointsPerOctave < 1 || settings.DistortionPointsPerOctave > 96) {
        return "the distortion points per octave must be 1..96";
    }
    return {};
}

std::size_t SweepRecordFrames(const MeasureSettings& settings) {
    return settings.Sweep.Length + static_cast<std::size_t>(std::lround(
                                       settings.TailMs * settings.Sweep.SampleRate / 1000.0));
}

std::size_t NoiseRecordFrames(const MeasureSettings& settings) {
    return static_cast<std::size_t>(
        std::lround(settings.NoiseMs * settings.Sweep.SampleRate / 1000.0));
}

AudioBuffer BuildSweepOutput(const MeasureSettings& settings, const ChannelMap& map,
                             int outputChannels) {
    AudioBuffer out;
    out.Channels = outputChannels;
    const std::vector<double> sweep = GenerateSweep(settings.Sweep);
    if (outputChannels <= 0 || sweep.empty()) {
        return out;
    }
    const auto stride = static_cast<std::size_t>(outputChannels);
    out.Samples.assign(SweepRecordFrames(settings) * stride, 0.0f);
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        const auto sample = static_cast<float>(sweep[i]);
        if (map.AmplifierOutput >= 0 && map.AmplifierOutput < outputChannels) {
            out.Samples[i * stride + static_cast<std::size_t>(map.AmplifierOutput)] = sample;
        }
        if (map.LoopbackOutput >= 0 && map.LoopbackOutput < outputChannels) {
            out.Samples[i * stride + static_cast<std::size_t>(map.LoopbackOutput)] = sample;
        }
    }
    return out;
}

MeasureResult AnalyseSweeps(const MeasureSettings& settings, const ChannelMap& map,
                            std::span<const AudioBuffer> sweeps, const AudioBuffer* noise,
                            SweepDeconvolver* deconvolver) {
    MeasureResult result;
    result.SampleRate = settings.Sweep.SampleRate;
    if (std::string error = CheckMeasureSettings(settings); !error.empty()) {
        result.Errors.push_back("The measurement cannot run: " + error + ".");
        return result;
    }
    const std::size_t frames = SweepRecordFrames(settings);
    const int mic = map.MicrophoneInput;
    const int loop = map.HasLoopback() ? map.LoopbackInput : -1;
    for (const AudioBuffer& sweep : sweeps) {
        if (sweep.Frames() < frames || mic < 0 || mic >= sweep.Channels || loop >= sweep.Channels) {
            result.Errors.push_back("A recording is shorter than the sweep or lacks a channel.");
            return result;
        }
    }
    if (sweeps.empty()) {
        result.Errors.push_back("Nothing was recorded.");
        return result;
    }

    // Levels and clipping, from what came in.
    double micEnergy = 0.0;
    float micPeak = 0.0f;
    float loopPeak = 0.0f;
    for (const AudioBuffer& sweep : sweeps) {
        const ChannelFigures figures = Figures(sweep, mic);
        micEnergy += figures.Energy;
        micPeak = std::max(micPeak, figures.Peak);
        bool finite = figures.Finite;
        if (loop >= 0) {
            const ChannelFigures loopFigures = Figures(sweep, loop);
            loopPeak = std::max(loopPeak, loopFigures.Peak);
            finite = finite && loopFigures.Finite;
        }
        if (!finite) {
            result.Errors.push_back(kNotNumbers);
            return result;
        }
    }
    if (noise != nullptr && noise->Frames() > 0 && mic < noise->Channels &&
        !Figures(*noise, mic).Finite) {
        result.Errors.push_back(kNotNumbers);
        return result;
    }
    const double sweepFrames = static_cast<double>(settings.Sweep.Length * sweeps.size());
    result.LevelDbfs = 10.0 * std::log10(std::max(micEnergy / sweepFrames, 1e-30));
    result.PeakDbfs = Db(micPeak);
    if (micPeak >= kClipLevel) {
        result.Clipped = true;
        result.Errors.push_back("The microphone input (channel " + ChannelName(mic) +
                                ") clipped: lower the sweep level or the amplifier's gain.");
    }
    if (loop >= 0 && loopPeak >= kClipLevel) {
        result.Clipped = true;
        result.Errors.push_back("The loopback input (channel " + ChannelName(loop) +
                                ") clipped: lower the sweep level or the input gain.");
    }
    if (result.PeakDbfs < kSilentDbfs) {
        result.Errors.push_back("No signal at the microphone input (channel " + ChannelName(mic) +
                                "): check the microphone, its gain and that the amplifier "
                                "plays.");
        return result;
    }
    bool timed = loop >= 0;
    if (timed && Db(loopPeak) < settings.Sweep.LevelDbfs - kLoopbackMissingDb) {
        timed = false;
        result.Errors.push_back(
            "No sweep at the loopback input (channel " + ChannelName(loop) + "): wire output " +
            ChannelName(map.LoopbackOutput) + " to input " + ChannelName(loop) +
            ", or measure without a loopback (magnitude only, no arrival time).");
    } else if (!timed) {
        result.Notes.push_back(
            "No loopback: the arrival time is not measured, and the phase is relative to the "
            "direct sound.");
    }

    if (noise != nullptr && noise->Frames() > 0 && mic < noise->Channels) {
        const ChannelFigures figures = Figures(*noise, mic);
        const double noiseDb =
            10.0 *
            std::log10(std::max(figures.Energy / static_cast<double>(noise->Frames()), 1e-20));
        result.SnrDb = result.LevelDbfs - noiseDb;
        if (*result.SnrDb < kLowSnrDb) {
            result.Notes.push_back("The sweep is only " + DecimalText(*result.SnrDb, 0) +
                                   " dB above the noise: raise the level or quieten the car.");
        }
    }

    // Deconvolve and average, each sweep aligned on its loopback (or its own peak), so that a
    // latency that differs from one play to the next does not smear the average.
    std::optional<SweepDeconvolver> own;
    if (deconvolver == nullptr) {
        own.emplace(settings.Sweep, frames);
        deconvolver = &*own;
    }
    if (!deconvolver->Ok() || deconvolver->Size() < frames) {
        result.Errors.push_back("The inverse sweep could not be prepared for these settings.");
        return result;
    }
    std::vector<double> micSum(deconvolver->Size(), 0.0);
    std::vector<double> loopSum(timed ? deconvolver->Size() : 0, 0.0);
    std::int64_t firstIndex = 0;
    for (std::size_t s = 0; s < sweeps.size(); ++s) {
        const std::span<const float> samples(sweeps[s].Samples.data(),
                                             frames * static_cast<std::size_t>(sweeps[s].Channels));
        std::int64_t index = 0;
        if (timed) {
            const std::span<const double> loopImpulse =
                deconvolver->Deconvolve(samples, sweeps[s].Channels, loop);
            index = StrongestIndex(loopImpulse);
            if (std::string fault =
                    LoopbackFault(loopImpulse, index, settings, frames, *deconvolver);
                !fault.empty()) {
                result.Interrupted = true;
                result.Errors.push_back(std::string(kInterrupted) + " (sweep " +
                                        std::to_string(s + 1) + ": " + fault + "): measure again.");
                return result;
            }
            if (s == 0) {
                firstIndex = index;
            }
            Accumulate(loopSum, loopImpulse, index - firstIndex);
        }
        const std::span<const double> micImpulse =
            deconvolver->Deconvolve(samples, sweeps[s].Channels, mic);
        if (!timed) {
            index = StrongestIndex(micImpulse);
            if (s == 0) {
                firstIndex = index;
            }
        }
        Accumulate(micSum, micImpulse, index - firstIndex);
    }
    const double scale = 1.0 / static_cast<double>(sweeps.size());
    for (double& v : micSum) {
        v *= scale;
    }
    for (double& v : loopSum) {
        v *= scale;
    }
    result.SweepsAveraged = static_cast<int>(sweeps.size());

    const double rate = settings.Sweep.SampleRate;
    const double lead2 = HarmonicLeadSamples(settings.Sweep, 2);
    const double maxLead = std::min(kDirectSoundLeadMs * rate / 1000.0, 0.5 * lead2);
    const std::optional<double> peak = FindRoughArrival(micSum, maxLead);
    if (!peak) {
        result.Errors.push_back("The recording holds no impulse: nothing of the sweep arrived.");
        return result;
    }
    // The peak only says where to look: the arrival is where the direct sound starts.
    DirectSoundSearch search;
    search.SampleRate = settings.Sweep.SampleRate;
    search.LeadSamples = maxLead;
    search.SpanSamples = kDirectSoundSpanMs * rate / 1000.0;
    search.MaxHz = std::min(kDirectSoundMaxHz,
                            settings.Sweep.EndHz * std::exp2(-settings.Sweep.FadeOutOctaves));
    search.Known = KnownResponse([deconvolver](double hz) { return deconvolver->BandLimit(hz); },
                                 settings.Played);
    search.Equalizer = settings.PlayedEq;
    search.LevelDb = settings.PlayedLevelDb;
    result.ArrivalSample = FindDirectSound(micSum, *peak, search).value_or(*peak);
    double reference = *result.ArrivalSample;
    if (timed) {
        result.ReferenceSample = FindArrival(loopSum, 0.0);
        if (result.ReferenceSample) {
            reference = *result.ReferenceSample;
            result.ArrivalMs = (*result.ArrivalSample - reference) * 1000.0 / rate;
            // The microphone's sound follows the loopback's, within what was recorded after it.
            const double latestMs = (static_cast<double>(frames) - reference) * 1000.0 / rate;
            if (!(*result.ArrivalMs >= kEarliestArrivalMs && *result.ArrivalMs < latestMs)) {
                result.Interrupted = true;
                result.Errors.push_back(std::string(kInterrupted) + " (the microphone's sound " +
                                        "came " + DecimalText(*result.ArrivalMs, 1) +
                                        " ms after the loopback's): measure again.");
            }
        }
    }

    // The window stops short of the harmonics, which wrap round to the end of the impulse: the
    // highest one, with its own window, comes first.
    const double size = static_cast<double>(micSum.size());
    const double leftSamples = settings.Window.LeftMs * rate / 1000.0;
    const int top = settings.MaxHarmonic;
    const double maxRight = size - HarmonicLeadSamples(settings.Sweep, top) -
                            0.5 * SweepRateSamples(settings.Sweep) * std::log((top + 1.0) / top) -
                            leftSamples;
    if (settings.Window.RightMs * rate / 1000.0 > maxRight) {
        result.Notes.push_back("The response window was shortened to " +
                               DecimalText(maxRight * 1000.0 / rate, 0) +
                               " ms to keep the harmonics out.");
    }
    result.Response =
        ComputeResponse(micSum, *deconvolver, *result.ArrivalSample, reference, settings.Window,
                        maxRight, settings.Sweep.StartHz, settings.Sweep.EndHz);
    result.Distortion = ComputeDistortion(micSum, settings.Sweep, *result.ArrivalSample,
                                          settings.MaxHarmonic, settings.DistortionPointsPerOctave);
    if (RecordsThePlayedSweep(result)) {
        result.NotAcoustic = true;
        std::string what = "The microphone input (channel " + ChannelName(mic) +
                           ") records the sweep itself, not through a speaker and the air:";
        if (result.ArrivalMs) {
            what += " it arrives " + DecimalText(*result.ArrivalMs, 3) +
                    " ms after the loopback, as no sound through an amplifier and a car does,";
        }
        what += " its response is flat";
        if (result.SnrDb) what += " and " + DecimalText(*result.SnrDb, 0) + " dB above its noise";
        result.Errors.push_back(what +
                                ". The input recorded is not the microphone's: record from the "
                                "input the microphone is on, and play to the output wired to the "
                                "amplifier.");
    }
    result.Impulse = std::move(micSum);
    result.Ok = result.Errors.empty();
    return result;
}

LevelAdvice AdviseLevel(const MeasureResult& result, double sweepLevelDbfs) {
    // Lowered to leave this much room, raised to this far above the noise.
    constexpr double kAimHeadroomDb = 6.0;
    constexpr double kAimSnrDb = kGoodSnrDb + 10.0;
    constexpr double kLowestSweepDbfs = -60.0;
    LevelAdvice advice;
    const double headroom = -result.PeakDbfs;
    const auto level = [&](double change) {
        return " (to " + DecimalText(sweepLevelDbfs + change, 1) + " dBFS)";
    };
    if (result.Clipped || headroom < kGoodHeadroomDb) {
        // A clipped peak says only that it was at least full scale.
        advice.ChangeDb = std::max(headroom - kAimHeadroomDb, kLowestSweepDbfs - sweepLevelDbfs);
        advice.Good = false;
        advice.Text = std::string(result.Clipped ? "the microphone clipped: " : "") +
                      "lower the sweep level by " + (result.Clipped ? "at least " : "") +
                      DecimalText(-advice.ChangeDb, 1) + " dB" + level(advice.ChangeDb);
        return advice;
    }
    if (!result.SnrDb || *result.SnrDb >= kGoodSnrDb) return advice;
    advice.Good = false;
    const double needed = kAimSnrDb - *result.SnrDb;
    // The loopback records the sweep at its own level: it keeps the same room.
    const double room =
        std::max(0.0, std::min(headroom - kAimHeadroomDb, -kAimHeadroomDb - sweepLevelDbfs));
    advice.ChangeDb = std::min(needed, room);
    advice.GainNeededDb = needed - advice.ChangeDb;
    if (advice.ChangeDb >= 0.1) {
        advice.Text = "raise the sweep level by " + DecimalText(advice.ChangeDb, 1) + " dB" +
                      level(advice.ChangeDb);
    }
    if (advice.GainNeededDb >= 0.1) {
        advice.Text += std::string(advice.Text.empty() ? "raise" : ", then") +
                       " the microphone's or the amplifier's gain by " +
                       DecimalText(advice.GainNeededDb, 1) + " dB" +
                       (advice.ChangeDb >= 0.1 ? "" : " (the sweep has no room to rise)");
    }
    return advice;
}

void SetPlayedFilters(MeasureSettings& settings, const ExactChannel& played) {
    ExactChannel shape = played;
    settings.PlayedLevelDb = shape.Gain > 0.0 ? 20.0 * std::log10(shape.Gain) : 0.0;
    shape.Gain = 1.0;
    settings.Played = [shape](double hz) { return ExactResponseAt(shape, hz); };
    settings.PlayedEq = [eq = EqualizerOf(shape)](double hz) { return ExactResponseAt(eq, hz); };
}

MeasureResult RunMeasurement(AudioIo& io, const MeasureSettings& settings, const ChannelMap& map,
                             const MeasureControl& control) {
    MeasureResult failed;
    failed.SampleRate = settings.Sweep.SampleRate;
    const AudioFormat format = io.Format();
    std::string error = CheckMeasureSettings(settings);
    if (error.empty()) {
        error = CheckChannelMap(map, format);
    }
    if (error.empty() && format.SampleRate != settings.Sweep.SampleRate) {
        error = "the audio device runs at " + std::to_string(format.SampleRate) +
                " Hz, the sweep at " + std::to_string(settings.Sweep.SampleRate) + " Hz";
    }
    if (!error.empty()) {
        failed.Errors.push_back("The measurement cannot run: " + error + ".");
        return failed;
    }

    // Made while the noise and the sweeps play: the costly part of the analysis. Declared before
    // the thread, so that it is joined first on every way out.
    std::optional<SweepDeconvolver> deconvolver;
    std::jthread preparing(
        [&] { deconvolver.emplace(settings.Sweep, SweepRecordFrames(settings)); });
    auto timeout = [&](std::size_t frames) {
        return settings.TimeoutSlack + std::chrono::milliseconds(static_cast<std::int64_t>(frames) *
                                                                 1000 / format.SampleRate);
    };
    auto play = [&](const AudioBuffer& output, std::size_t frames, AudioBuffer& recorded) {
        PlayRecordRequest request;
        request.Output = &output;
        request.RecordFrames = frames;
        request.Timeout = timeout(frames);
        request.Cancel = control.Cancel;
        request.Meter = control.Meter;
        PlayRecordResult played = io.PlayRecord(request);
        if (!played.Ok) {
            failed.Cancelled = played.Cancelled;
            failed.Errors.push_back(played.Cancelled
                                        ? "The measurement was cancelled."
                                        : "Playing and recording failed: " + played.Error);
            return false;
        }
        recorded = std::move(played.Recorded);
        return true;
    };

    AudioBuffer captured;
    AudioBuffer* noise = control.Noise != nullptr ? control.Noise : &captured;
    if (const std::size_t noiseFrames = NoiseRecordFrames(settings);
        noiseFrames > 0 && noise->Frames() == 0) {
        AudioBuffer silence;
        silence.Channels = format.OutputChannels;
        silence.Samples.assign(noiseFrames * static_cast<std::size_t>(format.OutputChannels), 0.0f);
        if (!play(silence, noiseFrames, *noise)) {
            return failed;
        }
    }
    const AudioBuffer output = BuildSweepOutput(settings, map, format.OutputChannels);
    std::vector<AudioBuffer> recordings(static_cast<std::size_t>(settings.Sweeps));
    int retried = 0;
    for (int attempt = 0;; ++attempt) {
        for (AudioBuffer& recording : recordings) {
            if (!play(output, SweepRecordFrames(settings), recording)) {
                return failed;
            }
        }
        if (attempt >= control.RetriesWhenInterrupted && control.Recorded) control.Recorded();
        if (preparing.joinable()) preparing.join();
        MeasureResult result = AnalyseSweeps(settings, map, recordings,
                                             noise->Frames() > 0 ? noise : nullptr, &*deconvolver);
        if (retried > 0) {
            result.Notes.insert(result.Notes.begin(),
                                std::string(kInterrupted) + "; the sweeps were measured again.");
        }
        if (!result.Interrupted || attempt >= control.RetriesWhenInterrupted) {
            return result;
        }
        ++retried;
    }
}

}  // namespace vantrel
