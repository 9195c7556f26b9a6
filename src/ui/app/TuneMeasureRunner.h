#pragma once

// Measuring from the window with the amplifier in the loop: the core's measuring pass, reaching
// the amplifier through the window's live path and moved on by a timer on the window thread. None
// of it touches the model, so nothing becomes an undo step or an unsaved change.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "core/measure/MeasurePass.h"

namespace vantrel {

class EditSink;

// One pass of measurements: each channel once, at one microphone position. The window keeps
// one sound-server connection per pass and shortens the tail (the defaults).
using TuneMeasureJob = MeasurePassJob;

struct TuneMeasureOutcome {
    using End = MeasurePassOutcome::End;
    End end = End::Done;
    // The amplifier holds every word as before. False only when the words could not go back
    // yet: they go as soon as the link is up again (RestoreOwed).
    bool restored = true;
    QString message;  // why it ended early, for the user
};

class TuneMeasureRunner : public QObject {
public:
    using AudioFactory = MeasurePass::AudioFactory;

    // `sink` is the window's live path; `audio` makes the backend a pass plays through. Both
    // outlive this.
    TuneMeasureRunner(EditSink& sink, AudioFactory audio, QObject* parent = nullptr);
    // Stops a sweep under way; whoever holds the runner lets a pass end (Cancel, then `finished`)
    // before it goes, so that the amplifier is put back.
    ~TuneMeasureRunner() override;

    void SetAudio(AudioFactory audio) { m_pass.SetAudio(std::move(audio)); }

    // Starts a pass; false when one is under way, the job is empty or a channel is out of range.
    bool Start(const TuneMeasureJob& job);
    void Cancel() { m_pass.Cancel(); }
    bool Running() const { return m_pass.Running(); }
    bool RestoreOwed() const { return m_pass.RestoreOwed(); }

    // Called on the window thread.
    std::function<void(int done, int total, const QString& what)> progress;
    std::function<void(int channel, int position, const MeasureResult& result)> measured;
    std::function<void(const std::vector<float>& peaks)> meter;
    std::function<void(const TuneMeasureOutcome& outcome)> finished;
    // Words owed after a lost link reached the amplifier later (or, false, did not settle).
    std::function<void(bool restored)> restoredLater;

    const MeasurePass::Timing& LastTiming() const { return m_pass.LastTiming(); }

private:
    // The window's live path as the pass's way to the amplifier.
    class SinkAmplifier : public PassAmplifier {
    public:
        explicit SinkAmplifier(EditSink& sink) : m_sink(sink) {}
        bool Online() override;
        void Send(const std::function<std::vector<ImageRange>(DeviceImage&)>& change) override;
        bool Settled() override;

    private:
        EditSink& m_sink;
    };

    // Polls the pass and sets the timer for the next time.
    void Tick();

    SinkAmplifier m_amplifier;
    MeasurePass m_pass;
    QTimer m_timer;
};

}  // namespace vantrel
