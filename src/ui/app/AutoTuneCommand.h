#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/autoeq/AutoTune.h"
#include "core/measure/AudioIo.h"
#include "core/tune/TuneFolder.h"
#include "ui/app/AutoTuneSetupPage.h"

namespace vantrel {

struct EditorContext;
class AutoTuneDlg;
class TuneMeasureRunner;
class TuneTools;

// The window's way into guided tuning: opens the dialog on the current setup with the
// measurements kept with the preset, and applies its result as one undoable edit sent like any
// edit.
class AutoTuneCommand {
public:
    AutoTuneCommand(EditorContext& ctx, TuneTools& tools);
    ~AutoTuneCommand();

    void Run();
    // The result on the current setup: delays, trims and EQ, one undo step; false when nothing
    // was tuned.
    bool Apply(const AutoTuneResult& result);
    // A measurement has the amplifier play one channel alone, or owes it the words that put the
    // others back.
    bool AmplifierBorrowed() const;

    // Where the tune's measurements are kept (a car's folder of its own within), and how to say so.
    struct MeasurementsPlace {
        std::filesystem::path folder;
        QString keptWith;  // "with the preset car.dat"
    };
    std::function<MeasurementsPlace()> measurementsPlace;
    // The amplifier connected, as the car its measurements are of (the setup is the current
    // one's); nothing while none is: then none are kept or offered.
    std::function<std::optional<TuneCar>()> amplifier;
    // The audio backend for the choices made; PulseAudio unless a test gives another.
    std::function<std::unique_ptr<AudioIo>(const AutoTuneChoices&)> audio;
    // The devices offered; PulseAudio's unless a test gives others.
    std::function<std::vector<AudioDevice>()> devices;
    // Runs before the dialog opens: whoever else has the amplifier play something gives it back.
    std::function<void()> beforeRun;

private:
    EditorContext& m_ctx;
    TuneTools& m_tools;
    std::unique_ptr<TuneMeasureRunner> m_runner;
    // What the dialog was set to when it last closed, for the next time it opens.
    std::optional<AutoTuneChoices> m_choices;
};

}  // namespace vantrel
