#include "cli/CliMeasure.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>

#include "cli/Cli.h"
#include "cli/CliAmplifier.h"
#include "core/link/CDSPSocket.h"
#include "core/measure/MeasurementRun.h"
#include "core/measure/PulseAudioIo.h"
#include "core/measure/RewText.h"
#include "core/model/TuneExchange.h"
#include "core/model/TweeterGuard.h"

namespace vantrel {

namespace {

struct Options {
    std::vector<int> channels;  // 0-based
    std::filesystem::path out;
    MeasureSettings settings;
    bool bypassEq = false;
    std::string sink;
    std::string source;
    std::string position = "pos1";
    bool allowTweeter = false;
};

std::optional<double> ParseReal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool SafeName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The problem with the arguments, or nothing.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& o) {
    o.settings.Sweep.Length = kDefaultSweepLength;
    bool haveOut = false;
    std::set<int> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--allow-tweeter") {
            o.allowTweeter = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            const auto channel = ParseCliOrdinal(a, kChannelCount);
            if (!channel) return "CHANNEL must be 1..6, not '" + a + "'";
            if (!seen.insert(static_cast<int>(*channel)).second) return "channel " + a + " twice";
            o.channels.push_back(static_cast<int>(*channel));
            continue;
        }
        static const std::set<std::string> kValued = {
            "--out", "--sweeps", "--length", "--level", "--eq", "--play", "--record", "--position"};
        if (kValued.count(a) == 0) return "unknown option " + a;
        if (i + 1 == args.size()) return a + " needs a value";
        const std::string& v = args[++i];
        if (a == "--out") {
            if (v.empty()) return "--out needs a folder";
            o.out = v;
            haveOut = true;
        } else if (a == "--sweeps") {
            const auto n = ParseCliNumber(v, kMaxSweepRepeats);
            if (!n || *n == 0) return "--sweeps must be 1.." + std::to_string(kMaxSweepRepeats);
            o.settings.Sweeps = static_cast<int>(*n);
        } else if (a == "--length") {
            const auto n = ParseCliNumber(v, kMaxSweepLength);
            if (!n || *n < kMinSweepLength || (*n & (*n - 1)) != 0) {
                return "--length must be a power of two, 32768..1048576 samples";
            }
            o.settings.Sweep.Length = *n;
        } else if (a == "--level") {
            const auto level = ParseReal(v);
            if (!level || *level < -60.0 || *level > 0.0) return "--level must be -60..0 dBFS";
            o.settings.Sweep.LevelDbfs = *level;
        } else if (a == "--eq") {
            if (v != "active" && v != "bypass") return "--eq must be active or bypass";
            o.bypassEq = v == "bypass";
        } else if (a == "--play" || a == "--record") {
            if (v.empty()) return a + " needs a PulseAudio name";
            (a == "--play" ? o.sink : o.source) = v;
        } else if (a == "--position") {
            if (!SafeName(v)) return "--position must be letters, digits, '-', '_' or '.'";
            o.position = v;
        }
    }
    if (o.channels.empty()) return "takes CHANNEL... (1..6) --out DIR";
    if (!haveOut) return "needs --out DIR";
    return std::nullopt;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

