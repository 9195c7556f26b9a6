#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/link/AmpStatus.h"
#include "core/link/WorkerMessages.h"
#include "core/model/DeviceCatalogue.h"
#include "core/model/DeviceImage.h"
#include "core/model/SetupTransfer.h"

namespace vantrel {

// The firmware version record: ChannelNum, Mode, MCU main/sub of line 2, DSP main/sub, the two
// family letters, MCU main/sub of line 3.
using VersionRecord = std::array<std::uint8_t, 10>;

// How a download that ended a connect sequence compares with what the amplifier was last known to
// hold: the window sends its pending edits on Same and asks on Differs.
enum class DownloadMatch : std::uint8_t {
    FirstContact,  // nothing was known before
    Same,
    Differs,
};

// The worker's device-side state. The worker thread owns most of it; what the window also reads
// or writes is either atomic or behind `mutex`, which is held only while copying.
struct WorkerState {
    // Worker thread only.
    std::array<std::uint8_t, 8> identity{};
    DeviceCatalogue catalogue;
    // Written by the worker under mutex; the window copies them after UM_SETUPS_LOADED.
    SetupArray setups{};
    std::uint8_t activeSetup = 0;

    // Shared with the window.
    mutable std::mutex mutex;
    DeviceImage current{};                        // guarded by mutex
    DeviceImage stored{};                         // guarded by mutex
    std::array<std::uint8_t, 6> channelAssign{};  // guarded by mutex
    StatusRecord status{};                        // guarded by mutex
    // What the amplifier is known to hold: the last download with every write it acknowledged
    // since, or the last store.
    DeviceImage held{};                                     // guarded by mutex
    bool heldKnown = false;                                 // guarded by mutex
    DownloadMatch lastMatch = DownloadMatch::FirstContact;  // guarded by mutex
    std::atomic<LinkState> link{LinkState::Offline};
    std::atomic<std::uint8_t> noiseKiller{255};
    std::atomic<bool> connected{false};
    // Counted up whenever the window finds the link down: a connect sequence sets `connected`
    // only on the link it started on.
    std::atomic<std::uint32_t> linkGeneration{0};
    std::atomic<bool> busy{false};
};

// What a store writes besides the setups, taken from the tune it stores: the channel marks of the
// tune's channels (its effective count; the bytes of the outputs beyond keep what the amplifier
// holds) and the noise killer.
inline void SetStoreExtras(WorkerState& state, const ParameterModel& tune) {
    {
        std::lock_guard lock(state.mutex);
        const int count = EffectiveChannelCount(tune);
        for (int c = 0; c < count && c < static_cast<int>(state.channelAssign.size()); ++c) {
            state.channelAssign[static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(tune.MarkIndex[static_cast<std::size_t>(c)]);
        }
    }
    state.noiseKiller = tune.ANS;
}

}  // namespace vantrel
