#pragma once

#include <functional>
#include <string>

#include "core/link/WorkerState.h"
#include "core/model/DeviceCatalogue.h"

namespace vantrel {

struct DownloadedSetups;
struct EditorContext;

// What the window does with the amplifier's own tune: takes a download over, asking first when it
// would replace unsaved work, and stores the tune before the window closes.
class TuneTakeover {
public:
    static constexpr const char* kKeepTuneQuestion =
        "Current setting not saved, discard it and load the setups from the amplifier?";
    static constexpr const char* kSaveToFileQuestion =
        "Current setting not saved and the amplifier is not answering, save it to a preset file "
        "before closing?";

    // `modelShown` hears the name of the amplifier model found in the catalogue; `replaced` that
    // the tune now is the amplifier's (the undo history starts again). Everything outlives this.
    TuneTakeover(EditorContext& ctx, const DeviceCatalogue& catalogue, VersionRecord& version,
                 std::function<void(const std::string& modelName)> modelShown,
                 std::function<void()> replaced);

    // The amplifier's setups replace the window's, on the grids of the controls. A tune the
    // window holds unsaved (edited offline, or opened from a file) is not dropped without asking:
    // kept, it goes to the amplifier instead and stays unsaved until stored. After a reconnect
    // to an amplifier that still holds what the window knew, nothing is replaced or asked: the
    // window's edits since are sent. When it holds something else, the question is asked.
    void TakeOver(const DownloadedSetups& download);

    // True while a measurement has the amplifier play one channel alone (it then holds the
    // window's tune with the other outputs muted, until the measurement puts their words back): a
    // reconnect meanwhile keeps the window's tune and sends it, without asking, as when the
    // amplifier holds what the window knew.
    std::function<bool()> amplifierBorrowed;

    // Asks about unsaved changes and stores them on Yes; false when the window must stay (Cancel,
    // or a store that failed). With the amplifier out of reach the tune cannot be stored, so
    // unless the preset in use holds it (`inPreset`), the question offers `saveToFile` instead:
    // Yes saves it to a preset file (a save cancelled or failed keeps the window), No closes.
    bool StoreBeforeClosing(bool inPreset, const std::function<bool()>& saveToFile);

private:
    void SendPendingEdits(const DownloadedSetups& download);
    bool SaveToFileBeforeClosing(const std::function<bool()>& saveToFile);

    EditorContext& m_ctx;
    const DeviceCatalogue& m_catalogue;
    VersionRecord& m_version;
    std::function<void(const std::string&)> m_modelShown;
    std::function<void()> m_replaced;
};

}  // namespace vantrel
