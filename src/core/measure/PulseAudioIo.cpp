#include "core/measure/PulseAudioIo.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <utility>

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the cancel flag and the deadline.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// The playing buffer: the measurement's timing comes from the loopback, so its latency costs
// only wall time, while a buffer that runs dry puts a gap into the sweep. A quarter second rides
// out a busy machine and stays inside the time recorded after the sweep.
constexpr int kPlayBufferMs = 250;
constexpr int kRecordFragmentMs = 10;

std::string Stalled(std::chrono::milliseconds waited) {
    return "the PulseAudio server stopped delivering sound (nothing for " +
           std::to_string(waited.count()) + " ms)";
}

std::uint32_t BytesForMs(const AudioFormat& format, int channels, int ms) {
    return static_cast<std::uint32_t>(format.SampleRate / 1000 * ms * channels) *
           static_cast<std::uint32_t>(sizeof(float));
}

// What the loop thread's callbacks share with the caller of one PlayRecord; touched under the
// loop's lock.
struct Transfer {
    const AudioBuffer* output = nullptr;
    // A stream without an end plays what this gives instead.
    const std::function<void(std::span<float>)>* fill = nullptr;
    std::size_t playedSamples = 0;
    // Reserved in full for a PlayRecord, so the caller may read it meanwhile; a stream's caller
    // takes it away under the lock as it comes.
    std::vector<float> recorded;
    std::size_t wantedSamples = 0;
    std::string streamError;
};

}  // namespace

// One connection to the server with its main loop and, once opened, both streams. They are kept
// from one call to the next, so that the sweeps of a measurement pay for them once: between calls
// the playing stream is corked and emptied, and what the recording stream delivers is dropped.
// Every field is touched under the loop's lock.
struct PulseAudioIo::Session {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* play = nullptr;
    pa_stream* record = nullptr;
    // The call under way: what it plays, and from the recording stream's flush on, what it
    // records.
    Transfer* playing = nullptr;
    Transfer* recording = nullptr;
    std::vector<pa_operation*> resting;  // the cork and flush after the last call
    bool restFailed = false;
    int channels = 1;  // of the playing stream
    std::mutex wakeMutex;
    std::condition_variable wake;  // anything happened on the loop thread

