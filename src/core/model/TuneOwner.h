#pragma once

// The one owner of the tune the window edits: the model, what the amplifier last stored or read,
// the store on its way, and the undo history. Whatever else shows or sends the tune (the display,
// the curves, the worker's copy of the channel marks) follows this and never keeps its own.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/ParameterModel.h"
#include "core/model/TuneHistory.h"

namespace vantrel {

// The tune as the amplifier holds it: the four setups, the noise killer and the marks of the
// channels its assignment block carries.
struct SavedTune {
    std::array<SetupRecord, kSetupCount> setups{};
    std::uint8_t ans = 255;
    std::array<std::int32_t, kChannelCount> marks{};
};

// A store posted to the worker, until its answer comes: what it stores and what it was for.
struct PendingStore {
    std::uint32_t request = 0;
    SavedTune tune;
    bool switching = false;  // posted by a setup switch, which must end on the new setup
    int activate = 0;
};

// A channel mark for the amplifier's assignment block.
struct MarkPost {
    int channel = 0;
    std::uint8_t mark = 0;
    bool operator==(const MarkPost&) const = default;
};

class TuneOwner {
public:
    TuneOwner();

    ParameterModel& Model() { return m_model; }
    const ParameterModel& Model() const { return m_model; }
    const SavedTune& Saved() const { return m_saved; }

    // The model differs from what the amplifier holds: a setup value the amplifier plays, the
    // noise killer or a stored channel mark.
    bool Unsaved() const;
    // A stored channel mark differs from the amplifier's.
    bool MarksUnsaved() const;
    // What the model holds now is what the amplifier holds.
    void MarkSaved();

    // The store posted as `request`; meanwhile the worker may still read the image.
    void StorePosted(std::uint32_t request, bool switching, int activate);
    const std::optional<PendingStore>& Pending() const { return m_pending; }
    // The answer to a store: nothing when it is not the one posted. A store that succeeded makes
    // what it stored the saved tune; an edit made meanwhile stays unsaved.
    std::optional<PendingStore> StoreFinished(std::uint32_t request, bool stored);

    // The edits are dropped: setups, noise killer and marks go back to the saved tune. Says
    // what the amplifier must be told besides the setups.
    struct Reverted {
        bool noiseKiller = false;
        std::vector<MarkPost> marks;
    };
    Reverted RevertToSaved();

    // The marks of the image channels that differ between `before` and the model.
    std::vector<MarkPost> MarkChanges(const ParameterModel& before) const;
    // Every image channel's mark, as the amplifier's block should hold it.
    std::vector<MarkPost> AllMarks() const;

    // Keeps the model fit to be shown and edited after it was replaced or a setup was chosen:
    // the current setup index within 0..3, and a bridged amplifier's pair 1 linked in the current
    // setup, for both the strip and the EQ. True when a flag changed.
    bool NormaliseCurrentSetup();
    // The EQ selection follows pair p after an edit of its strip: GroupEQFlag of the current
    // setup becomes its GroupFlag limited to the pair.
    void SyncEqSelection(int pair);

    TuneHistory& History() { return m_history; }
    const TuneHistory& History() const { return m_history; }

    // The user asked for the download under way and has answered for the tune shown.
    bool reloadRequested = false;

private:
    ParameterModel m_model;
    SavedTune m_saved;
    std::optional<PendingStore> m_pending;
    TuneHistory m_history;
};

}  // namespace vantrel
