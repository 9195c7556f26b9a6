#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/platform/Clock.h"

namespace vantrel {

struct MeasureCommandContext {
    std::string host;
    std::uint32_t port = 0;
    Clock* clock = nullptr;
    std::string pulseServer;  // empty: PULSE_SERVER, else the user's session
    // Set to stop (the channel in measurement is put back first). Without one, SIGINT does it.
    const std::atomic<bool>* cancel = nullptr;
};

// measure CHANNEL... --out DIR [--sweeps M] [--length SAMPLES] [--level DBFS]
// [--eq active|bypass] [--play SINK] [--record SOURCE] [--position NAME]: each channel in turn is
// played alone (the others muted by the same parameter writes the window sends), swept, and every
// word written is put back as it was, whatever happens. Exit 0, 1 (amplifier, audio or file
// failed; cancelled) or 2 (usage).
int RunMeasureCommand(const std::vector<std::string>& args, const MeasureCommandContext& context,
                      std::ostream& out, std::ostream& err);

}  // namespace vantrel