    ~Session() {
        if (loop != nullptr) pa_threaded_mainloop_stop(loop);
        for (pa_operation* op : resting) pa_operation_unref(op);
        for (pa_stream* s : {play, record}) {
            if (s == nullptr) continue;
            pa_stream_set_write_callback(s, nullptr, nullptr);
            pa_stream_set_read_callback(s, nullptr, nullptr);
            pa_stream_set_state_callback(s, nullptr, nullptr);
            pa_stream_disconnect(s);
            pa_stream_unref(s);
        }
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop != nullptr) pa_threaded_mainloop_free(loop);
    }

    void Lock() { pa_threaded_mainloop_lock(loop); }
    void Unlock() { pa_threaded_mainloop_unlock(loop); }

    void Notify() {
        std::lock_guard guard(wakeMutex);
        wake.notify_all();
    }

    // Waits (without the loop's lock) until `done` holds (checked under the lock), the deadline
    // passes or `cancel` is set. Returns 1 done, 0 deadline, -1 cancelled.
    template <typename Done>
    int WaitFor(Done done, Clock::time_point deadline, const std::atomic<bool>* cancel) {
        for (;;) {
            Lock();
            const bool ok = done();
            Unlock();
            if (ok) return 1;
            if (cancel != nullptr && cancel->load()) return -1;
            if (Clock::now() >= deadline) return 0;
            std::unique_lock guard(wakeMutex);
            wake.wait_for(guard, kWaitSlice);
        }
    }

    std::string ContextError() {
        Lock();
        std::string text = pa_strerror(pa_context_errno(context));
        Unlock();
        return text;
    }

    // Connects; empty on success, else why not.
    std::string Connect(const PulseAudioOptions& options, Clock::time_point deadline) {
        loop = pa_threaded_mainloop_new();
        if (loop == nullptr) return "cannot create the PulseAudio main loop";
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), options.ClientName.c_str());
        if (context == nullptr) return "cannot create a PulseAudio context";
        pa_context_set_state_callback(
            context, [](pa_context*, void* self) { static_cast<Session*>(self)->Notify(); }, this);
        const char* server = options.Server.empty() ? nullptr : options.Server.c_str();
        const std::string where = options.Server.empty()
                                      ? "the default PulseAudio server"
                                      : "the PulseAudio server " + options.Server;
        if (pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return "cannot connect to " + where + ": " + pa_strerror(pa_context_errno(context));
        }
        if (pa_threaded_mainloop_start(loop) < 0) return "cannot start the PulseAudio main loop";
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        const int waited = WaitFor(
            [&] {
                state = pa_context_get_state(context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline, nullptr);
        if (waited != 1) return "no answer from " + where;
        if (state != PA_CONTEXT_READY) {
            return "cannot connect to " + where + ": " + ContextError();
        }
        return {};
    }

    // 1 both streams ready, -1 one failed, 0 not yet; under the lock.
    int StreamsState() const {
        const pa_stream_state_t a = pa_stream_get_state(play);
        const pa_stream_state_t b = pa_stream_get_state(record);
        if (!PA_STREAM_IS_GOOD(a) || !PA_STREAM_IS_GOOD(b)) return -1;
        return a == PA_STREAM_READY && b == PA_STREAM_READY ? 1 : 0;
    }

    // Opens the streams on a connected session: the playing one corked, the recording one
    // running (its audio dropped until a call takes it). Returns 1 open, 0 deadline, -1
    // cancelled, 2 refused (the context's error says why).
    int OpenStreams(const PulseAudioOptions& options, Clock::time_point deadline,
                    const std::atomic<bool>* cancel);

    // Under the lock: plays `bytes` more of the call's buffer (silence after it, so that the
    // stream runs on while the tail is recorded).
    void Feed(std::size_t bytes) {
        Transfer* t = playing;
        if (t == nullptr) return;  // asked for again when the next call begins
        // Whole frames only: a sample advanced past but not written would shift the channels.
        std::size_t samples = bytes / sizeof(float);
        if (t->fill != nullptr) {
            samples -= samples % static_cast<std::size_t>(channels);
            if (samples == 0) return;
            std::vector<float> chunk(samples, 0.0f);
            (*t->fill)(chunk);
            pa_stream_write(play, chunk.data(), samples * sizeof(float), nullptr, 0,
                            PA_SEEK_RELATIVE);
            return;
        }
        const std::size_t total = t->output->Samples.size();
        samples -= samples % static_cast<std::size_t>(t->output->Channels);
        std::vector<float> chunk(samples, 0.0f);
        const std::size_t left = total > t->playedSamples ? total - t->playedSamples : 0;
        std::copy_n(t->output->Samples.begin() + static_cast<std::ptrdiff_t>(t->playedSamples),
                    std::min(left, samples), chunk.begin());
        t->playedSamples += std::min(left, samples);
        if (samples > 0) {
            pa_stream_write(play, chunk.data(), samples * sizeof(float), nullptr, 0,
                            PA_SEEK_RELATIVE);
        }
    }

    // Under the lock, after a call that ended well: what is left to play is dropped, and the
    // stream waits corked for the next call. False when the server could not be asked.
    bool Rest() {
        auto done = [](pa_stream*, int success, void* self) {
            auto* session = static_cast<Session*>(self);
            if (success == 0) session->restFailed = true;
            session->Notify();
        };
        bool asked = true;
        for (pa_operation* op :
             {pa_stream_cork(play, 1, done, this), pa_stream_flush(play, done, this)}) {
            if (op == nullptr) {
                asked = false;
            } else {
                resting.push_back(op);
            }
        }
        return asked;
    }

    // The call's transfer starts: the playing stream gets its audio while still corked, and the
    // recording takes what the source delivers after its flush, which drops what it had queued
    // from before the call. The playing starts as soon as the first recorded block is in, so that
    // nothing played is missed however small the card's latency; the lead in between is part of
    // the latency the loopback takes out. Returns as WaitFor does.
    int Begin(Transfer& transfer, Clock::time_point deadline, const std::atomic<bool>* cancel) {
        Lock();
        playing = &transfer;
        if (const std::size_t writable = pa_stream_writable_size(play);
            writable != static_cast<std::size_t>(-1)) {
            Feed(writable);
        }
        auto flushed = [](pa_stream*, int, void* self) {
            auto* s = static_cast<Session*>(self);
            s->recording = s->playing;
            s->Notify();
        };
        if (pa_operation* op = pa_stream_flush(record, flushed, this)) {
            pa_operation_unref(op);
        } else {
            recording = &transfer;  // the stream is failing: the caller's wait says so
        }
        Unlock();
        const int recorded = WaitFor(
            [&] { return !transfer.recorded.empty() || StreamsState() != 1; }, deadline, cancel);
        Lock();
        if (pa_operation* op = pa_stream_cork(play, 0, nullptr, nullptr)) pa_operation_unref(op);
        Unlock();
        return recorded;
    }

    // The call is over: its transfer is let go and, when `keep`, the streams rest for the next
    // call. `error` says why a `broken` stream failed. False when the session cannot be kept.
    bool End(const Transfer& transfer, bool keep, bool broken, std::string& error) {
        Lock();
        playing = recording = nullptr;
        error = transfer.streamError;
        if (broken && error.empty()) {
            error = std::string("the PulseAudio stream failed: ") +
                    pa_strerror(pa_context_errno(context));
        }
        const bool kept = keep && Rest();
        Unlock();
        return kept;
    }

    // Whether a kept session can play the next call: the last call's rest finished by the
    // deadline, and the connection and both streams are still up.
    bool Ready(Clock::time_point deadline) {
        const int waited = WaitFor(
            [&] {
                return std::none_of(resting.begin(), resting.end(), [](pa_operation* op) {
                    return pa_operation_get_state(op) == PA_OPERATION_RUNNING;
                });
            },
            deadline, nullptr);
        Lock();
        for (pa_operation* op : resting) pa_operation_unref(op);
        resting.clear();
        const bool ready = waited == 1 && !restFailed &&
                           pa_context_get_state(context) == PA_CONTEXT_READY && StreamsState() == 1;
        Unlock();
        return ready;
    }
};

