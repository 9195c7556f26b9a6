/*
 * Keeps the window's tune in one place. Edit, TakeOver, Undo, Redo and RevertToSaved each copy the
 * model as it was, replace it, normalise its current setup, update the TuneHistory, and then hand
 * both states to the follower with a TuneSend. The saved, preset and pending-store tunes are
 * SavedTune copies taken by TuneOf and compared with the model through SameStoredTune. A posted
 * store's copy becomes the saved tune only when StoreFinished gets the same request id back with
 * success.
 */
#include "core/model/TuneOwner.h"

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SavedTune TuneOf(const ParameterModel& model) {
    return SavedTune{model.Setups, model.ANS, model.MarkIndex};
}

// Only the first EffectiveChannelCount marks are compared, so a mark of a channel that is neither
// shown nor stored never makes the tune unsaved.
bool SameMarks(const SavedTune& saved, const ParameterModel& model) {
    const auto count = static_cast<std::ptrdiff_t>(EffectiveChannelCount(model));
    return std::equal(saved.marks.begin(), saved.marks.begin() + count, model.MarkIndex.begin());
}

}  // namespace

TuneSend TuneSend::WholeSetupOf(const ParameterModel& tune) {
    TuneSend send{Kind::WholeSetup, {}};
    // Every image channel, 0 up to ImageChannelCount - 1, has its level sent with the setup.
    for (int c = 0; c < ImageChannelCount(tune); ++c) send.levels.push_back(c);
    return send;
}

bool SameStoredTune(const SavedTune& saved, const ParameterModel& model) {
    return SameMarks(saved, model) && saved.ans == model.ANS &&
           SameAmplifierTune(saved.setups, model.Setups, EffectiveChannelCount(model));
}

// The history starts from the default model, so the first edit is already a step that Undo can
// take back.
TuneOwner::TuneOwner() : clock(SteadyMs) { m_history.Reset(m_model); }

void TuneOwner::Changed(const ParameterModel& before, const TuneSend& send) {
    if (m_follower) m_follower->TuneChanged(before, m_model, send);
}

void TuneOwner::Edit(const ParameterModel& next, EditStep step, TuneSend send) {
    const ParameterModel before = m_model;
    m_model = next;
    // Normalising before Record means the history holds the tune as shown, for example a bridged
    // pair's flags already set to 3.
    NormaliseCurrentSetup(m_model);
    // Sealing before Record stops this edit from growing the open step, and sealing after it stops
    // the next edit from growing this one.
    if (step.alone) m_history.Seal();
    m_history.Record(m_model, step.source, clock());
    if (step.alone) m_history.Seal();
    Changed(before, send);
}

void TuneOwner::TakeOver(const ParameterModel& amplifier) {
    const ParameterModel before = m_model;
    m_model = amplifier;
    NormaliseCurrentSetup(m_model);
    MarkSaved();
    m_preset.reset();
    // A download replaces the history, so Undo never returns to the window's tune from before the
    // download.
    m_history.Reset(m_model);
    Changed(before, {TuneSend::Kind::Nothing, {}});
}

bool TuneOwner::Undo() {
    const ParameterModel before = m_model;
    if (!m_history.Undo(m_model, clock())) return false;
    NormaliseCurrentSetup(m_model);
    // A step that changed the setup shown (an opened preset) went back to the setup before it:
    // the amplifier gets that setup whole, as the window holds it.
    const bool otherSetup = before.CurrentSetupIndex != m_model.CurrentSetupIndex;
    Changed(before, otherSetup ? TuneSend::WholeSetupOf(m_model) : TuneSend{});
    return true;
}

bool TuneOwner::Redo() {
    const ParameterModel before = m_model;
    if (!m_history.Redo(m_model, clock())) return false;
    NormaliseCurrentSetup(m_model);
    const bool otherSetup = before.CurrentSetupIndex != m_model.CurrentSetupIndex;
    Changed(before, otherSetup ? TuneSend::WholeSetupOf(m_model) : TuneSend{});
    return true;
}

void TuneOwner::RestartHistory() { m_history.Reset(m_model); }

bool TuneOwner::Unsaved() const { return !SameStoredTune(m_saved, m_model); }

bool TuneOwner::MarksUnsaved() const { return !SameMarks(m_saved, m_model); }

void TuneOwner::MarkSaved() { m_saved = TuneOf(m_model); }

void TuneOwner::MarkInPreset(bool inPreset) {
    m_preset.reset();
    if (inPreset) m_preset = TuneOf(m_model);
}

bool TuneOwner::InPreset() const { return m_preset && SameStoredTune(*m_preset, m_model); }

void TuneOwner::StorePosted(std::uint32_t request, bool switching, int activate) {
    m_pending = PendingStore{request, TuneOf(m_model), switching, activate};
}

std::optional<PendingStore> TuneOwner::StoreFinished(std::uint32_t request, bool stored) {
    // A stale request id gives nothing and leaves the pending store in place. A failed store
    // clears it but keeps the old saved tune.
    if (!m_pending || m_pending->request != request) return std::nullopt;
    PendingStore pending = std::move(*m_pending);
    m_pending.reset();
    if (stored) m_saved = pending.tune;
    return pending;
}

void TuneOwner::RevertToSaved(EditStep step) {
    ParameterModel next = m_model;
    // Only setups, noise killer and marks go back; the current setup index and other session
    // fields stay. Because this goes through Edit, the revert is itself undoable.
    next.Setups = m_saved.setups;
    next.ANS = m_saved.ans;
    next.MarkIndex = m_saved.marks;
    Edit(next, step, {TuneSend::Kind::Stored, {}});
}

bool NormaliseCurrentSetup(ParameterModel& model) {
    // For example, an index of 7 becomes 3 and -1 becomes 0.
    model.CurrentSetupIndex = std::clamp(model.CurrentSetupIndex, 0, kSetupCount - 1);
    if (!IsBridged(model)) return false;
    SetupRecord& setup = model.CurrentSetup();
    const bool changed = setup.GroupFlag != 3 || setup.GroupEQFlag != 3;
    setup.GroupFlag = 3;
    setup.GroupEQFlag = 3;
    return changed;
}

void FollowPairSelection(ParameterModel& model, int pair) {
    if (pair < 0 || pair >= kChannelCount / 2) return;
    SetupRecord& setup =
        model.Setups[At(std::clamp(model.CurrentSetupIndex, 0, kSetupCount - 1))];
    // Example: for pair 1 with GroupFlag 0b1101, the mask is 0b1100, so GroupEQFlag becomes 0b1100
    // and pair 0's bits are cleared.
    setup.GroupEQFlag = static_cast<std::uint8_t>(setup.GroupFlag & (3 << (2 * pair)));
}

}  // namespace vantrel
