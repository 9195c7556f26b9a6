/*
 * Runs the measure command. It parses channels and sweep options, connects to the amplifier over
 * its own socket, refuses channels the amplifier cannot play alone and asks about unprotected
 * tweeters. It records in the output folder the tune the sweeps run with. A MeasurePass then
 * sweeps through SocketAmplifier, which writes each change from its copy of the amplifier's memory
 * image, while callbacks print and save each result. Afterwards, failed restores are retried on
 * fresh connections, and the outcome picks the exit code.
 */
#include "cli/CliMeasure.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>

#include "cli/Cli.h"
#include "cli/CliAmplifier.h"
#include "core/link/AmpStatus.h"
#include "core/link/CDSPSocket.h"
#include "core/measure/MeasurePass.h"
#include "core/measure/MeasurementRun.h"
#include "core/measure/PulseAudioIo.h"
#include "core/model/DeviceImage.h"
#include "core/model/SetupTransfer.h"
#include "core/model/TuneExchange.h"
#include "core/model/TweeterGuard.h"
#include "core/tune/TuneFolder.h"

namespace vantrel {

namespace {

// Filled by ParseOptions; position goes into TuneFilePath, so it names the files written for this
// microphone place.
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

// The whole text must be a finite number: "-12" parses, while "-12dB" and "inf" do not.
std::optional<double> ParseReal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The problem with the arguments, or nothing.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& o) {
    // Set before the loop, so the default holds unless --length replaces it.
    o.settings.Sweep.Length = kDefaultSweepLength;
    bool haveOut = false;
    std::set<int> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The only option that takes no value.
        if (a == "--allow-tweeter") {
            o.allowTweeter = true;
            continue;
        }
        // Any argument not starting with -- is a channel, 1-based on the line and 0-based in the
        // list; a second mention of the same channel is refused.
        if (a.rfind("--", 0) != 0) {
            const auto channel = ParseCliOrdinal(a, kChannelCount);
            if (!channel) return "CHANNEL must be 1..6, not '" + a + "'";
            if (!seen.insert(static_cast<int>(*channel)).second) return "channel " + a + " twice";
            o.channels.push_back(static_cast<int>(*channel));
            continue;
        }
        // Every other option takes the next argument as its value; the --name=value form is not
        // read here and fails as an unknown option.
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
            // (n & (n - 1)) == 0 holds only for powers of two: 65536 passes, while 65537 does not.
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
            // The position goes into file paths, so SafePositionName limits its characters.
            if (!SafePositionName(v)) return "--position must be letters, digits, '-', '_' or '.'";
            o.position = v;
        }
    }
    // Channels are checked before --out, so a missing channel list is reported first.
    if (o.channels.empty()) return "takes CHANNEL... (1..6) --out DIR";
    if (!haveOut) return "needs --out DIR";
    return std::nullopt;
}

// Each ReadMemory in Open waits up to this many milliseconds.
constexpr std::uint32_t kImageReadTimeoutMs = 20000;
// Fresh connections tried after the pass to put the amplifier back.
constexpr int kRestoreAttempts = 5;

// The amplifier over the command's own connection: the image of the setup it plays, read once,
// and every word the pass sends, each acknowledged before the next. A write that failed leaves it
// offline until Reconnect.
class SocketAmplifier : public PassAmplifier {
public:
    explicit SocketAmplifier(CDSPSocket& socket) : m_socket(socket) {}

    // Reads what is needed; false when the link failed.
    bool Open() {
        // Identify must give an 8-byte reply. Then the active setup byte, the channel marks and
        // the whole device image are read, and the first failure ends Open.
        std::uint8_t active = 0;
        if (!m_socket.Identify(m_identity.data()) || m_socket.LastReplyLength() != 8 ||
            !m_socket.ReadMemory(kActiveSetupAddress, 1, &active, kImageReadTimeoutMs) ||
            !m_socket.ReadMemory(kChannelAssignAddress, static_cast<std::uint16_t>(m_marks.size()),
                                 m_marks.data(), kImageReadTimeoutMs) ||
            !m_socket.ReadMemory(kDeviceImageAddress, static_cast<std::uint16_t>(kDeviceImageSize),
                                 m_image.data(), kImageReadTimeoutMs)) {
            return false;
        }
        // The setup index, the channel count from the first identity byte and the decoded setups
        // are derived only after every read succeeded.
        m_active = active;
        m_setup = ActiveSetupIndex(active);
        m_channels = TransferChannelCount(m_identity[0]);
        DownloadConversion(m_image, m_identity[0], m_setups);
        return true;
    }