PulseAudioIo::PulseAudioIo(PulseAudioOptions options) : m_options(std::move(options)) {}

PulseAudioIo::~PulseAudioIo() = default;

namespace {

// The sinks and sources as the server lists them, for Devices().
struct DeviceListing {
    std::function<void()> notify;  // wakes the caller
    std::vector<AudioDevice> devices;
    int pending = 2;

    // One callback for sinks and sources: both infos carry a name, a description and a
    // sample spec. The end of either list counts it off.
    template <typename Info, bool kInput>
    static void Add(pa_context*, const Info* info, int eol, void* user) {
        auto* l = static_cast<DeviceListing*>(user);
        if (eol != 0) {
            --l->pending;
            l->notify();
            return;
        }
        if (info != nullptr) {
            l->devices.push_back({info->name, info->description ? info->description : "",
                                  info->sample_spec.channels, kInput});
        }
    }
};

}  // namespace

std::vector<AudioDevice> PulseAudioIo::Devices() {
    m_lastError.clear();
    Session session;
    const auto deadline = Clock::now() + m_options.ConnectTimeout;
    if (std::string error = session.Connect(m_options, deadline); !error.empty()) {
        m_lastError = std::move(error);
        return {};
    }
    DeviceListing listing;
    listing.notify = [&session] { session.Notify(); };
    session.Lock();
    pa_operation* sinks = pa_context_get_sink_info_list(
        session.context, &DeviceListing::Add<pa_sink_info, false>, &listing);
    pa_operation* sources = pa_context_get_source_info_list(
        session.context, &DeviceListing::Add<pa_source_info, true>, &listing);
    // A list that could not be asked for never ends: it is counted off now.
    listing.pending -= (sinks == nullptr) + (sources == nullptr);
    session.Unlock();
    const int waited = session.WaitFor([&] { return listing.pending <= 0; }, deadline, nullptr);
    session.Lock();
    for (pa_operation* op : {sinks, sources}) {
        if (op == nullptr) continue;
        if (waited != 1) pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    std::vector<AudioDevice> devices = std::move(listing.devices);
    session.Unlock();
    if (waited != 1 || sinks == nullptr || sources == nullptr) {
        m_lastError = "the PulseAudio server did not list its devices";
        return {};
    }
    return devices;
}

int PulseAudioIo::Session::OpenStreams(const PulseAudioOptions& options, Clock::time_point deadline,
                                       const std::atomic<bool>* cancel) {
    const AudioFormat& format = options.Format;
    pa_sample_spec playSpec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(format.SampleRate),
                            static_cast<std::uint8_t>(format.OutputChannels)};
    pa_sample_spec recordSpec = playSpec;
    recordSpec.channels = static_cast<std::uint8_t>(format.InputChannels);
    // The server's usual map for the count (front left, front right for two), so that a
    // stereo card's channels are taken one to one and never remixed.
    pa_channel_map playMap;
    pa_channel_map recordMap;
    pa_channel_map_init_extend(&playMap, playSpec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_channel_map_init_extend(&recordMap, recordSpec.channels, PA_CHANNEL_MAP_DEFAULT);

    Lock();
    channels = format.OutputChannels;
    play = pa_stream_new(context, "measurement sweep", &playSpec, &playMap);
    record = pa_stream_new(context, "measurement microphone", &recordSpec, &recordMap);
    if (play == nullptr || record == nullptr) {
        Unlock();
        return 2;
    }
    auto notify = [](pa_stream*, void* self) { static_cast<Session*>(self)->Notify(); };
    pa_stream_set_state_callback(play, notify, this);
    pa_stream_set_state_callback(record, notify, this);
    pa_stream_set_write_callback(
        play,
        [](pa_stream*, std::size_t bytes, void* self) { static_cast<Session*>(self)->Feed(bytes); },
        this);
    pa_stream_set_read_callback(
        record,
        [](pa_stream* s, std::size_t, void* self) {
            auto* session = static_cast<Session*>(self);
            Transfer* t = session->recording;
            const void* data = nullptr;
            std::size_t bytes = 0;
            while (pa_stream_readable_size(s) > 0) {
                if (pa_stream_peek(s, &data, &bytes) < 0) {
                    if (t != nullptr) t->streamError = "reading from the PulseAudio source failed";
                    break;
                }
                if (bytes == 0) break;  // nothing yet
                // Between calls the audio is from before the next sweep: dropped.
                if (t != nullptr) {
                    const std::size_t room = t->wantedSamples - t->recorded.size();
                    const std::size_t samples = std::min(bytes / sizeof(float), room);
                    if (data == nullptr) {
                        t->recorded.insert(t->recorded.end(), samples, 0.0f);  // a hole
                    } else {
                        const auto* f = static_cast<const float*>(data);
                        t->recorded.insert(t->recorded.end(), f, f + samples);
                    }
                }
                pa_stream_drop(s);
            }
            session->Notify();
        },
        this);

    pa_buffer_attr playAttr{};
    playAttr.maxlength = static_cast<std::uint32_t>(-1);
    playAttr.tlength = BytesForMs(format, format.OutputChannels, kPlayBufferMs);
    playAttr.prebuf = static_cast<std::uint32_t>(-1);
    playAttr.minreq = static_cast<std::uint32_t>(-1);
    playAttr.fragsize = static_cast<std::uint32_t>(-1);
    pa_buffer_attr recordAttr = playAttr;
    recordAttr.tlength = static_cast<std::uint32_t>(-1);
    recordAttr.fragsize = BytesForMs(format, format.InputChannels, kRecordFragmentMs);
    const char* sink = options.Sink.empty() ? nullptr : options.Sink.c_str();
    const char* source = options.Source.empty() ? nullptr : options.Source.c_str();
    const bool connected =
        pa_stream_connect_playback(
            play, sink, &playAttr,
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY),
            nullptr, nullptr) == 0 &&
        pa_stream_connect_record(record, source, &recordAttr, PA_STREAM_ADJUST_LATENCY) == 0;
    Unlock();
    if (!connected) return 2;
    int state = 0;
    const int opened = WaitFor(
        [&] {
            state = StreamsState();
            return state != 0;
        },
        deadline, cancel);
    return opened != 1 ? opened : state == 1 ? 1 : 2;
}

