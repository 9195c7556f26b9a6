#include "ui/app/SetupEditor.h"

#include "ui/controls/CGdipButton.h"
#include "core/model/PresetFile.h"

namespace vantrel {
namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

const QString kWarning = QStringLiteral("Warning");

}  // namespace

SetupControls SetupControls::Of(const SkinControls& k) {
    return {k.SetupBtn, k.StoreBtn, k.ResetBtn, k.WiFiBtn, k.OpenBtn, k.SaveBtn, k.ExitBtn};
}

void SetupEditor::Register(HandlerTable& table) {
    const SetupControls& k = m_controls;
    const auto click = [&](CGdipButton* button, auto handler) {
        table.Add(WM_COMMAND, button->Id(), [handler](const ControlMessage&) { handler(); });
    };
    for (int s = 0; s < kSetupCount; ++s) click(k.setups[At(s)], [this, s] { OnSetup(s); });
    click(k.store, [this] { OnStore(); });
    click(k.reset, [this] { OnReset(); });
    click(k.reload, [this] { OnReload(); });
    click(k.open, [this] { OnOpen(); });
    click(k.save, [this] { OnSave(); });
    click(k.noiseKiller, [this] { OnNoiseKiller(); });
}

void SetupEditor::PostStore(int activate, bool switching) {
    const std::optional<std::uint32_t> request =
        m_ctx.sink.Store(m_ctx.Model(), static_cast<std::uint8_t>(activate));
    if (request) m_ctx.tune.StorePosted(*request, switching, activate);
}

void SetupEditor::OnStoreFinished(std::uint32_t request, bool stored) {
    const std::optional<PendingStore> pending = m_ctx.tune.StoreFinished(request, stored);
    if (!pending || stored) return;
    m_ctx.Prompt(kStoreFailed);
    // A store activates the chosen setup only once stored; a switch still goes there.
    if (pending->switching) m_ctx.sink.LoadSetup(pending->activate);
}

void SetupEditor::OnSetup(int s) {
    if (s == m_ctx.SetupIndex()) {
        m_ctx.ShowTune();
        return;
    }
    // The question concerns the setup being left, so it is judged before the new one changes.
    const bool unsaved = m_ctx.sink.Online() && m_ctx.Unsaved();
    const Answer answer = unsaved ? m_ctx.dialogs.AskYesNoCancel(kSaveQuestion, kWarning)
                                  : Answer::No;
    if (answer == Answer::Cancel) {
        // Nothing changes: the setup shown stays, and its button with it.
        m_ctx.ShowTune();
        return;
    }
    const bool store = answer == Answer::Yes;
    if (unsaved && !store) {
        // The changes are dropped: the window and the amplifier go back to the stored tune,
        // channel marks included.
        m_ctx.tune.RevertToSaved({m_ctx.source, false});
    }
    ParameterModel next = m_ctx.Model();
    next.CurrentSetupIndex = s;
    NormaliseCurrentSetup(next);
    // A setup is entered unmuted; the amplifier learns it through the channels' gain words.
    SetupRecord& setup = next.CurrentSetup();
    setup.MasterMute = 0;
    for (int c = 0; c < EffectiveChannelCount(next); ++c) setup.Channels[At(c)].Mute = 0;
    m_ctx.Edit(next);
    // A store activates the new setup once stored; otherwise the amplifier is told (online).
    if (store) {
        PostStore(s, true);
    } else {
        m_ctx.sink.LoadSetup(s);
    }
}

void SetupEditor::OnStore() {
    m_controls.store->SetCheck(0);
    if (!m_ctx.sink.Online()) return;
    PostStore(m_ctx.SetupIndex(), false);
}

void SetupEditor::OnReset() {
    m_controls.reset->SetCheck(0);
    if (m_ctx.Unsaved() && m_ctx.dialogs.AskYesNoCancel(kResetQuestion, kWarning) != Answer::Yes) {
        return;
    }
    ParameterModel next = m_ctx.Model();
    for (int s = 0; s < kSetupCount; ++s) ResetSetup(next, s);
    m_ctx.Edit(next, TuneSend::WholeSetupOf(next));
}

void SetupEditor::OnReload() {
    m_controls.reload->SetCheck(0);
    if (!m_ctx.sink.Online()) {
        m_ctx.sink.RetryLink();
        return;
    }
    if (m_ctx.Unsaved() &&
        m_ctx.dialogs.AskYesNoCancel(kReloadQuestion, kWarning) != Answer::Yes) {
        return;
    }
    // The shown tune stays until the amplifier's arrives: a failed reload leaves it as it was.
    m_ctx.tune.reloadRequested = true;
    m_ctx.sink.Reload();
}

void SetupEditor::OnOpen() {
    m_controls.open->SetCheck(0);
    const auto path = m_ctx.dialogs.ChoosePresetToOpen();
    if (!path) return;
    ParameterModel next = m_ctx.Model();
    const PresetRead read = LoadPresetFile(next, *path);
    if (!read) {
        // Nothing of the tune changed; the line above the system's text says why.
        m_ctx.Prompt(QString::fromStdString(path->filename().string() + ": " + read.reason));
        m_ctx.Prompt(kOpenFailed);
        return;
    }
    // A connected amplifier keeps its own channel count and mode whatever the file says.
    if (m_ctx.sink.Online()) {
        next.ChannelNum = m_ctx.Model().ChannelNum;
        next.Mode = m_ctx.Model().Mode;
    }
    // A setup is entered unmuted, as when it is chosen.
    NormaliseCurrentSetup(next);
    next.CurrentSetup().MasterMute = 0;
    // The amplifier plays what the window shows; the file's tune is unsaved until stored.
    const int shownBefore = m_ctx.SetupIndex();
    m_ctx.Edit(next, TuneSend::WholeSetupOf(next));
    if (m_ctx.SetupIndex() != shownBefore) m_ctx.sink.LoadSetup(m_ctx.SetupIndex());
    if (m_presetChanged) m_presetChanged(*path, false);
}

void SetupEditor::OnSave() {
    m_controls.save->SetCheck(0);
    SaveToChosenFile();
}

bool SetupEditor::SaveToChosenFile() {
    const auto path = m_ctx.dialogs.ChoosePresetToSave();
    return path && SaveTo(*path);
}

bool SetupEditor::SaveTo(const std::filesystem::path& path) {
    const bool saved = SavePresetFile(m_ctx.Model(), path, [this](const std::string& progress) {
        m_ctx.Prompt(ToQString(progress));
    });
    if (!saved) {
        m_ctx.Prompt(kSaveFailed);
        return false;
    }
    if (m_presetChanged) m_presetChanged(path, true);
    return true;
}

void SetupEditor::OnNoiseKiller() {
    ParameterModel next = m_ctx.Model();
    // The button toggles the noise killer: 0 is on, 255 off.
    next.ANS = next.ANS == 0 ? 255 : 0;
    m_ctx.Edit(next);
}

}  // namespace vantrel
