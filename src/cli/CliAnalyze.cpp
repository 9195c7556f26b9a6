/*
 * Runs the analyze command: ParseOptions checks the arguments, then RunAnalyzeCommand opens the
 * amplifier, asks before noise reaches any unprotected tweeter, plays one channel alone or the
 * whole system, and runs a LiveRun until the time is up, it stops by itself or Ctrl+C is pressed.
 * The amplifier is put back before any outcome after isolation is reported. Only then is the
 * averaged curve checked for a silent microphone, a missing loopback and clipping, written as REW
 * text, and summed up in one line on `out`.
 */
#include "cli/CliAnalyze.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "cli/Cli.h"
#include "cli/CliAmplifier.h"
#include "core/link/CDSPSocket.h"
#include "core/live/LiveRun.h"
#include "core/live/LiveText.h"
#include "core/measure/PulseAudioIo.h"
#include "core/measure/RewText.h"
#include "core/model/TuneExchange.h"
#include "core/model/TweeterGuard.h"
#include "core/platform/IniFile.h"

namespace vantrel {

namespace {

// Bounds for --seconds, checked inclusive.
constexpr double kMinSeconds = 1.0;
constexpr double kMaxSeconds = 3600.0;
// How often the wait loop looks at the deadline, the run and the cancel flag.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// Quieter than the last bit of a 16-bit card: nothing is connected.
constexpr double kSilentDbfs = -90.0;
// The loopback carries the noise itself; this far below it, it is not wired.
constexpr double kLoopbackMissingDb = 40.0;

// The parsed command line; a repeated option keeps its last value.
struct Options {
    std::optional<int> channel;  // 0-based; nothing: the whole system
    double seconds = 0.0;
    std::filesystem::path out;
    LiveAveraging averaging = LiveAveraging::Fast;
    // 0 is accepted along with 3, 6 and 12.
    int smoothing = 6;
    std::string sink;
    std::string source;
};

// The problem with the arguments, or nothing.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& o) {
    bool haveWhat = false;
    bool haveSeconds = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Anything not starting with "--" is the channel word, so "-1" is parsed as a channel and
        // rejected as one.
        if (a.rfind("--", 0) != 0) {
            if (haveWhat) return "takes one CHANNEL (1..6) or all, not also '" + a + "'";
            haveWhat = true;
            if (a == "all") continue;
            const auto channel = ParseCliOrdinal(a, kChannelCount);
            if (!channel) return "CHANNEL must be 1..6 or all, not '" + a + "'";
            o.channel = static_cast<int>(*channel);
            continue;
        }
        // Every option takes a value; there are no bare flags.
        static const std::set<std::string> kValued = {"--seconds",   "--out",  "--averaging",
                                                      "--smoothing", "--play", "--record"};
        if (kValued.count(a) == 0) return "unknown option " + a;
        // The value is the next argument whatever it is, so "--out --seconds" takes "--seconds" as
        // the file name.
        if (i + 1 == args.size()) return a + " needs a value";
        const std::string& v = args[++i];
        if (a == "--seconds") {
            const std::optional<double> seconds = ParseWholeReal(v);
            // The negated range test also rejects a NaN.
            if (!seconds || !(*seconds >= kMinSeconds && *seconds <= kMaxSeconds)) {
                return "--seconds must be 1..3600";
            }
            o.seconds = *seconds;
            haveSeconds = true;
        } else if (a == "--out") {
            if (v.empty()) return "--out needs a file";
            o.out = v;
        } else if (a == "--averaging") {
            static const std::pair<const char*, LiveAveraging> kNames[] = {
                {"fast", LiveAveraging::Fast},
                {"medium", LiveAveraging::Medium},
                {"slow", LiveAveraging::Slow},
                {"forever", LiveAveraging::UntilReset}};
            const auto it = std::find_if(std::begin(kNames), std::end(kNames),
                                         [&](const auto& n) { return v == n.first; });
            if (it == std::end(kNames)) return "--averaging must be fast, medium, slow or forever";
            o.averaging = it->second;
        } else if (a == "--smoothing") {
            // Exact text match, so "06" or " 6" is refused before stoi sees it.
            if (v != "3" && v != "6" && v != "12" && v != "0") {
                return "--smoothing must be 3, 6, 12 or 0";
            }
            o.smoothing = std::stoi(v);
        } else {
            if (v.empty()) return a + " needs a PulseAudio name";
            (a == "--play" ? o.sink : o.source) = v;
        }
    }
    // The required parts are checked only after the loop, so they may come in any order.
    if (!haveWhat) return "takes CHANNEL (1..6) or all";
    if (!haveSeconds) return "needs --seconds S";
    if (o.out.empty()) return "needs --out FILE";
    return std::nullopt;
}

// Default stream formatting: 2.5 gives "2.5", 10.0 gives "10".
std::string SecondsText(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

}  // namespace

