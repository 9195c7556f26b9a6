#include "ui/app/TuneTakeover.h"

#include "core/model/SetupTransfer.h"
#include "ui/app/EditorContext.h"
#include "ui/app/SetupEditor.h"
#include "ui/app/WorkerSession.h"

namespace vantrel {

TuneTakeover::TuneTakeover(EditorContext& ctx, const DeviceCatalogue& catalogue,
                           VersionRecord& version,
                           std::function<void(const std::string& modelName)> modelShown,
                           std::function<void()> replaced)
    : m_ctx(ctx),
      m_catalogue(catalogue),
      m_version(version),
      m_modelShown(std::move(modelShown)),
      m_replaced(std::move(replaced)) {}

void TuneTakeover::TakeOver(const DownloadedSetups& d) {
    TuneOwner& tune = m_ctx.tune;
    const bool asked = tune.reloadRequested;
    tune.reloadRequested = false;
    if (!asked && (d.match == DownloadMatch::Same || (amplifierBorrowed && amplifierBorrowed()))) {
        SendPendingEdits(d);
        return;
    }
    // Reconnected to an amplifier that holds something else (it lost live edits at a power cycle,
    // or is another one): the window's tune is not dropped without asking, saved or not. Only Yes
    // drops it; No, Cancel and Escape keep it (and send it).
    const bool differs = d.match == DownloadMatch::Differs;
    const bool keepWindowTune =
        !asked && (differs || m_ctx.Unsaved()) &&
        m_ctx.dialogs.AskYesNoCancel(kKeepTuneQuestion, QStringLiteral("Warning")) != Answer::Yes;
    const ParameterModel windowTune = m_ctx.Model();

    ParameterModel amplifier = windowTune;
    const DeviceModelEntry* entry = TakeOverSetups(amplifier, d.setups, d.image, d.noiseKiller,
                                                   d.activeSetup, m_catalogue);
    TakeOverMarks(amplifier, d.marks);
    m_version[0] = amplifier.ChannelNum;
    m_version[1] = amplifier.Mode;
    if (entry && m_modelShown) m_modelShown(entry->Name);
    // What the amplifier holds is the saved tune either way.
    tune.TakeOver(amplifier);
    if (keepWindowTune) {
        ParameterModel next = tune.Model();
        next.Setups = windowTune.Setups;
        next.ANS = windowTune.ANS;
        next.MarkIndex = windowTune.MarkIndex;
        // The amplifier plays the kept tune, its levels included.
        tune.Edit(next, {0, true}, TuneSend::WholeSetupOf(next));
    }
    // Steps made on another tune would not undo into this one.
    if (m_replaced) m_replaced();
}

void TuneTakeover::SendPendingEdits(const DownloadedSetups& d) {
    // The amplifier holds what the window last knew it to: the window's tune stays as it is, and
    // the edits made while the link was down (and any the link lost) go out.
    const ParameterModel& tune = m_ctx.Model();
    ParameterModel amplifier = tune;
    TakeOverSetups(amplifier, d.setups, d.image, d.noiseKiller, d.activeSetup, m_catalogue);
    if (amplifier.CurrentSetupIndex != tune.CurrentSetupIndex) {
        m_ctx.sink.LoadSetup(tune.CurrentSetupIndex);
    }
    if (amplifier.ANS != tune.ANS) m_ctx.sink.SetNoiseKiller(tune.ANS);
    // The setup playing goes whole, with every level: the amplifier keeps levels apart from its
    // memory, so the download cannot say which of them it lost. The marks go with the next store.
    const TuneSend whole = TuneSend::WholeSetupOf(tune);
    m_ctx.sink.Send(
        [&](DeviceImage& image) { return RebuildTuneImage(image, tune, whole.levels); });
}

bool TuneTakeover::StoreBeforeClosing(bool inPreset, const std::function<bool()>& saveToFile) {
    if (!m_ctx.Unsaved()) return true;
    if (!m_ctx.sink.Online()) return inPreset || SaveToFileBeforeClosing(saveToFile);
    switch (m_ctx.dialogs.AskSaveOnClose(SetupEditor::kSaveQuestion)) {
        case Answer::Cancel: return false;
        case Answer::No: return true;
        case Answer::Yes: break;
    }
    if (m_ctx.sink.FinalStore(m_ctx.Model())) {
        m_ctx.tune.MarkSaved();
        return true;
    }
    // The window stays, with the tune, rather than go with edits the amplifier never got.
    m_ctx.Prompt(SetupEditor::kStoreFailed);
    return false;
}

bool TuneTakeover::SaveToFileBeforeClosing(const std::function<bool()>& saveToFile) {
    switch (m_ctx.dialogs.AskYesNoCancel(kSaveToFileQuestion, QStringLiteral("Warning"))) {
        case Answer::Cancel: return false;
        case Answer::No: return true;
        case Answer::Yes: break;
    }
    // A save cancelled or failed keeps the window, with the tune.
    return saveToFile();
}

}  // namespace vantrel