std::string PulseAudioIo::OpenSession(const std::atomic<bool>* cancel, bool& cancelled) {
    const AudioFormat& format = m_options.Format;
    if (format.SampleRate <= 0 || format.OutputChannels < 1 || format.OutputChannels > 32 ||
        format.InputChannels < 1 || format.InputChannels > 32) {
        return "the audio format cannot be opened";
    }
    // A kept session that went bad (the server restarted, a device went) is opened anew.
    const auto openDeadline = Clock::now() + m_options.ConnectTimeout;
    if (m_session && !m_session->Ready(openDeadline)) m_session.reset();
    if (m_session) return {};
    auto session = std::make_unique<Session>();
    if (std::string error = session->Connect(m_options, openDeadline); !error.empty()) {
        return error;
    }
    const int opened = session->OpenStreams(m_options, openDeadline, cancel);
    if (opened == -1) {
        cancelled = true;
        return "cancelled";
    }
    if (opened != 1) {
        const std::string why = session->ContextError();
        const std::string devices =
            "sink " + (m_options.Sink.empty() ? std::string("(default)") : m_options.Sink) +
            ", source " + (m_options.Source.empty() ? std::string("(default)") : m_options.Source);
        return opened == 0 ? "the PulseAudio streams did not open in time (" + devices + ")"
                           : "cannot open the PulseAudio streams (" + devices + "): " + why;
    }
    m_session = std::move(session);
    return {};
}

