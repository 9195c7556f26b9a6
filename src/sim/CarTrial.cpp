/*
 * Simulates measuring and tuning a virtual car offline. Record plays an interleaved buffer through
 * a renderer behind a fixed sound-card latency. MeasureCarOutput builds the amplifier image with
 * one channel soloed and records noise, then a sweep. ReadBack passes the analysis through the REW
 * text, so the rounding of written files applies. RunCarTrial measures every output at each
 * position, tunes, applies the tune, remeasures the first position and verifies; noise seeds count
 * up from the car's seed, so a trial repeats exactly.
 */
#include "sim/CarTrial.h"

#include <algorithm>
#include <memory>
#include <span>

#include "core/autoeq/MeasurementCurve.h"
#include "core/measure/RewText.h"
#include "core/model/DeviceImage.h"
#include "core/model/SoloImage.h"
#include "core/response/ExactResponse.h"
#include "core/response/Measurement.h"
#include "sim/AmpDsp.h"
#include "sim/CarRenderer.h"
#include "sim/VirtualDevice.h"
#include "sim/VirtualTemplate.h"

namespace vantrel::sim {

namespace {

// The sound card's own latency, the same on the microphone and the loopback.
constexpr std::size_t kCardLatencyFrames = 240;
constexpr std::size_t kBlockFrames = 480;  // as vantrel-sim renders

// The microphone and the loopback for `output` (interleaved as played: amplifier output, then
// the loopback output), as a two-channel recording of `frames` frames.
AudioBuffer Record(CarRenderer& renderer, AmpDsp& dsp, const AudioBuffer& output,
                   std::size_t frames) {
    // Blocks are kBlockFrames long, with a shorter last one. Frames past the end of `output` play
    // silence, so the car's tail is still recorded.
    AudioBuffer recorded;
    recorded.Channels = 2;
    recorded.Samples.assign(frames * 2, 0.0f);
    std::vector<double> line(kBlockFrames);
    std::vector<double> mic(kBlockFrames);
    for (std::size_t at = 0; at < frames; at += kBlockFrames) {
        const std::size_t n = std::min(kBlockFrames, frames - at);
        line.assign(n, 0.0);
        mic.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t played = at + i;
            // Both the line input and the loopback lag the output by kCardLatencyFrames: recorded
            // frame 240 carries output frame 0.
            if (played < kCardLatencyFrames) continue;
            const std::size_t from = played - kCardLatencyFrames;
            if (from >= output.Frames()) continue;
            line[i] = output.Samples[from * 2];
            // The loopback goes straight into recording channel 1; only channel 0 passes through
            // the car.
            recorded.Samples[played * 2 + 1] = output.Samples[from * 2 + 1];
        }
        renderer.Process(dsp, line, mic);
        for (std::size_t i = 0; i < n; ++i) {
            recorded.Samples[(at + i) * 2] = static_cast<float>(mic[i]);
        }
    }
    return recorded;
}

std::optional<TunePosition> ReadBack(const MeasureResult& result, const MeasureSettings& settings,
                                     std::string* error) {
    // Through the file text, as `measure` writes it and auto tune reads it.
    const std::string text = FormatRewResponse(result, settings, "Generated car");
    const MeasurementResult read = ParseMeasurement(text);
    if (!read.Data) {
        if (error) *error = read.Error;
        return std::nullopt;
    }
    TunePosition position{CurveFromMeasurement(*read.Data), ReadRewArrivalMs(text)};
    if (position.Response.Empty()) {
        if (error) *error = "no usable points";
        return std::nullopt;
    }
    return position;
}

}  // namespace