int RunAnalyzeCommand(const std::vector<std::string>& args, const MeasureCommandContext& context,
                      std::ostream& out, std::ostream& err) {
    Options o;
    if (const auto problem = ParseOptions(args, o)) {
        err << "vantrel-cli: analyze: " << *problem << " (see vantrel-cli --help)\n";
        return 2;
    }
    // Lives to the end of the function, so Ctrl+C stays caught through the play, the restore and
    // the reports.
    const CancelFlag cancelFlag(context.cancel);
    const std::atomic<bool>* cancel = cancelFlag.Get();

    CDSPSocket socket(context.clock != nullptr ? *context.clock : SystemClock());
    socket.SetAdaptor(context.host, context.port);
    AmplifierLoop amplifier(socket, err, "analyze",
                            context.host + ":" + std::to_string(context.port));
    int imageChannels = 0;
    if (!amplifier.Open(imageChannels)) return 1;
    // Channels are 0-based here: channel 6 (index 5) on an image of 4 outputs fails since 5 >= 4.
    if (o.channel && *o.channel >= imageChannels) {
        err << "analyze: channel " << *o.channel + 1 << " cannot be played alone: the amplifier "
            << "runs " << imageChannels << " outputs from its memory\n";
        return 1;
    }

    // The noise reaches down to 10 Hz, as a sweep does: a tweeter without a high-pass that
    // protects it gets it only after a yes, alone or with the others.
    for (int c = 0; c < imageChannels; ++c) {
        // With one channel chosen only it is checked; with all, every output of the image is.
        // Without an ask callback the answer is nothing, which refuses.
        if ((o.channel && c != *o.channel) || !amplifier.UnprotectedTweeter(c)) continue;
        const std::string what = "channel " + std::to_string(c + 1) + " is marked \"" +
                                 amplifier.MarkName(c) + "\" and its high-pass is off or below " +
                                 DecimalText(kTweeterSafeHighPassHz, 0) +
                                 " Hz: the noise from 10 Hz could destroy a tweeter";
        const std::optional<bool> yes =
            context.ask ? context.ask(what + ". Play it anyway? [y/N] ") : std::nullopt;
        if (yes.value_or(false)) continue;
        err << "analyze: " << what << "; nothing played\n";
        return 1;
    }

    PulseAudioOptions audio;
    audio.Server = context.pulseServer;
    audio.Sink = o.sink;
    audio.Source = o.source;
    PulseAudioIo io(audio);
    LiveRunSettings settings;
    settings.View.Averaging = o.averaging;
    settings.View.Smoothing = o.smoothing;
    // The whole system's start is no speaker's: the delay finder reads one channel alone.
    if (!o.channel) settings.ArrivalEvery = std::chrono::milliseconds(0);
    LiveRun live(io, settings);

    // The whole system is not isolated: nothing is written, Dirty() stays false and no restore
    // follows.
    const bool isolated = !o.channel || amplifier.Isolate(*o.channel, false);
    std::string failure;
    bool cancelled = false;
    bool started = false;
    if (isolated) {
        // The played channel and its EQ alone are copied into the two response functions handed to
        // the live run.
        if (const auto& played = amplifier.Playing(); o.channel && played) {
            live.SetPlayed(
                {[p = *played](double hz) { return ExactResponseAt(p, hz); },
                 [eq = EqualizerOf(*played)](double hz) { return ExactResponseAt(eq, hz); }});
        }
        started = live.Start(&failure);
        // The deadline counts from after Start, so start-up time does not shorten the run.
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(o.seconds);
        while (started && live.Running() && !cancel->load() &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(kPollInterval);
        }
        // A run that stopped by itself before the loop ended is reported as a failure with its own
        // reason.
        if (started && !live.Running()) failure = live.Failure();
        cancelled = cancel->load();
        live.Stop();
    }
    // Restore runs before any outcome is reported, also when Isolate failed part way.
    const bool restored = !amplifier.Dirty() || amplifier.Restore();
    // A failed isolation is reported as a link failure, after the restore attempt.
    if (!isolated) {
        amplifier.SayLinkFailed();
        return 1;
    }
    if (cancelled) {
        err << "analyze: cancelled; the amplifier is " << (restored ? "as it was" : "NOT as it was")
            << "\n";
        return 1;
    }
    if (!failure.empty()) {
        err << "analyze: playing and recording failed: " << failure << "\n";
        return 1;
    }
    // Restore has already said what went wrong.
    if (!restored) return 1;

    const std::shared_ptr<const LiveCurve> curve = live.Latest();
    if (!curve || curve->Averaged == 0) {
        err << "analyze: nothing was recorded to analyse in " << SecondsText(o.seconds) << " s\n";
        return 1;
    }
    if (curve->MicDbfs < kSilentDbfs) {
        err << "analyze: No signal at the microphone input (channel 1): check the microphone, its "
               "gain and that the amplifier plays.\n";
        return 1;
    }
    // Measured against the noise level played: with noise at -20 dBFS, a loopback below -60 dBFS
    // counts as unwired.
    if (curve->LoopDbfs < settings.Noise.LevelDbfs - kLoopbackMissingDb) {
        err << "analyze: No noise at the loopback input (channel 2): wire output 2 to input 2; "
               "the transfer function is measured against it.\n";
        return 1;
    }
    // Clipping only warns; the file is still written and the exit code stays 0.
    if (curve->Clipped) {
        err << "analyze: an input reached full scale: lower the amplifier's gain or the card's "
               "input gain\n";
    }
    const std::string which = o.channel ? std::to_string(*o.channel + 1) : std::string("all");
    const std::string title =
        "Vantrel live analysis, " + (o.channel ? "channel " + which : std::string("all channels"));
    if (!SaveRewText(o.out, FormatLiveRewText(*curve, settings, title))) {
        err << "analyze: cannot write " << o.out.string() << "\n";
        return 1;
    }
    // With no coherence value the line shows "-".
    const std::optional<double> coherence = MedianCoherence(*curve);
    out << "analyze channel " << which << " seconds " << SecondsText(o.seconds) << " updates "
        << curve->Updates << " coherence=" << (coherence ? DecimalText(*coherence, 3) : "-")
        << "\n";
    return 0;
}

}  // namespace vantrel
