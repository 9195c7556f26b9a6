#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/autoeq/AutoTune.h"
#include "core/measure/AudioIo.h"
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

    // The preset in use, whose measurements folder the dialog keeps its measurements in; nothing
    // keeps them nowhere.
    std::function<std::optional<std::filesystem::path>()> presetFile;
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
};

}  // namespace vantrel
