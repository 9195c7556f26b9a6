/*
 * Builds the auto tune dialog's context from the editor on each Run and applies the dialog's
 * result to the current setup as one tune edit. Run gathers the model getter, devices, audio
 * factory and, when both hooks are set and an amplifier is connected, a car folder for the
 * measurements. One measurement runner is kept across runs, so a restore the amplifier is still
 * owed after the dialog closes is reported later through restoredLater and by AmplifierBorrowed.
 * The dialog's last choices come back through remember and are offered the next time.
 */
#include "ui/app/AutoTuneCommand.h"

#include "ui/app/AutoTuneDlg.h"
#include "ui/app/EditorContext.h"
#include "ui/app/SoundCard.h"
#include "ui/app/TuneTools.h"

namespace vantrel {

AutoTuneCommand::AutoTuneCommand(EditorContext& ctx, TuneTools& tools)
    : m_ctx(ctx), m_tools(tools) {
    // The default backend opens the sink and source the dialog chose.
    audio = [](const AutoTuneChoices& choices) {
        return OpenSoundCard(choices.sink, choices.source);
    };
    devices = ListSoundCards;
}

AutoTuneCommand::~AutoTuneCommand() = default;

void AutoTuneCommand::Run() {
    if (beforeRun) beforeRun();
    m_tools.LeaveCompare();
    AutoTuneDlgContext context;
    // A getter rather than a copy: the dialog reads the model as it stands at each call, so an
    // applied result shows in its later reads.
    context.model = [this]() -> const ParameterModel& { return m_ctx.Model(); };
    context.imageChannels = ImageChannelCount(m_ctx.Model());
    context.sink = &m_ctx.sink;
    context.dialogs = &m_ctx.dialogs;
    if (devices) context.devices = devices();
    context.audio = audio;
    // Without either hook, or with no amplifier connected, context.folder stays empty and the
    // dialog keeps no measurements.
    if (measurementsPlace && amplifier) {
        if (std::optional<TuneCar> car = amplifier()) {
            // The car is tagged with the current setup, so each setup keeps measurements of its
            // own.
            car->Setup = m_ctx.SetupIndex();
            const MeasurementsPlace place = measurementsPlace();
            context.folder = TuneCarFolder(place.folder, *car);
            context.keptWith = QStringLiteral("%1, kept %2")
                                   .arg(QString::fromStdString(TuneCarText(*car)), place.keptWith);
        }
    }
    context.apply = [this](const AutoTuneResult& result) { return Apply(result); };
    context.choices = m_choices;
    context.remember = [this](const AutoTuneChoices& choices) { m_choices = choices; };
    // Created once and kept: a pass cancelled when the dialog closes may still owe the amplifier
    // its tune.
    if (!m_runner) m_runner = std::make_unique<TuneMeasureRunner>(m_ctx.sink, nullptr);
    context.runner = m_runner.get();
    {
        // Scoped so the dialog's destructor runs here, detaching its callbacks from the runner
        // before restoredLater is set below.
        AutoTuneDlg dialog(std::move(context), m_ctx.dialogs.Parent());
        m_ctx.dialogs.Run(dialog);
    }
    if (m_runner->RestoreOwed()) {
        m_ctx.Prompt(QStringLiteral("The amplifier gets its tune back as soon as the link is up"));
    }
    // Must come after the dialog is gone, because its destructor clears this callback.
    m_runner->restoredLater = [this](bool restored) {
        m_ctx.Prompt(restored ? QStringLiteral("The amplifier plays the tune as before")
                              : QStringLiteral("The amplifier could not be put back: reload the "
                                               "tune"));
    };
}

bool AutoTuneCommand::AmplifierBorrowed() const {
    return m_runner && (m_runner->Running() || m_runner->RestoreOwed());
}

bool AutoTuneCommand::Apply(const AutoTuneResult& result) {
    if (!result.Ok) return false;
    m_tools.LeaveCompare();
    ParameterModel next = m_ctx.Model();
    ApplyAutoTune(next.CurrentSetup(), result);
    m_ctx.tune.Edit(next, {TuneTools::kAutoTuneSource, true});
    int tuned = 0;
    // Counts only channels whose tune is Ok; e.g. three of four set prompts "on 3 channels".
    for (const ChannelTune& ch : result.Channels) tuned += ch.Ok;
    m_ctx.Prompt(QStringLiteral("Auto tune set on %1 channels").arg(tuned));
    return true;
}

}  // namespace vantrel
