#include "sim/SimAudio.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#if defined(__SSE3__) || defined(__x86_64__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

#include "core/model/SetupTransfer.h"
#include "sim/CarRenderer.h"

namespace vantrel::sim {

namespace {

constexpr int kBlockFrames = 480;  // 10 ms
// What the microphone stream holds ahead: a stream that runs dry pauses and comes back later,
// a gap in the sweep. The tool's loopback takes the latency out, so it costs nothing else.
constexpr int kPlayAheadBlocks = 15;
// A loop that fell behind (a busy machine) catches up in silence: a silent block of line input
// queued behind more than this is left out. Dropping sound would cut a piece out of a sweep;
// a latency that grew only costs the tool part of the time it records after the sweep.
constexpr pa_usec_t kCatchUpUs = 30000;
// Start() returns once this many reads in a row waited for their audio.
constexpr int kSteadyReads = 20;
constexpr auto kPacedRead = std::chrono::milliseconds(4);
constexpr auto kSteadyTimeout = std::chrono::seconds(10);
constexpr int kChannels = 2;

std::uint32_t Bytes(int frames) {
    return static_cast<std::uint32_t>(frames * kChannels) *
           static_cast<std::uint32_t>(sizeof(float));
}

}  // namespace

struct SimAudio::Impl {
    const VirtualAmplifier& amplifier;
    CarRenderer renderer;
    AmpDsp dsp;
    SimAudioOptions options;
    pa_simple* record = nullptr;
    pa_simple* play = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> steady{false};
    std::condition_variable steadyChanged;
    std::mutex steadyMutex;
    mutable std::mutex failureMutex;
    std::string failure;
    std::vector<std::uint8_t> setup;  // the words the DSP was last built from

    Impl(const VirtualAmplifier& amp, VirtualCar car, SimAudioOptions opts)
        : amplifier(amp), renderer(std::move(car), opts.NoiseSeed), options(std::move(opts)) {}

    void Close() {
        if (record != nullptr) pa_simple_free(record);
        if (play != nullptr) pa_simple_free(play);
        record = play = nullptr;
    }

    // The words of the setup the amplifier plays, rebuilt into the DSP when they changed.
    void Follow() {
        const std::uint8_t active = amplifier.ReadMemory(kActiveSetupAddress, 1)[0];
        const int index = ActiveSetupIndex(active);
        std::vector<std::uint8_t> words = amplifier.ReadMemory(
            static_cast<std::uint32_t>(kParamImageAddress + SetupImageOffset(index)),
            kSetupImageSize);
        if (words == setup) return;
        setup = std::move(words);
        dsp.Update(ConstSetupImage(setup.data(), kSetupImageSize));
    }

    void Loop() {
#if defined(__SSE3__) || defined(__x86_64__)
        // Filter states decaying after a sweep reach denormals, which cost a hundred times the
        // time of a normal number: flushed to zero, the car keeps up with real time.
        _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
        _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
        std::vector<float> in(static_cast<std::size_t>(kBlockFrames * kChannels));
        std::vector<float> out(in.size());
        std::vector<double> line(kBlockFrames);
        std::vector<double> mic(kBlockFrames);
        int error = 0;
        int pacedReads = 0;
        while (!stop.load()) {
            const auto asked = std::chrono::steady_clock::now();
            if (pa_simple_read(record, in.data(), in.size() * sizeof(float), &error) < 0) {
                Fail(std::string("reading the line input failed: ") + pa_strerror(error));
                return;
            }
            // A server that has just been asked for short blocks first delivers what it had in
            // long ones; once reads wait for the audio, the loop runs at the pace of real time.
            if (!steady.load()) {
                const bool waited = std::chrono::steady_clock::now() - asked > kPacedRead;
                pacedReads = waited ? pacedReads + 1 : 0;
                if (pacedReads >= kSteadyReads) {
                    std::lock_guard guard(steadyMutex);
                    steady = true;
                    steadyChanged.notify_all();
                }
            }
            const pa_usec_t queued = pa_simple_get_latency(record, &error);
            const bool silent =
                std::all_of(in.begin(), in.end(), [](float v) { return v == 0.0f; });
            if (silent && queued != static_cast<pa_usec_t>(-1) && queued > kCatchUpUs) continue;
            Follow();
            for (std::size_t i = 0; i < line.size(); ++i) line[i] = in[i * kChannels];
            renderer.Process(dsp, line, mic);
            for (std::size_t i = 0; i < line.size(); ++i) {
                out[i * kChannels] = static_cast<float>(mic[i]);
                out[i * kChannels + 1] = in[i * kChannels];
            }
            if (pa_simple_write(play, out.data(), out.size() * sizeof(float), &error) < 0) {
                Fail(std::string("playing the microphone failed: ") + pa_strerror(error));
                return;
            }
        }
    }

    void Fail(std::string text) {
        std::lock_guard guard(failureMutex);
        failure = std::move(text);
    }
};

SimAudio::SimAudio(const VirtualAmplifier& amplifier, VirtualCar car, SimAudioOptions options)
    : m_impl(std::make_unique<Impl>(amplifier, std::move(car), std::move(options))) {}

SimAudio::~SimAudio() { Stop(); }

bool SimAudio::Start(std::string* error) {
    Impl& d = *m_impl;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(kCarSampleRate),
                              kChannels};
    pa_buffer_attr recordAttr{};
    recordAttr.maxlength = static_cast<std::uint32_t>(-1);
    recordAttr.fragsize = Bytes(kBlockFrames);
    pa_buffer_attr playAttr{};
    playAttr.maxlength = static_cast<std::uint32_t>(-1);
    playAttr.tlength = Bytes(kPlayAheadBlocks * kBlockFrames);
    playAttr.prebuf = static_cast<std::uint32_t>(-1);
    playAttr.minreq = static_cast<std::uint32_t>(-1);
    const char* server = d.options.Server.empty() ? nullptr : d.options.Server.c_str();
    int code = 0;
    d.record = pa_simple_new(server, "vantrel-sim", PA_STREAM_RECORD, d.options.Source.c_str(),
                             "amplifier line input", &spec, nullptr, &recordAttr, &code);
    if (d.record != nullptr) {
        d.play = pa_simple_new(server, "vantrel-sim", PA_STREAM_PLAYBACK, d.options.Sink.c_str(),
                               "car microphone", &spec, nullptr, &playAttr, &code);
    }
    if (d.record == nullptr || d.play == nullptr) {
        if (error != nullptr) {
            *error = "cannot open the audio (source " + d.options.Source + ", sink " +
                     d.options.Sink + "): " + pa_strerror(code);
        }
        d.Close();
        return false;
    }
    d.stop = false;
    d.steady = false;
    d.thread = std::thread([&d] { d.Loop(); });
    std::unique_lock guard(d.steadyMutex);
    d.steadyChanged.wait_for(guard, kSteadyTimeout, [&d] { return d.steady.load(); });
    return true;
}

void SimAudio::Stop() {
    Impl& d = *m_impl;
    d.stop = true;
    if (d.thread.joinable()) d.thread.join();
    d.Close();
}

std::string SimAudio::Failure() const {
    std::lock_guard guard(m_impl->failureMutex);
    return m_impl->failure;
}

}  // namespace vantrel::sim