int RunMeasureCommand(const std::vector<std::string>& args, const MeasureCommandContext& context,
                      std::ostream& out, std::ostream& err) {
    Options o;
    if (const auto problem = ParseOptions(args, o)) {
        err << "vantrel-cli: measure: " << *problem << " (see vantrel-cli --help)\n";
        return 2;
    }
    if (const std::string problem = CheckMeasureSettings(o.settings); !problem.empty()) {
        err << "vantrel-cli: measure: " << problem << " (see vantrel-cli --help)\n";
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (!std::filesystem::is_directory(o.out, ec)) {
        err << "measure: cannot make the folder " << o.out.string() << "\n";
        return 1;
    }

    const CancelFlag cancelFlag(context.cancel);
    const std::atomic<bool>* cancel = cancelFlag.Get();

    CDSPSocket socket(context.clock != nullptr ? *context.clock : SystemClock());
    socket.SetAdaptor(context.host, context.port);
    AmplifierLoop amplifier(socket, err, "measure", context.host + ":" + std::to_string(context.port));
    int status = 0;
    int imageChannels = 0;
    if (!amplifier.Open(imageChannels)) return 1;
    for (const int c : o.channels) {
        if (c >= imageChannels) {
            err << "measure: channel " << c + 1 << " cannot be played alone: the amplifier runs "
                << imageChannels << " outputs from its memory\n";
            return 1;
        }
    }

    // Asked before anything plays, so that the run is not held up halfway by a question.
    std::vector<int> channels;
    for (const int c : o.channels) {
        if (!amplifier.UnprotectedTweeter(c) || o.allowTweeter) {
            channels.push_back(c);
            continue;
        }
        const std::string what = "channel " + std::to_string(c + 1) + " is marked \"" +
                                 amplifier.MarkName(c) + "\" and its high-pass is off or below " +
                                 DecimalText(kTweeterSafeHighPassHz, 0) + " Hz: the sweep from " +
                                 DecimalText(o.settings.Sweep.StartHz, 0) +
                                 " Hz could destroy a tweeter";
        const std::optional<bool> yes =
            context.ask ? context.ask(what + ". Sweep it anyway? [y/N] ") : std::nullopt;
        if (yes.value_or(false)) {
            channels.push_back(c);
            continue;
        }
        err << "measure: " << what << "; not measured"
            << (yes ? "" : " (give --allow-tweeter to sweep it)") << "\n";
        status = 1;
    }

    PulseAudioOptions audio;
    audio.Server = context.pulseServer;
    audio.Sink = o.sink;
    audio.Source = o.source;
    const ChannelMap map;
    for (const int c : channels) {
        // A connection of its own for each channel: measured through one kept open, the
        // subwoofer's start wandered by up to 0.015 ms from one run to the next, more than the
        // delay grid allows a script that aligns by it; the window, which sweeps far more, keeps
        // one per pass.
        PulseAudioIo io(audio);
        if (cancel->load()) break;
        const bool isolated = amplifier.Isolate(c, o.bypassEq);
        MeasureResult result;
        if (isolated) {
            MeasureControl control;
            control.Cancel = cancel;
            control.RetriesWhenInterrupted = 1;
            MeasureSettings settings = o.settings;
            if (amplifier.Playing()) SetPlayedFilters(settings, *amplifier.Playing());
            result = RunMeasurement(io, settings, map, control);
        }
        const bool restored = amplifier.Restore();
        if (!isolated) {
            amplifier.SayLinkFailed();
            return 1;
        }
        if (result.Cancelled || cancel->load()) {
            err << "measure: cancelled; the amplifier is "
                << (restored ? "as it was" : "NOT as it was") << "\n";
            return 1;
        }
        if (!restored) return 1;
        if (!result.Ok) {
            for (const std::string& e : result.Errors)
                err << "channel " << c + 1 << ": " << e << "\n";
            status = 1;
            continue;
        }
        for (const std::string& note : result.Notes)
            err << "channel " << c + 1 << ": " << note << "\n";
        const std::string name = "ch" + std::to_string(c + 1) + "-" + o.position + ".txt";
        const std::filesystem::path file = o.out / name;
        const std::string title = "Vantrel measurement, channel " + std::to_string(c + 1) +
                                  ", position " + o.position + (o.bypassEq ? ", EQ bypassed" : "");
        if (!SaveRewText(file, FormatRewResponse(result, o.settings, title))) {
            err << "measure: cannot write " << file.string() << "\n";
            return 1;
        }
        out << "channel " << c + 1 << " position " << o.position
            << " arrival=" << (result.ArrivalMs ? Fixed(*result.ArrivalMs, 3) : "-") << " ms"
            << " level=" << Fixed(result.LevelDbfs, 1) << " dB"
            << " snr=" << (result.SnrDb ? Fixed(*result.SnrDb, 0) : "-") << " dB"
            << " file=" << file.string() << "\n";
        out.flush();
    }
    if (cancel->load()) {
        err << "measure: cancelled; the amplifier is as it was\n";
        return 1;
    }
    return status;
}

}  // namespace vantrel