    int Setup() const { return m_setup; }
    int ImageChannels() const { return m_channels; }

    // The tune the amplifier plays, as a preset would hold it: what the measurements are taken
    // with.
    ParameterModel Tune() const {
        // Built from the image and marks read in Open, with the active setup byte passed on.
        ParameterModel model;
        InitSetups(model);
        TakeOverSetups(model, m_setups, m_image, 0, m_active, DeviceCatalogue{});
        TakeOverMarks(model, m_marks);
        return model;
    }

    // The channel would feed a tweeter the whole sweep, as the amplifier is set now.
    bool UnprotectedTweeter(int channel) const {
        // Checks the channel's mark against that channel's values in the setup that plays.
        const auto c = static_cast<std::size_t>(channel);
        return IsUnprotectedTweeter(m_marks[c], m_setups[std::size_t(m_setup)].Channels[c]);
    }

    std::string MarkName(int channel) const {
        const std::uint8_t mark = m_marks[static_cast<std::size_t>(channel)];
        // A mark beyond the known list shows as "?".
        return mark < kChannelMarkCount ? ChannelMarkList[mark] : "?";
    }

    // Both report only whether a write has failed; nothing else is asked of the amplifier.
    bool Online() override { return !m_failed; }
    bool Settled() override { return !m_failed; }

    // The change edits m_image and returns the ranges to send, and each range goes out as one
    // WriteParams from the image. After a failure the remaining ranges are skipped, and the socket
    // is closed.
    void Send(const std::function<std::vector<ImageRange>(DeviceImage&)>& change) override {
        for (const ImageRange& range : change(m_image)) {
            if (m_failed) return;
            if (!m_socket.WriteParams(&m_image[range.Offset],
                                      static_cast<std::uint16_t>(range.Length))) {
                m_failed = true;
                m_socket.Close();  // a fresh connection for the next attempt
            }
        }
    }

    // A fresh connection after a failed write; true when the amplifier answers on it.
    bool Reconnect() {
        // Nothing to do while no write has failed. Otherwise one Identify on the next connection
        // decides, and a failed one closes the socket again.
        if (!m_failed) return true;
        std::array<std::uint8_t, 8> identity{};
        m_failed = !m_socket.Identify(identity.data());
        if (m_failed) m_socket.Close();
        return !m_failed;
    }

private:
    CDSPSocket& m_socket;
    std::array<std::uint8_t, 8> m_identity{};
    DeviceImage m_image{};  // as the amplifier holds it, with what was sent
    std::array<std::uint8_t, kChannelCount> m_marks{};
    SetupArray m_setups{};
    std::uint8_t m_active = 0;
    int m_setup = 0;
    int m_channels = 0;
    bool m_failed = false;
};

