// vantrel-sim: a virtual amplifier to point the tool or the command-line client at.

#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/link/CDSPSocket.h"
#include "core/platform/IniFile.h"
#include "sim/SimAudio.h"
#include "sim/VirtualAmplifier.h"

// The build passes the project's version; a build that does not says so instead of guessing.
#ifndef VANTREL_VERSION
#define VANTREL_VERSION "(version unknown)"
#endif

namespace {

using vantrel::sim::Fault;
using vantrel::sim::SimOptions;
using vantrel::sim::VirtualAmplifier;

// Exit code for rejected arguments and for an unreadable car file; failures after the arguments
// are accepted exit with 1 instead.
constexpr int kExitBadUsage = 2;

constexpr const char* kUsage =
    "usage: vantrel-sim [options]\n"
    "  --bind ADDRESS          address to listen on (default 127.0.0.1)\n"
    "  --port N                TCP port, 0 picks a free one (default 58000)\n"
    "  --channels N            channel code in the identity (default 4)\n"
    "  --model N               model code (default 3)\n"
    "  --mcu MAIN.SUB          MCU firmware version (default 1.5)\n"
    "  --dsp MAIN.SUB          DSP firmware version (default 1.0)\n"
    "  --family XY             two family letters, e.g. QV or GM (default QV)\n"
    "  --voltage VOLTS         supply voltage, 0 to 25.5 (default 12.4)\n"
    "  --temperature CELSIUS   amplifier temperature, -44 to 54 (default about 45)\n"
    "  --runtime MINUTES       running time (default 1230)\n"
    "  --protection on|off     protection state (default off)\n"
    "  --fault COMMAND:FAULT[:COUNT]\n"
    "                          misbehave on COMMAND (identify, status, write-params,\n"
    "                          write-memory, read-memory, load-setup, set-level,\n"
    "                          update-done, write-firmware, any, or a byte like 0x03)\n"
    "                          with FAULT (stray, bad-check, bad-end, no-reply,\n"
    "                          close-mid-reply, zero-length, error-status, wrong-echo,\n"
    "                          stall, trickle),\n"
    "                          COUNT times or for good when omitted; repeatable\n"
    "  --refuse K              reset the first K connections\n"
    "  --memory FILE           keep the memory in FILE: what a store wrote is there\n"
    "                          at the next start, as in a car (created when missing)\n"
    "  --verbose               log every request on standard error\n"
    "  --audio                 play the virtual car: line input from PulseAudio, microphone\n"
    "                          and loopback out to PulseAudio (needs --car)\n"
    "  --car FILE              the car file (speakers, distances, filters, reflections)\n"
    "  --line SOURCE           the line input (default vantrel_line.monitor)\n"
    "  --mic SINK              where the microphone plays (default vantrel_mic)\n"
    "  --help                  show this help\n"
    "  --version               show the version\n";

// One --fault option: the command byte to misbehave on, the fault, and how many times.
struct FaultSpec {
    std::uint8_t command;
    Fault fault;
    // A count of -1 stands for a fault without a limit, which is what ParseFault sets when no
    // COUNT is given.
    int count;
};

// Everything the command line yields; whatever the command line leaves out keeps the values these
// members start with.
struct Arguments {
    SimOptions options;
    std::vector<FaultSpec> faults;
    int refuse = 0;
    bool audio = false;
    std::string car;
    vantrel::sim::SimAudioOptions audioOptions;
    bool help = false;
    bool version = false;
};

// Accepts only when the whole text is one integer inside min..max. from_chars takes no leading
// spaces or plus sign, and trailing characters or an out-of-range number return false with out
// untouched: "8080x" fails because end stops before the x.
template <typename T>
bool ParseInteger(std::string_view text, T min, T max, T& out) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

bool ParseByte(std::string_view text, std::uint8_t& out) {
    return ParseInteger<std::uint8_t>(text, 0, 255, out);
}

// "1.5" is main 1, sub 5; a bare "2" is 2.0.
bool ParseVersion(std::string_view text, std::uint8_t& main, std::uint8_t& sub) {
    // Only the first dot splits, so "1.5.2" fails because "5.2" is no byte, and "1." fails on the
    // empty sub part.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) {
        sub = 0;
        return ParseByte(text, main);
    }
    return ParseByte(text.substr(0, dot), main) && ParseByte(text.substr(dot + 1), sub);
}

