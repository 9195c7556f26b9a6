/*
 * Implements the file backend. Each PlayRecord call appends the buffer to play to m_played and
 * rewrites the whole playback file from it. It then returns the next RecordFrames frames of the
 * recording, starting at m_position, and advances m_position. The recording is loaded once, by the
 * first call that gets past the cancel and channel checks, and only its first InputChannels
 * channels are kept. Every failing return comes before m_position moves, so a failed call consumes
 * no recorded frames.
 */
#include "core/measure/WavFileIo.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

// PlayRecord appends raw interleaved samples without setting a channel count, so the count that
// SaveWav writes must be set here, once.
WavFileIo::WavFileIo(WavFileIoOptions options) : m_options(std::move(options)) {
    m_played.Channels = m_options.OutputChannels;
}

AudioFormat WavFileIo::Format() const {
    AudioFormat format;
    format.SampleRate = m_options.SampleRate;
    format.OutputChannels = m_options.OutputChannels;
    format.InputChannels = m_options.InputChannels;
    return format;
}

// The playback file is listed only when one is set; the recording entry is always listed, and only
// it has true as its last field.
std::vector<AudioDevice> WavFileIo::Devices() {
    std::vector<AudioDevice> devices;
    if (!m_options.PlaybackFile.empty()) {
        devices.push_back({m_options.PlaybackFile.string(), "WAV file (played into)",
                           m_options.OutputChannels, false});
    }
    devices.push_back({m_options.RecordingFile.string(), "WAV file (recorded from)",
                       m_options.InputChannels, true});
    return devices;
}

// Returns an error text, or an empty string once m_recording is set. A file with extra channels is
// cut down frame by frame. For example, with 4 file channels and InputChannels 2, sample i*4+c
// goes to i*2+c for c 0 and 1.
std::string WavFileIo::LoadRecording() {
    WavRead read = LoadWav(m_options.RecordingFile);
    if (!read.Data) {
        return read.Error;
    }
    if (read.Data->SampleRate != m_options.SampleRate) {
        return m_options.RecordingFile.string() + " is recorded at " +
               std::to_string(read.Data->SampleRate) + " Hz, the measurement runs at " +
               std::to_string(m_options.SampleRate) + " Hz";
    }
    if (read.Data->Audio.Channels < m_options.InputChannels) {
        return m_options.RecordingFile.string() + " has " +
               std::to_string(read.Data->Audio.Channels) + " channels, " +
               std::to_string(m_options.InputChannels) + " are recorded";
    }
    AudioBuffer& source = read.Data->Audio;
    AudioBuffer recording;
    recording.Channels = m_options.InputChannels;
    recording.Samples.resize(source.Frames() * static_cast<std::size_t>(recording.Channels));
    for (std::size_t i = 0; i < source.Frames(); ++i) {
        for (int c = 0; c < recording.Channels; ++c) {
            recording.Samples[i * static_cast<std::size_t>(recording.Channels) +
                              static_cast<std::size_t>(c)] =
                source.Samples[i * static_cast<std::size_t>(source.Channels) +
                               static_cast<std::size_t>(c)];
        }
    }
    // This is assigned only on success, so a recording that failed to load is tried again on the
    // next PlayRecord call.
    m_recording = std::move(recording);
    return {};
}

PlayRecordResult WavFileIo::PlayRecord(const PlayRecordRequest& request) {
    PlayRecordResult result;
    // Cancellation is checked first, so a cancelled call neither loads the file nor consumes
    // frames.
    if (request.Cancel != nullptr && request.Cancel->load()) {
        result.Cancelled = true;
        result.Error = "The measurement was cancelled.";
        return result;
    }
    if (request.Output == nullptr || request.Output->Channels != m_options.OutputChannels) {
        result.Error = "the buffer to play does not have " +
                       std::to_string(m_options.OutputChannels) + " channels";
        return result;
    }
    if (!m_recording) {
        if (std::string error = LoadRecording(); !error.empty()) {
            result.Error = std::move(error);
            return result;
        }
    }
    // m_position only grows after this check has passed, so it never exceeds Frames() and the
    // subtraction cannot wrap.
    const std::size_t available = m_recording->Frames() - m_position;
    if (request.RecordFrames > available) {
        const double rate = m_options.SampleRate;
        // The frames are reported as milliseconds. For example, 24000 frames left at 48000 Hz
        // reads "ends 500 ms".
        result.Error =
            m_options.RecordingFile.string() + " ends " +
            std::to_string(std::lround(1000.0 * static_cast<double>(available) / rate)) +
            " ms into this recording; it needs " +
            std::to_string(std::lround(1000.0 * static_cast<double>(request.RecordFrames) / rate)) +
            " ms";
        return result;
    }

    // The playback file holds every call's output end to end, rewritten whole each time.
    m_played.Samples.insert(m_played.Samples.end(), request.Output->Samples.begin(),
                            request.Output->Samples.end());
    if (!m_options.PlaybackFile.empty() &&
        !SaveWav(m_options.PlaybackFile, m_played, m_options.SampleRate)) {
        result.Error = "cannot write " + m_options.PlaybackFile.string();
        return result;
    }

    const auto channels = static_cast<std::size_t>(m_options.InputChannels);
    const auto begin =
        m_recording->Samples.begin() + static_cast<std::ptrdiff_t>(m_position * channels);
    result.Recorded.Channels = m_options.InputChannels;
    result.Recorded.Samples.assign(
        begin, begin + static_cast<std::ptrdiff_t>(request.RecordFrames * channels));
    m_position += request.RecordFrames;

    if (request.Meter) {
        // Blocks are a tenth of a second, or at least one frame. For example, 10000 frames at
        // 48000 Hz give blocks of 4800, 4800 and 400, so Meter is called three times.
        const std::size_t block = std::max<std::size_t>(m_options.SampleRate / 10, 1);
        for (std::size_t start = 0; start < request.RecordFrames; start += block) {
            std::vector<float> peaks(channels, 0.0f);
            const std::size_t end = std::min(start + block, request.RecordFrames);
            for (std::size_t i = start * channels; i < end * channels; ++i) {
                // Each block starts on a frame boundary, so i % channels is the channel of
                // interleaved sample i.
                float& peak = peaks[i % channels];
                peak = std::max(peak, std::abs(result.Recorded.Samples[i]));
            }
            request.Meter(peaks);
        }
    }
    result.Ok = true;
    return result;
}

}  // namespace vantrel