std::string Fixed(double value, int decimals) {
    char text[64];
    // Fixed(1.23456, 3) gives "1.235"; snprintf cuts the text to the buffer.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

int RunMeasureCommand(const std::vector<std::string>& args, const MeasureCommandContext& context,
                      std::ostream& out, std::ostream& err) {
    Options o;
    // Argument problems, and settings that CheckMeasureSettings refuses, return 2 before the
    // folder or the amplifier is touched.
    if (const auto problem = ParseOptions(args, o)) {
        err << "vantrel-cli: measure: " << *problem << " (see vantrel-cli --help)\n";
        return 2;
    }
    if (const std::string problem = CheckMeasureSettings(o.settings); !problem.empty()) {
        err << "vantrel-cli: measure: " << problem << " (see vantrel-cli --help)\n";
        return 2;
    }
    std::error_code ec;
    // The error code is ignored; only whether a folder is there afterwards decides.
    std::filesystem::create_directories(o.out, ec);
    if (!std::filesystem::is_directory(o.out, ec)) {
        err << "measure: cannot make the folder " << o.out.string() << "\n";
        return 1;
    }

    const CancelFlag cancelFlag(context.cancel);
    const std::atomic<bool>* cancel = cancelFlag.Get();

    // A clock from the context replaces the system clock for the socket, the pass and the waits
    // below.
    Clock& clock = context.clock != nullptr ? *context.clock : SystemClock();
    CDSPSocket socket(clock);
    socket.SetAdaptor(context.host, context.port);
    const std::string adaptor = context.host + ":" + std::to_string(context.port);
    // A lambda, so the refused state is read when a failure is reported, not when the lambda is
    // made.
    const auto linkFailed = [&] {
        return "Communication fail, please retry.\nmeasure: " +
               AdaptorProblem(adaptor, socket.LastRefused()) + "\n";
    };
    SocketAmplifier amplifier(socket);
    int status = 0;
    if (!amplifier.Open()) {
        err << linkFailed();
        return 1;
    }
    // Every listed channel must lie within the outputs the image runs, checked before any question
    // or sweep.
    for (const int c : o.channels) {
        if (c >= amplifier.ImageChannels()) {
            err << "measure: channel " << c + 1 << " cannot be played alone: the amplifier runs "
                << amplifier.ImageChannels() << " outputs from its memory\n";
            return 1;
        }
    }

    // Asked before anything plays, so that the run is not held up halfway by a question.
    std::vector<int> channels;
    for (const int c : o.channels) {
        // --allow-tweeter skips the question for every channel.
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
        // A refused channel makes the exit 1 even when the other channels are measured.
        status = 1;
    }
    // Either nothing is left to sweep or a cancel came during the questions; up to here, the
    // amplifier has only been read.
    if (channels.empty() || cancel->load()) {
        if (cancel->load()) err << "measure: cancelled; the amplifier is as it was\n";
        return 1;
    }
    // The tune the sweeps run with, beside them, so that they are read against it later. The
    // positions of a folder are all read against one: another tune's must not join them.
    const ParameterModel tune = amplifier.Tune();
    // A folder that already holds channel files refuses a different tune, and also refuses when it
    // records no tune; a folder without channel files takes any tune.
    if (const TuneFolder kept = LoadTuneFolder(o.out);
        !kept.Channels.empty() && (!kept.MeasuredWith || !SameMeasuredTune(*kept.MeasuredWith, tune))) {
        err << "measure: " << o.out.string()
            << " holds measurements taken with another tune than the amplifier plays now: "
               "measure into a folder of its own, or remove them first\n";
        return 1;
    }
    // Written before any sweep, so the measured-with file is in place when the first measurement
    // is saved.
    if (!SaveMeasuredWith(o.out, tune)) {
        err << "measure: cannot write " << (o.out / kMeasuredWithFile).string() << "\n";
        return 1;
    }

    PulseAudioOptions audio;
    audio.Server = context.pulseServer;
    audio.Sink = o.sink;
    audio.Source = o.source;
    // The audio options are captured by copy, so the factory holds its own options for each
    // PulseAudioIo it makes.
    MeasurePass pass(amplifier, [audio] { return std::make_unique<PulseAudioIo>(audio); }, clock);
    std::optional<MeasurePassOutcome> outcome;
    bool sweepFailed = false;
    std::string writeFailed;
    // Called for each measured channel with its result. A failed sweep prints its errors and sets
    // sweepFailed. A good one prints notes and level advice, saves the file and prints the
    // channel's line.
    pass.measured = [&](int c, int, const MeasureResult& result) {
        if (!result.Ok) {
            for (const std::string& e : result.Errors) {
                err << "channel " << c + 1 << ": " << e << "\n";
            }
            // A recording that is not acoustic gets routing advice: the needed options when either
            // is missing, otherwise a request to check them.
            if (result.NotAcoustic) {
                err << "measure: "
                    << (o.sink.empty() || o.source.empty()
                            ? "give --play SINK (the output wired to the amplifier's input) and "
                              "--record SOURCE (the input the microphone is on; with the virtual "
                              "car: --play vantrel_line --record vantrel_mic.monitor)"
                            : "check --play and --record: the recording is not the microphone's")
                    << "\n";
            }
            sweepFailed = true;
            return;
        }
        for (const std::string& note : result.Notes) {
            err << "channel " << c + 1 << ": " << note << "\n";
        }
        if (const LevelAdvice advice = AdviseLevel(result, o.settings.Sweep.LevelDbfs);
            !advice.Good) {
            err << "channel " << c + 1 << ": " << advice.Text << " (--level)\n";
        }
        std::string error;
        if (!SaveTuneMeasurement(o.out, c, o.position, result, o.settings, o.bypassEq,
                                 std::time(nullptr), &error)) {
            writeFailed = error;
            // A save failure cancels the pass; the Cancelled outcome then reports this error
            // instead of a plain cancel.
            pass.Cancel();
            return;
        }
        out << "channel " << c + 1 << " position " << o.position
            << " arrival=" << (result.ArrivalMs ? Fixed(*result.ArrivalMs, 3) : "-") << " ms"
            << " level=" << Fixed(result.LevelDbfs, 1) << " dB"
            << " snr=" << (result.SnrDb ? Fixed(*result.SnrDb, 0) : "-") << " dB"
            << " file=" << TuneFilePath(o.out, c, o.position).string() << "\n";
        // Flushed so that each channel's line appears as soon as that channel is measured.
        out.flush();
    };
    pass.finished = [&](const MeasurePassOutcome& end) { outcome = end; };
    std::optional<bool> restoredLater;
    // Set when the pass later reports whether the amplifier was put back.
    pass.restoredLater = [&](bool restored) { restoredLater = restored; };

    MeasurePassJob job;
    job.Channels = channels;
    job.Setup = amplifier.Setup();
    job.ImageChannels = amplifier.ImageChannels();
    job.BypassEq = o.bypassEq;
    job.Settings = o.settings;
    // A connection of its own for each channel: measured through one kept open, the
    // subwoofer's start wandered by up to 0.015 ms from one run to the next, more than the
    // delay grid allows a script that aligns by it. Every sweep records the whole tail.
    job.Server = MeasurePassJob::Connection::PerChannel;
    job.ShortenTail = false;
    // When Start refuses, finished may already have delivered a message to show.
    if (!pass.Start(job)) {
        err << "measure: " << (outcome ? outcome->Message : "cannot measure") << "\n";
        return 1;
    }
    // Drives the pass until finished sets outcome. A cancel is passed on in each round, and each
    // sleep lasts at least 1 ms.
    while (!outcome) {
        if (cancel->load()) pass.Cancel();
        pass.Poll();
        if (!outcome) clock.SleepMs(std::max(pass.PollIntervalMs(), 1));
    }
    // Words that could not go back go on a fresh connection, a few times.
    bool restored = outcome->Restored;
    // Tries up to kRestoreAttempts fresh connections, and a failed Reconnect uses up an attempt.
    // On each, the pass is polled until it reports restoredLater or stops running; stopping
    // without a report counts as not restored.
    for (int attempt = 0; !restored && attempt < kRestoreAttempts; ++attempt) {
        if (!amplifier.Reconnect()) continue;
        restoredLater.reset();
        pass.Poll();
        while (!restoredLater && pass.Running()) {
            clock.SleepMs(std::max(pass.PollIntervalMs(), 1));
            pass.Poll();
        }
        restored = restoredLater.value_or(false);
    }
    if (!restored) {
        err << "measure: the amplifier could not be put back as it was: outputs other than "
               "the measured one may stay muted; check the link and run the measurement again "
               "or reload the tune\n";
    }
    // Every end except Done returns 1; Done falls through to the final status.
    switch (outcome->Result) {
        case MeasurePassOutcome::End::Done:
            break;
        case MeasurePassOutcome::End::LinkLost:
            err << linkFailed();
            return 1;
        case MeasurePassOutcome::End::Cancelled:
            if (!writeFailed.empty()) {
                err << "measure: " << writeFailed << "\n";
            } else {
                err << "measure: cancelled; the amplifier is "
                    << (restored ? "as it was" : "NOT as it was") << "\n";
            }
            return 1;
        case MeasurePassOutcome::End::Failed:
            // After a sweep failure, its errors were already printed per channel, so the outcome
            // message is left out.
            if (!sweepFailed) err << "measure: " << outcome->Message << "\n";
            return 1;
    }
    // Even a Done pass exits 1 when the amplifier was not put back; otherwise it exits 1 if a
    // tweeter channel was refused, else 0.
    return restored ? status : 1;
}

}  // namespace vantrel