std::optional<TunePosition> MeasureCarOutput(const VirtualCar& car, const ParameterModel& model,
                                             int channel, const MeasureSettings& settings,
                                             std::uint32_t noiseSeed, std::string* error) {
    const int setup = model.CurrentSetupIndex;
    // The virtual amplifier's own memory, so every control and enable word is as it plays them.
    auto image = std::make_unique<DeviceImage>();
    // The image starts from the virtual amplifier's whole memory template. The model's setup is
    // then written over it and every other channel is muted around `channel`.
    const std::vector<std::uint8_t> memory = BuildVirtualTemplate(SimOptions{}.model);
    std::copy_n(memory.begin() + kDeviceImageAddress, kDeviceImageSize, image->begin());
    RebuildSetupImage(*image, model, setup);
    ImageBackup backup;
    SoloChannel(*image, backup, setup, ImageChannelCount(model), channel, false);
    MeasureSettings played = settings;
    if (const auto shape = PlayedShape(*image, setup, channel)) SetPlayedFilters(played, *shape);
    AmpDsp dsp;
    dsp.Update(*SetupImageOf(std::as_const(*image), setup));
    // A fresh renderer is built per measurement, so the same model, channel and seed give the same
    // recording.
    CarRenderer renderer(car, noiseSeed);

    const ChannelMap map;
    const AudioBuffer silence{2, std::vector<float>(NoiseRecordFrames(played) * 2, 0.0f)};
    // Silence is recorded first as the noise reference for the analysis. The sweep continues in
    // the same renderer, with its filter states and histories carrying over.
    const AudioBuffer noise = Record(renderer, dsp, silence, NoiseRecordFrames(played));
    const AudioBuffer sweep =
        Record(renderer, dsp, BuildSweepOutput(played, map, 2), SweepRecordFrames(played));
    const MeasureResult result =
        AnalyseSweeps(played, map, std::span<const AudioBuffer>(&sweep, 1), &noise);
    if (!result.Ok) {
        if (error) {
            *error = "channel " + std::to_string(channel + 1) + ": " +
                     (result.Errors.empty() ? std::string("no result") : result.Errors.front());
        }
        return std::nullopt;
    }
    return ReadBack(result, played, error);
}

CarTrial RunCarTrial(const GeneratedCar& car, const CarTrialOptions& options) {
    CarTrial trial;
    auto model = std::make_unique<ParameterModel>();
    InitSetups(*model);
    model->ChannelNum = static_cast<std::uint8_t>(kImageChannelCount);
    StartingTune(car, *model, model->CurrentSetupIndex);
    MeasureSettings settings;
    settings.Sweep.Length = options.SweepLength;
    // The seed is incremented before each measurement, so each measurement gets its own seed
    // derived from the car's.
    std::uint32_t noiseSeed = car.Seed;

    AutoTuneRequest request = options.Request;
    // The options' channels are discarded and replaced by one input per car output (channels
    // 0..Outputs-1), each holding every position.
    request.Channels.clear();
    std::vector<VirtualCar> positions;
    // There is always at least one position; position 0 is the car as generated.
    for (int p = 0; p < std::max(options.Positions, 1); ++p) {
        positions.push_back(CarAtPosition(car, p));
    }
    for (int c = 0; c < car.Outputs; ++c) {
        TuneChannelInput input;
        input.Channel = c;
        for (const VirtualCar& at : positions) {
            auto measured = MeasureCarOutput(at, *model, c, settings, ++noiseSeed, &trial.Error);
            // The first failed measurement ends the trial with trial.Error set and no tune.
            if (!measured) return trial;
            input.Positions.push_back(std::move(*measured));
        }
        request.Channels.push_back(std::move(input));
    }
    trial.Tune = AnalyseAutoTune(request, model->CurrentSetup());
    if (!trial.Tune.Ok) {
        trial.Error = trial.Tune.Error;
        return trial;
    }
    // Writes the tune into the model's current setup. The remeasurement below rebuilds its image
    // from the model, so the tune is playing.
    ApplyAutoTune(model->CurrentSetup(), trial.Tune);

    std::vector<TuneChannelInput> again;
    for (const ChannelTune& tune : trial.Tune.Channels) {
        TuneChannelInput input;
        input.Channel = tune.Channel;
        // Verification measures only the first position, once for each tuned channel.
        auto measured = MeasureCarOutput(positions.front(), *model, tune.Channel, settings,
                                         ++noiseSeed, &trial.Error);
        if (!measured) return trial;
        input.Positions.push_back(std::move(*measured));
        again.push_back(std::move(input));
    }
    trial.Verified = VerifyTune(trial.Tune, again, request.SmoothingFraction);
    return trial;
}

}  // namespace vantrel::sim
