#pragma once

// The one owner of the tune the window edits: the model, what the amplifier last stored or read,
// what the preset in use holds, the store on its way, and the undo history. The tune changes only
// here: an edit hands the owner the tune it wants, and the owner applies it, records the undo
// step, and tells its follower (the worker, which sends the difference, and the display, which
// shows it). Whatever else shows or sends the tune follows this and never keeps its own.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/ParameterModel.h"
#include "core/model/TuneHistory.h"

namespace vantrel {

namespace test {
struct TuneOwnerAccess;
}

// The tune as the amplifier or a preset holds it: the four setups, the noise killer and the
// channel marks.
struct SavedTune {
    std::array<SetupRecord, kSetupCount> setups{};
    std::uint8_t ans = 255;
    std::array<std::int32_t, kChannelCount> marks{};
};

// The tune the amplifier plays and keeps is the same in `saved` and `model`: every setup value
// it plays, the noise killer and the mark of each of the model's channels (its effective count;
// the others are neither shown nor stored).
bool SameStoredTune(const SavedTune& saved, const ParameterModel& model);

// A store posted to the worker, until its answer comes: what it stores and what it was for.
struct PendingStore {
    std::uint32_t request = 0;
    SavedTune tune;
    bool switching = false;  // posted by a setup switch, which must end on the new setup
    int activate = 0;
};

// How the amplifier gets a change of the tune.
struct TuneSend {
    enum class Kind : std::uint8_t {
        // The words of the values that changed, range by range as they lie in the image, the
        // levels that changed, and the noise killer when it changed.
        Difference,
        // A tune that replaced the window's (an opened preset, a reset, a pasted setup, a step
        // back to another setup): every setup's image is rebuilt from it, the current setup goes
        // whole with the levels, and the noise killer when it changed.
        WholeSetup,
        // The tune the amplifier stored: its image goes back to the stored one, every setup that
        // differed is sent whole, and the noise killer goes when it changed.
        Stored,
        // The amplifier already holds it (its own setups taken over).
        Nothing,
    };
    Kind kind = Kind::Difference;
    // Difference: channels whose level goes out even when it did not change, so that a level set
    // again reaches an amplifier that may play another. WholeSetup: the channels whose level goes
    // with the setup (levels travel apart from the image).
    std::vector<int> levels;

    // The whole current setup with the level of every channel of the image.
    static TuneSend WholeSetupOf(const ParameterModel& tune);
};

// Whoever follows the tune: the worker that sends it and the display that shows it.
class TuneFollower {
public:
    virtual ~TuneFollower() = default;
    // The tune went from `before` to `after`, which the owner now holds.
    virtual void TuneChanged(const ParameterModel& before, const ParameterModel& after,
                             const TuneSend& send) = 0;
};

// How an edit counts for undo: a change of one source (a control, a command) that follows the
// last one within the join time grows that step, unless it is to be a step of its own.
struct EditStep {
    std::uint64_t source = 0;
    bool alone = false;
};

class TuneOwner {
public:
    TuneOwner();

    const ParameterModel& Model() const { return m_model; }
    const SavedTune& Saved() const { return m_saved; }

    // Who hears of every change; null: nobody. It outlives its use here.
    void Follow(TuneFollower* follower) { m_follower = follower; }
    // Milliseconds of a steady clock, for the undo steps; tests replace it.
    std::function<std::int64_t()> clock;

    // The one way the tune changes: `next` becomes the tune, fit to be shown (see
    // NormaliseCurrentSetup). What changed is an undo step (see EditStep), unsaved until stored,
    // and the follower sends it as `send` says and shows it. An edit that changes nothing still
    // shows the tune.
    void Edit(const ParameterModel& next, EditStep step, TuneSend send = {});
    // The amplifier's tune took the window's place (a download): nothing is sent, it is the saved
    // tune, and the history starts again from it.
    void TakeOver(const ParameterModel& amplifier);

    // Takes back the last step, or does again the last step taken back; the follower sends what
    // differs (the whole setup when the setup shown changed). False when there was none.
    bool Undo();
    bool Redo();
    const TuneHistory& History() const { return m_history; }
    // The history starts again from the tune as it stands.
    void RestartHistory();

    // The model differs from what the amplifier holds (see SameStoredTune).
    bool Unsaved() const;
    // A stored channel mark differs from the amplifier's.
    bool MarksUnsaved() const;
    // What the model holds now is what the amplifier holds.
    void MarkSaved();
    // What the model holds now is what the preset in use holds; false: the tune is in no file
    // (the amplifier's was taken over, or the preset lacked some of it).
    void MarkInPreset(bool inPreset);
    // The tune is the one the preset in use holds.
    bool InPreset() const;

    // The store posted as `request`; meanwhile the worker may still read the image.
    void StorePosted(std::uint32_t request, bool switching, int activate);
    const std::optional<PendingStore>& Pending() const { return m_pending; }
    // The answer to a store: nothing when it is not the one posted. A store that succeeded makes
    // what it stored the saved tune; an edit made meanwhile stays unsaved.
    std::optional<PendingStore> StoreFinished(std::uint32_t request, bool stored);

    // The edits are dropped: setups, noise killer and marks go back to the saved tune, and the
    // amplifier gets its stored image back. Part of the step of `step`.
    void RevertToSaved(EditStep step);

    // The user asked for the download under way and has answered for the tune shown.
    bool reloadRequested = false;

private:
    friend struct test::TuneOwnerAccess;

    void Changed(const ParameterModel& before, const TuneSend& send);

    ParameterModel m_model;
    SavedTune m_saved;
    std::optional<SavedTune> m_preset;
    std::optional<PendingStore> m_pending;
    TuneHistory m_history;
    TuneFollower* m_follower = nullptr;
};

// Keeps a model fit to be shown and edited after it was replaced or a setup was chosen: the
// current setup index within 0..3, and a bridged amplifier's pair 1 linked in the current setup,
// for both the strip and the EQ. True when a flag changed.
bool NormaliseCurrentSetup(ParameterModel& model);
// The EQ selection follows pair p after an edit of its strip: GroupEQFlag of the current setup
// becomes its GroupFlag limited to the pair.
void FollowPairSelection(ParameterModel& model, int pair);

}  // namespace vantrel