PlayRecordResult PulseAudioIo::PlayRecord(const PlayRecordRequest& request) {
    PlayRecordResult result;
    const AudioFormat& format = m_options.Format;
    auto fail = [&](std::string error) {
        result.Error = std::move(error);
        return result;
    };
    auto cancelled = [&] {
        m_session.reset();
        result.Cancelled = true;
        return fail("The measurement was cancelled.");
    };
    if (request.Cancel != nullptr && request.Cancel->load()) return cancelled();
    if (request.Output == nullptr || request.Output->Channels != format.OutputChannels) {
        return fail("the buffer to play does not have " + std::to_string(format.OutputChannels) +
                    " channels");
    }
    bool openCancelled = false;
    if (std::string error = OpenSession(request.Cancel, openCancelled); !error.empty()) {
        return openCancelled ? cancelled() : fail(std::move(error));
    }
    Session& session = *m_session;

    Transfer transfer;
    transfer.output = request.Output;
    transfer.wantedSamples = request.RecordFrames * static_cast<std::size_t>(format.InputChannels);
    transfer.recorded.reserve(transfer.wantedSamples);

    const auto deadline = Clock::now() + request.Timeout;
    if (session.Begin(transfer, deadline, request.Cancel) == -1) return cancelled();

    const std::size_t inputs = static_cast<std::size_t>(format.InputChannels);
    const std::size_t meterBlock =
        std::max<std::size_t>(static_cast<std::size_t>(format.SampleRate) / 10, 1) * inputs;
    std::size_t metered = 0;
    std::vector<float> peaks;
    auto meter = [&](std::size_t available) {
        if (!request.Meter) return;
        while (metered + meterBlock <= available ||
               (available == transfer.wantedSamples && metered < available)) {
            const std::size_t end = std::min(metered + meterBlock, available);
            peaks.assign(inputs, 0.0f);
            session.Lock();
            for (std::size_t i = metered; i < end; ++i) {
                float& peak = peaks[i % inputs];
                peak = std::max(peak, std::abs(transfer.recorded[i]));
            }
            session.Unlock();
            metered = end;
            request.Meter(peaks);
        }
    };
    int outcome = 0;
    for (;;) {
        std::size_t available = 0;
        bool broken = false;
        outcome = session.WaitFor(
            [&] {
                available = transfer.recorded.size();
                broken = !transfer.streamError.empty() || session.StreamsState() != 1;
                return available >= transfer.wantedSamples || broken ||
                       available >= metered + meterBlock;
            },
            deadline, request.Cancel);
        meter(available);
        if (outcome == 1 && request.Cancel != nullptr && request.Cancel->load()) outcome = -1;
        if (outcome != 1 || broken || available >= transfer.wantedSamples) {
            if (broken) outcome = 2;
            break;
        }
    }

    std::string streamError;
    if (!session.End(transfer, outcome == 1, outcome == 2, streamError)) m_session.reset();
    if (outcome == -1) return cancelled();
    if (outcome == 0) {
        return fail(Stalled(request.Timeout));
    }
    if (outcome == 2) return fail(streamError);
    result.Recorded.Channels = format.InputChannels;
    result.Recorded.Samples = std::move(transfer.recorded);
    result.Ok = true;
    return result;
}

