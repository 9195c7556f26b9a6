#include "ui/app/TuneTakeover.h"

#include <algorithm>

#include "core/model/Scales.h"
#include "core/model/SetupTransfer.h"
#include "ui/app/DisplayRefresh.h"
#include "ui/app/EditorContext.h"
#include "ui/app/SetupEditor.h"
#include "ui/app/WorkerSession.h"
#include "ui/controls/CKnob.h"
#include "ui/window/SkinLayout.h"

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
    ParameterModel& model = m_ctx.model;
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
    const ParameterModel windowTune = model;

    const DeviceModelEntry* entry = TakeOverSetups(model, d.setups, d.image, d.noiseKiller,
                                                   d.activeSetup, m_catalogue);
    m_version[0] = model.ChannelNum;
    m_version[1] = model.Mode;
    // The custom point frequency knobs follow the amplifier's frequency range.
    const double top = MaxCrossoverFreq(model.Mode);
    const double start = DefaultValue(param::PointFreq, {}, IsBassModel(model));
    for (CKnob* knob : m_ctx.controls.CEQFcyKnob) {
        if (!knob) continue;
        knob->SetRange(knob->Minimum(), FreqKnobPosition(top));
        knob->SetDefaultValue(FreqKnobPosition(start));
    }
    TakeOverMarks(model, d.marks);
    if (entry && m_modelShown) m_modelShown(entry->Name);
    tune.NormaliseCurrentSetup();
    // What the amplifier holds is the saved tune either way.
    tune.MarkSaved();
    if (keepWindowTune) {
        model.Setups = windowTune.Setups;
        model.ANS = windowTune.ANS;
        std::copy(windowTune.MarkIndex.begin(), windowTune.MarkIndex.begin() + kImageChannelCount,
                  model.MarkIndex.begin());
        tune.NormaliseCurrentSetup();
        m_ctx.SendMarks(tune.AllMarks());
    }
    m_ctx.refresh.RefreshSetupDisplay(model.CurrentSetupIndex);
    if (keepWindowTune) {
        // The amplifier plays the kept tune, its levels included.
        m_ctx.SendWholeCurrentSetup();
        m_ctx.sink.SetNoiseKiller(model.ANS);
    }
    // Steps made on another tune would not undo into this one.
    if (m_replaced) m_replaced();
}

void TuneTakeover::SendPendingEdits(const DownloadedSetups& d) {
    // The amplifier holds what the window last knew it to: the window's tune stays as it is, and
    // the edits made while the link was down (and any the link lost) go out.
    ParameterModel amplifier = m_ctx.model;
    TakeOverSetups(amplifier, d.setups, d.image, d.noiseKiller, d.activeSetup, m_catalogue);
    TakeOverMarks(amplifier, d.marks);
    if (amplifier.CurrentSetupIndex != m_ctx.model.CurrentSetupIndex) {
        m_ctx.sink.LoadSetup(m_ctx.model.CurrentSetupIndex);
    }
    if (amplifier.ANS != m_ctx.model.ANS) m_ctx.sink.SetNoiseKiller(m_ctx.model.ANS);
    m_ctx.SendMarks(m_ctx.tune.MarkChanges(amplifier));
    // The setup playing goes whole, with every level: the amplifier keeps levels apart from its
    // memory, so the download cannot say which of them it lost.
    m_ctx.SendWholeCurrentSetup();
}

bool TuneTakeover::StoreBeforeClosing(bool inPreset, const std::function<bool()>& saveToFile) {
    if (!m_ctx.Unsaved()) return true;
    if (!m_ctx.sink.Online()) return inPreset || SaveToFileBeforeClosing(saveToFile);
    switch (m_ctx.dialogs.AskSaveOnClose(SetupEditor::kSaveQuestion)) {
        case Answer::Cancel: return false;
        case Answer::No: return true;
        case Answer::Yes: break;
    }
    if (m_ctx.sink.FinalStore(m_ctx.model)) {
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
