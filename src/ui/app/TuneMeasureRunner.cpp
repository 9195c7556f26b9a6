/*
 * Drives a MeasurePass from the window thread. SinkAmplifier turns the pass's image changes into
 * posts on the sink. The constructor forwards each pass callback to the runner's public one,
 * converting strings to QString. A single-shot timer polls the pass at whatever interval the pass
 * asks for: it starts at once after Start and stops when the interval is zero or less.
 */
#include "ui/app/TuneMeasureRunner.h"

#include <utility>

#include "ui/app/EditorContext.h"

namespace vantrel {

bool TuneMeasureRunner::SinkAmplifier::Online() { return m_sink.Online(); }

void TuneMeasureRunner::SinkAmplifier::Send(
    const std::function<std::vector<ImageRange>(DeviceImage&)>& change) {
    // Each range returned by the change becomes one posted range of the image, given by offset and
    // length.
    m_sink.Send([&](DeviceImage& image) {
        ImagePosts posts;
        for (const ImageRange& r : change(image)) posts.AddRange(r.Offset, r.Length);
        return posts;
    });
    // The pass waits on these words: no reason to wait for a burst to rest.
    m_sink.SendNow();
}

bool TuneMeasureRunner::SinkAmplifier::Settled() { return m_sink.EditsSettled(); }

TuneMeasureRunner::TuneMeasureRunner(EditSink& sink, AudioFactory audio, QObject* parent)
    : QObject(parent), m_amplifier(sink), m_pass(m_amplifier, std::move(audio)) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    // Each forwarder checks its target first, so a public callback left unset is simply skipped.
    m_pass.progress = [this](int done, int total, const std::string& what) {
        if (progress) progress(done, total, QString::fromStdString(what));
    };
    m_pass.measured = [this](int channel, int position, const MeasureResult& result) {
        if (measured) measured(channel, position, result);
    };
    m_pass.meter = [this](const std::vector<float>& peaks) {
        if (meter) meter(peaks);
    };
    m_pass.finished = [this](const MeasurePassOutcome& outcome) {
        if (finished) {
            finished({outcome.Result, outcome.Restored, QString::fromStdString(outcome.Message)});
        }
    };
    m_pass.restoredLater = [this](bool restored) {
        if (restoredLater) restoredLater(restored);
    };
}

// The sink is not touched here: the window's runner goes with the window, after its worker.
TuneMeasureRunner::~TuneMeasureRunner() { m_timer.stop(); }

bool TuneMeasureRunner::Start(const TuneMeasureJob& job) {
    const bool started = m_pass.Start(job);
    // A zero delay puts the first poll at the event loop's next turn. A refused start never starts
    // the timer.
    if (started) m_timer.start(0);
    return started;
}

void TuneMeasureRunner::Tick() {
    m_pass.Poll();
    const int next = m_pass.PollIntervalMs();
    if (next > 0) {
        m_timer.start(next);
    } else {
        m_timer.stop();
    }
}

}  // namespace vantrel
