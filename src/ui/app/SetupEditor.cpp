#include "ui/app/SetupEditor.h"

#include "ui/app/DisplayRefresh.h"
#include "ui/controls/CGdipButton.h"
#include "core/model/PresetFile.h"
#include "ui/window/SkinLayout.h"

namespace vantrel {
namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

const QString kWarning = QStringLiteral("Warning");

}  // namespace

void SetupEditor::Register(HandlerTable& table) {
    SkinControls& k = m_ctx.controls;
    const auto click = [&](CGdipButton* button, auto handler) {
        table.Add(WM_COMMAND, button->Id(), [handler](const ControlMessage&) { handler(); });
    };
    for (int s = 0; s < kSetupCount; ++s) click(k.SetupBtn[At(s)], [this, s] { OnSetup(s); });
    click(k.StoreBtn, [this] { OnStore(); });
    click(k.ResetBtn, [this] { OnReset(); });
    click(k.WiFiBtn, [this] { OnReload(); });
    click(k.OpenBtn, [this] { OnOpen(); });
    click(k.SaveBtn, [this] { OnSave(); });
    click(k.ExitBtn, [this] { OnNoiseKiller(); });
}

void SetupEditor::PostStore(int activate, bool switching) {
    const std::optional<std::uint32_t> request =
        m_ctx.sink.Store(m_ctx.model, static_cast<std::uint8_t>(activate));
    if (request) m_ctx.tune.StorePosted(*request, switching, activate);
}

void SetupEditor::OnStoreFinished(std::uint32_t request, bool stored) {
    const std::optional<PendingStore> pending = m_ctx.tune.StoreFinished(request, stored);
    if (!pending || stored) return;
    m_ctx.Prompt(kStoreFailed);
    // A store activates the chosen setup only once stored; a switch still goes there.
    if (pending->switching) m_ctx.sink.LoadSetup(pending->activate);
}

void SetupEditor::UnmuteSetup(int s) {
    SetupRecord& setup = m_ctx.model.Setups[At(s)];
    setup.MasterMute = 0;
    const int n = m_ctx.ChannelCount();
    for (int c = 0; c < n; ++c) setup.Channels[At(c)].Mute = 0;
    m_ctx.sink.Send([&](DeviceImage& image) {
        ImagePosts posts;
        for (int c = 0; c < n; ++c) posts.Append(UpdateChannelMute(image, m_ctx.model, s, c));
        return posts;
    });
}

void SetupEditor::OnSetup(int s) {
    SkinControls& k = m_ctx.controls;
    for (int i = 0; i < kSetupCount; ++i) k.SetupBtn[At(i)]->SetCheck(i == s);
    if (s == m_ctx.SetupIndex()) return;

    // The question concerns the setup being left, so it is judged before the new one changes.
    const bool unsaved = m_ctx.sink.Online() && m_ctx.Unsaved();
    const Answer answer = unsaved ? m_ctx.dialogs.AskYesNoCancel(kSaveQuestion, kWarning)
                                  : Answer::No;
    if (answer == Answer::Cancel) {
        // Nothing changes: the setup shown stays, and its button with it.
        for (int i = 0; i < kSetupCount; ++i) k.SetupBtn[At(i)]->SetCheck(i == m_ctx.SetupIndex());
        return;
    }
    const bool store = answer == Answer::Yes;
    if (unsaved && !store) {
        // The changes are dropped: the window and the amplifier go back to the stored tune,
        // channel marks included.
        m_ctx.sink.RevertImage();
        const TuneOwner::Reverted reverted = m_ctx.tune.RevertToSaved();
        if (reverted.noiseKiller) m_ctx.sink.SetNoiseKiller(m_ctx.model.ANS);
        m_ctx.SendMarks(reverted.marks);
    }
    m_ctx.model.CurrentSetupIndex = s;
    m_ctx.tune.NormaliseCurrentSetup();
    UnmuteSetup(s);
    // A store activates the new setup once stored; otherwise the amplifier is told (online).
    if (store) {
        PostStore(s, true);
    } else {
        m_ctx.sink.LoadSetup(s);
    }
    m_ctx.ShowTune();
}

void SetupEditor::OnStore() {
    m_ctx.controls.StoreBtn->SetCheck(0);
    if (!m_ctx.sink.Online()) return;
    PostStore(m_ctx.SetupIndex(), false);
}

void SetupEditor::OnReset() {
    m_ctx.controls.ResetBtn->SetCheck(0);
    if (m_ctx.Unsaved() && m_ctx.dialogs.AskYesNoCancel(kResetQuestion, kWarning) != Answer::Yes) {
        return;
    }
    const int current = m_ctx.SetupIndex();
    for (int s = 0; s < kSetupCount; ++s) {
        if (s != current) ResetSetup(m_ctx.model, s);
    }
    ResetSetup(m_ctx.model, current);
    m_ctx.ShowTune();
    m_ctx.SendWholeCurrentSetup();
}

void SetupEditor::OnReload() {
    m_ctx.controls.WiFiBtn->SetCheck(0);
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
    m_ctx.controls.OpenBtn->SetCheck(0);
    const auto path = m_ctx.dialogs.ChoosePresetToOpen();
    if (!path) return;
    // A connected amplifier keeps its own channel count and mode whatever the file says.
    const bool online = m_ctx.sink.Online();
    const std::uint8_t channels = m_ctx.model.ChannelNum;
    const std::uint8_t mode = m_ctx.model.Mode;
    const ParameterModel before = m_ctx.model;
    const PresetRead read = LoadPresetFile(m_ctx.model, *path);
    if (!read) {
        // Nothing of the tune changed; the line above the system's text says why.
        m_ctx.Prompt(QString::fromStdString(path->filename().string() + ": " + read.reason));
        m_ctx.Prompt(kOpenFailed);
        return;
    }
    if (online) {
        m_ctx.model.ChannelNum = channels;
        m_ctx.model.Mode = mode;
    }
    // A setup is entered unmuted, as when it is chosen.
    m_ctx.tune.NormaliseCurrentSetup();
    m_ctx.Setup().MasterMute = 0;
    m_ctx.ShowTune();
    // The amplifier plays what the window shows, with the file's channel marks; the file's tune
    // is unsaved until stored.
    m_ctx.SendWholeCurrentSetup();
    if (m_ctx.SetupIndex() != before.CurrentSetupIndex) m_ctx.sink.LoadSetup(m_ctx.SetupIndex());
    m_ctx.sink.SetNoiseKiller(m_ctx.model.ANS);
    m_ctx.SendMarks(m_ctx.tune.MarkChanges(before));
    if (m_presetChanged) m_presetChanged(*path, false);
}

void SetupEditor::OnSave() {
    m_ctx.controls.SaveBtn->SetCheck(0);
    SaveToChosenFile();
}

bool SetupEditor::SaveToChosenFile() {
    const auto path = m_ctx.dialogs.ChoosePresetToSave();
    return path && SaveTo(*path);
}

bool SetupEditor::SaveTo(const std::filesystem::path& path) {
    const bool saved = SavePresetFile(m_ctx.model, path, [this](const std::string& progress) {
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
    m_ctx.model.ANS = m_ctx.controls.ExitBtn->GetCheck() != 0 ? 0 : 255;
    m_ctx.sink.SetNoiseKiller(m_ctx.model.ANS);
}

}  // namespace vantrel
