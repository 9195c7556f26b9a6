#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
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
    // Puts a yes/no question to the user; nothing when no one can answer (stdin is not a
    // terminal). Without one, no question is asked.
    std::function<std::optional<bool>(const std::string& question)> ask;
};

// measure CHANNEL... --out DIR [--sweeps M] [--length SAMPLES] [--level DBFS]
// [--eq active|bypass] [--play SINK] [--record SOURCE] [--position NAME] [--allow-tweeter]: each
// channel in turn is played alone (the others muted by the same parameter writes the window
// sends), swept, and every word written is put back as it was, whatever happens. A channel marked
// as a tweeter without a high-pass that protects it is swept only when the user says yes or
// --allow-tweeter is given; else it is left out with an error line. Exit 0, 1 (amplifier, audio or
// file failed; a channel left out; cancelled) or 2 (usage).
int RunMeasureCommand(const std::vector<std::string>& args, const MeasureCommandContext& context,
                      std::ostream& out, std::ostream& err);

}  // namespace vantrel
