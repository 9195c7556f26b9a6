#include "core/model/TuneOwner.h"

#include <algorithm>

namespace vantrel {

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

SavedTune TuneOf(const ParameterModel& model) {
    return SavedTune{model.Setups, model.ANS, model.MarkIndex};
}

bool SameMarks(const std::array<std::int32_t, kChannelCount>& a,
               const std::array<std::int32_t, kChannelCount>& b) {
    return std::equal(a.begin(), a.begin() + kImageChannelCount, b.begin());
}

}  // namespace

TuneOwner::TuneOwner() { m_history.Reset(m_model); }

bool TuneOwner::Unsaved() const {
    return MarksUnsaved() || m_model.ANS != m_saved.ans ||
           !SameAmplifierTune(m_model.Setups, m_saved.setups, EffectiveChannelCount(m_model));
}

bool TuneOwner::MarksUnsaved() const { return !SameMarks(m_model.MarkIndex, m_saved.marks); }

void TuneOwner::MarkSaved() { m_saved = TuneOf(m_model); }

void TuneOwner::StorePosted(std::uint32_t request, bool switching, int activate) {
    m_pending = PendingStore{request, TuneOf(m_model), switching, activate};
}

std::optional<PendingStore> TuneOwner::StoreFinished(std::uint32_t request, bool stored) {
    if (!m_pending || m_pending->request != request) return std::nullopt;
    PendingStore pending = std::move(*m_pending);
    m_pending.reset();
    if (stored) m_saved = pending.tune;
    return pending;
}

TuneOwner::Reverted TuneOwner::RevertToSaved() {
    Reverted reverted;
    const ParameterModel before = m_model;
    m_model.Setups = m_saved.setups;
    reverted.noiseKiller = m_model.ANS != m_saved.ans;
    m_model.ANS = m_saved.ans;
    std::copy(m_saved.marks.begin(), m_saved.marks.begin() + kImageChannelCount,
              m_model.MarkIndex.begin());
    reverted.marks = MarkChanges(before);
    return reverted;
}

std::vector<MarkPost> TuneOwner::MarkChanges(const ParameterModel& before) const {
    std::vector<MarkPost> marks;
    for (int c = 0; c < kImageChannelCount; ++c) {
        const std::int32_t mark = m_model.MarkIndex[At(c)];
        if (mark != before.MarkIndex[At(c)]) marks.push_back({c, static_cast<std::uint8_t>(mark)});
    }
    return marks;
}

std::vector<MarkPost> TuneOwner::AllMarks() const {
    std::vector<MarkPost> marks;
    for (int c = 0; c < kImageChannelCount; ++c) {
        marks.push_back({c, static_cast<std::uint8_t>(m_model.MarkIndex[At(c)])});
    }
    return marks;
}

bool TuneOwner::NormaliseCurrentSetup() {
    m_model.CurrentSetupIndex = std::clamp(m_model.CurrentSetupIndex, 0, kSetupCount - 1);
    if (!IsBridged(m_model)) return false;
    SetupRecord& setup = m_model.CurrentSetup();
    const bool changed = setup.GroupFlag != 3 || setup.GroupEQFlag != 3;
    setup.GroupFlag = 3;
    setup.GroupEQFlag = 3;
    return changed;
}

void TuneOwner::SyncEqSelection(int pair) {
    if (pair < 0 || pair >= kChannelCount / 2) return;
    SetupRecord& setup = m_model.Setups[At(std::clamp(m_model.CurrentSetupIndex, 0,
                                                      kSetupCount - 1))];
    setup.GroupEQFlag = static_cast<std::uint8_t>(setup.GroupFlag & (3 << (2 * pair)));
}

}  // namespace vantrel