StreamResult PulseAudioIo::Stream(const StreamRequest& request) {
    StreamResult result;
    const AudioFormat& format = m_options.Format;
    if (!request.Fill || !request.Recorded) {
        result.Error = "nothing to play or nothing to take the recording";
        return result;
    }
    const auto stopped = [&] { return request.Stop != nullptr && request.Stop->load(); };
    if (stopped()) {
        result.Ok = true;
        return result;
    }
    bool openCancelled = false;
    if (std::string error = OpenSession(request.Stop, openCancelled); !error.empty()) {
        result.Ok = openCancelled;
        if (!openCancelled) result.Error = std::move(error);
        return result;
    }
    Session& session = *m_session;

    Transfer transfer;
    transfer.fill = &request.Fill;
    transfer.wantedSamples = static_cast<std::size_t>(-1);
    int outcome = session.Begin(transfer, Clock::now() + request.Stall, request.Stop);
    const std::size_t inputs = static_cast<std::size_t>(format.InputChannels);
    std::vector<float> taken;
    std::vector<float> pending;  // a part of a frame, kept for the next block
    while (outcome == 1) {
        bool broken = false;
        outcome = session.WaitFor(
            [&] {
                broken = !transfer.streamError.empty() || session.StreamsState() != 1;
                return !transfer.recorded.empty() || broken;
            },
            Clock::now() + request.Stall, request.Stop);
        if (outcome == 1 && stopped()) outcome = -1;
        if (outcome != 1 || broken) {
            if (broken) outcome = 2;
            break;
        }
        session.Lock();
        taken.swap(transfer.recorded);
        transfer.recorded.clear();
        session.Unlock();
        pending.insert(pending.end(), taken.begin(), taken.end());
        taken.clear();
        const std::size_t whole = pending.size() - pending.size() % inputs;
        if (whole > 0) {
            request.Recorded(std::span<const float>(pending.data(), whole));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
        }
    }

    // Stopped as asked, the session is kept for the next call.
    std::string streamError;
    if (!session.End(transfer, outcome == -1, outcome == 2, streamError)) m_session.reset();
    if (outcome == -1) {
        result.Ok = true;
    } else if (outcome == 0) {
        result.Error = Stalled(request.Stall);
    } else {
        result.Error = std::move(streamError);
    }
    return result;
}

}  // namespace vantrel