// The tool's reading of the raw temperature byte (an NTC divider on a 3.3 V converter).
double CelsiusForRaw(std::uint8_t raw) {
    // The byte is read as signed, so raw values 128 to 255 turn negative and, like 0, stop at the
    // guard below and give 0.
    const double t = static_cast<std::int8_t>(raw);
    const double v = t / 255.0 * 3.3;
    if (v <= 0) return 0;
    const double r = (75000.0 - v * 15000.0) / v / 100000.0;
    return 1.0 / (std::log(r) / 3950.0 + 0.003355704697986577) - 273.0;
}

// The raw byte 1..127 the tool reads closest to `celsius` (about -45 to 54 C are reachable).
std::uint8_t RawForCelsius(double celsius) {
    // Scans every raw value 1 to 127 and keeps the one whose reading lies nearest; the strict
    // comparison keeps the lower raw value on a tie.
    std::uint8_t best = 1;
    for (int raw = 1; raw <= 127; ++raw) {
        const auto candidate = static_cast<std::uint8_t>(raw);
        if (std::fabs(CelsiusForRaw(candidate) - celsius) <
            std::fabs(CelsiusForRaw(best) - celsius)) {
            best = candidate;
        }
    }
    return best;
}

bool ParseCommand(std::string_view text, std::uint8_t& command) {
    static constexpr struct {
        const char* name;
        std::uint8_t command;
    } kCommands[] = {
        {"write-params", vantrel::CMD_WRITE_PARAMS},
        {"identify", vantrel::CMD_IDENTIFY},
        {"status", vantrel::CMD_READ_STATUS},
        {"write-memory", vantrel::CMD_WRITE_MEMORY},
        {"read-memory", vantrel::CMD_READ_MEMORY},
        {"load-setup", vantrel::CMD_LOAD_SETUP},
        {"set-level", vantrel::CMD_SET_LEVEL},
        {"update-done", vantrel::CMD_UPDATE_DONE},
        {"write-firmware", vantrel::CMD_WRITE_FIRMWARE},
        {"any", 0xFF},
    };
    // "any" maps to 0xFF, the same byte the text "0xFF" gives, so both spellings reach InjectFault
    // as one value.
    for (const auto& entry : kCommands) {
        if (text == entry.name) {
            command = entry.command;
            return true;
        }
    }
    // Needs at least one digit after the prefix, so a bare "0x" is rejected; the prefix is
    // stripped because from_chars takes bare digits, and values above 0xFF fail as out of range.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint8_t value = 0;
        const auto digits = text.substr(2);
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (ec == std::errc() && end == digits.data() + digits.size()) {
            command = value;
            return true;
        }
    }
    return false;
}

// Splits COMMAND:FAULT[:COUNT] at the first two colons: "status:stall:3" gives command status,
// fault name stall and count 3, while "status:stall" leaves the count at -1.
bool ParseFault(std::string_view text, FaultSpec& spec) {
    const auto first = text.find(':');
    if (first == std::string_view::npos) return false;
    const auto second = text.find(':', first + 1);
    const std::string faultName(text.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
    spec.count = -1;
    // A COUNT must be 1 or more, so "status:stall:0" fails, and so does an empty count after a
    // second colon.
    if (second != std::string_view::npos &&
        !ParseInteger(text.substr(second + 1), 1, std::numeric_limits<int>::max(), spec.count)) {
        return false;
    }
    // Command and fault name are checked last, so spec may already hold a count when false comes
    // back; the caller then drops spec.
    return ParseCommand(text.substr(0, first), spec.command) &&
           vantrel::sim::ParseFaultName(faultName, spec.fault);
}

// Returns an error message, or nothing when the arguments are good.
std::optional<std::string> ParseArguments(int argc, char** argv, Arguments& args) {
    SimOptions& o = args.options;
    for (int i = 1; i < argc; ++i) {
        // Options are read left to right; a repeated option overwrites the earlier value, except
        // --fault, which adds one spec each time.
        std::string option = argv[i];
        std::optional<std::string> inlineValue;
        // Only long options split at '=': "--port=0" gives option --port and value 0, while "-h=1"
        // stays as written and is reported as unknown.
        if (const auto eq = option.find('=');
            option.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = option.substr(eq + 1);
            option.resize(eq);
        }
        // Flags refuse an inline value, so "--verbose=yes" is an error rather than being taken as
        // --verbose.
        const bool flag = option == "--help" || option == "-h" || option == "--version" ||
                          option == "--verbose" || option == "--audio";
        if (flag && inlineValue) return option + " takes no value";
        if (option == "--help" || option == "-h") {
            args.help = true;
            continue;
        }
        if (option == "--version") {
            args.version = true;
            continue;
        }
        if (option == "--verbose") {
            o.verbose = true;
            continue;
        }
        if (option == "--audio") {
            args.audio = true;
            continue;
        }
        // Every option that takes a value must be listed here as well as handled in the chain
        // below; one that is listed but not handled is accepted and ignored.
        static constexpr const char* kValued[] = {
            "--bind",       "--port",   "--channels", "--model",       "--mcu",
            "--dsp",        "--family", "--voltage",  "--temperature", "--runtime",
            "--protection", "--fault",  "--refuse",   "--car",         "--line",
            "--mic",        "--memory"};
        bool known = false;
        for (const char* name : kValued) known = known || option == name;
        if (!known) return "unknown option '" + option + "' (try --help)";
        std::string value;
        // An inline value wins; otherwise the next argument is consumed whatever it looks like, so
        // "--bind --verbose" binds to the text --verbose.
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return "missing value for " + option;
        }
        auto bad = [&](const char* expected) {
            return "bad value '" + value + "' for " + option + " (expected " + expected + ")";
        };

        if (option == "--bind") {
            if (value.empty()) return bad("an IPv4 address or host name");
            o.bindAddress = value;
        } else if (option == "--port") {
            // Port 0 passes here; the port main prints comes from Port(), which gives the real one
            // when 0 was asked for.
            if (!ParseInteger<std::uint16_t>(value, 0, 65535, o.port)) return bad("0 to 65535");
        } else if (option == "--channels") {
            if (!ParseByte(value, o.channels)) return bad("0 to 255");
        } else if (option == "--model") {
            if (!ParseByte(value, o.model)) return bad("0 to 255");
        } else if (option == "--mcu") {
            if (!ParseVersion(value, o.mcuMain, o.mcuSub)) return bad("MAIN.SUB, each 0 to 255");
        } else if (option == "--dsp") {
            if (!ParseVersion(value, o.dspMain, o.dspSub)) return bad("MAIN.SUB, each 0 to 255");
        } else if (option == "--family") {
            const bool letters = value.size() == 2 &&
                                 std::isalpha(static_cast<unsigned char>(value[0])) &&
                                 std::isalpha(static_cast<unsigned char>(value[1]));
            if (!letters) return bad("two letters such as QV or GM");
            o.family = value;
        } else if (option == "--voltage") {
            const auto volts = vantrel::ParseWholeReal(value);
            // Volts are stored in tenths in one byte: 12.4 becomes 124, and 25.5 becomes 255, the
            // largest value that fits.
            if (!volts || *volts < 0 || *volts > 25.5) return bad("0 to 25.5 volts");
            o.voltage = static_cast<std::uint8_t>(std::lround(*volts * 10));
        } else if (option == "--temperature") {
            // Only what the status byte can carry, as the tool reads it.
            const auto celsius = vantrel::ParseWholeReal(value);
            // The limits are the readings of raw 1 and raw 127, rounded inward to whole degrees;
            // the help text gives them as -44 to 54.
            const double lowest = std::ceil(CelsiusForRaw(1));
            const double highest = std::floor(CelsiusForRaw(127));
            if (!celsius || *celsius < lowest || *celsius > highest) {
                const std::string range = std::to_string(static_cast<int>(lowest)) + " to " +
                                          std::to_string(static_cast<int>(highest)) +
                                          " degrees Celsius";
                return bad(range.c_str());
            }
            // Stored as the raw byte, so the temperature reported back is the nearest reachable
            // reading, not the exact value typed.
            o.temperature = RawForCelsius(*celsius);
        } else if (option == "--runtime") {
            if (!ParseInteger<std::uint32_t>(value, 0, std::numeric_limits<std::uint32_t>::max(),
                                             o.runtimeMinutes)) {
                return bad("minutes, 0 to 4294967295");
            }
        } else if (option == "--protection") {
            if (value != "on" && value != "off") return bad("on or off");
            o.protection = value == "on" ? 1 : 0;
        } else if (option == "--fault") {
            FaultSpec spec{};
            if (!ParseFault(value, spec)) return bad("COMMAND:FAULT[:COUNT], see --help");
            // Each --fault adds a spec, and main injects them in command-line order.
            args.faults.push_back(spec);
        } else if (option == "--car" || option == "--line" || option == "--mic") {
            // The three options share one check; the conditional below picks which member the
            // value lands in.
            if (value.empty()) return bad(option == "--car" ? "a file" : "a PulseAudio name");
            (option == "--car"    ? args.car
             : option == "--line" ? args.audioOptions.Source
                                  : args.audioOptions.Sink) = value;
        } else if (option == "--memory") {
            if (value.empty()) return bad("a file");
            // The file is read here only to reject a broken one before start; only the path is
            // kept, not the content.
            const vantrel::sim::MemoryFileRead kept = vantrel::sim::ReadMemoryFile(value);
            if (!kept.error.empty()) return "--memory: " + kept.error;
            // A bare file name has an empty parent and skips the folder check; a named folder must
            // already exist.
            const std::filesystem::path folder = std::filesystem::path(value).parent_path();
            std::error_code ec;
            if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
                return "--memory: there is no folder " + folder.string();
            }
            o.memoryFile = value;
        } else if (option == "--refuse") {
            // --refuse 0 is allowed, and main then sets no refusal.
            if (!ParseInteger(value, 0, std::numeric_limits<int>::max(), args.refuse)) {
                return bad("a count of connections");
            }
        }
    }
    // Both or neither: --audio without --car, or --car without --audio, is an error.
    if (args.audio != !args.car.empty()) return "--audio and --car FILE go together";
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    // An error wins over --help and --version, so "--help --bogus" prints the error and exits with
    // 2.
    if (const auto error = ParseArguments(argc, argv, args)) {
        std::fprintf(stderr, "vantrel-sim: %s\n", error->c_str());
        return kExitBadUsage;
    }
    // --help is checked before --version, so with both given only the usage is printed.
    if (args.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.version) {
        std::puts("vantrel-sim " VANTREL_VERSION);
        return 0;
    }

    // The signals are taken by sigwait below; blocked before the server thread starts so that it
    // inherits the mask and never runs a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a client that has gone away fails with an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);

    // The car is loaded before any server starts, so a bad car file ends the run with the usage
    // exit code and nothing listening.
    std::optional<vantrel::sim::VirtualCar> car;
    if (args.audio) {
        vantrel::sim::CarRead read = vantrel::sim::LoadCar(args.car);
        if (!read.Car) {
            std::fprintf(stderr, "vantrel-sim: %s\n", read.Error.c_str());
            return kExitBadUsage;
        }
        car = std::move(read.Car);
    }

    VirtualAmplifier amplifier(args.options);
    // Faults and refusals are set up before Start, so the first connection already sees them.
    for (const FaultSpec& spec : args.faults)
        amplifier.InjectFault(spec.command, spec.fault, spec.count);
    if (args.refuse > 0) amplifier.RefuseConnections(args.refuse);

    // The audio first: the line saying where to connect comes only when everything runs.
    std::string error;
    std::unique_ptr<vantrel::sim::SimAudio> audio;
    if (car) {
        audio = std::make_unique<vantrel::sim::SimAudio>(amplifier, std::move(*car),
                                                         args.audioOptions);
        // A failing audio start exits with 1 before the amplifier listens.
        if (!audio->Start(&error)) {
            std::fprintf(stderr, "vantrel-sim: %s\n", error.c_str());
            return 1;
        }
    }
    if (!amplifier.Start(&error)) {
        std::fprintf(stderr, "vantrel-sim: %s\n", error.c_str());
        return 1;
    }
    // Printed only after both have started, with the port taken from Port().
    std::printf("vantrel-sim listening on %s:%u\n", args.options.bindAddress.c_str(),
                static_cast<unsigned>(amplifier.Port()));
    if (audio) {
        std::printf("vantrel-sim audio: %s -> %s\n", args.audioOptions.Source.c_str(),
                    args.audioOptions.Sink.c_str());
    }
    // Flushed so that a script reading stdout through a pipe sees the line at once, not when the
    // buffer fills.
    std::fflush(stdout);

    int received = 0;
    // sigwait returns 0 once SIGINT or SIGTERM arrives; a nonzero return makes it wait again.
    while (sigwait(&stopSignals, &received) != 0) {
    }
    // Audio stops before the amplifier it was constructed with.
    if (audio) audio->Stop();
    amplifier.Stop();
    return 0;
}
