#include "cli/Cli.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>

#include "cli/CliAutoEq.h"
#include "cli/CliAutoTune.h"
#include "cli/CliAnalyze.h"
#include "cli/CliView.h"
#include "cli/CliMeasure.h"
#include "cli/CliExchange.h"
#include "cli/CliTransfer.h"
#include "core/link/AmpStatus.h"
#include "core/link/CDSPSocket.h"
#include "core/model/ParameterModel.h"
#include "core/platform/DataFolder.h"
#include "core/platform/Settings.h"

// The build passes the project's version; a build that does not says so instead of guessing.
#ifndef VANTREL_VERSION
#define VANTREL_VERSION "(version unknown)"
#endif

namespace vantrel {

// Base 0 lets strtoul take decimal, 0x-prefixed hex, and also octal for a leading 0, so "010"
// gives 8 and "0x1F" gives 31. Signs and a leading space are refused first, because strtoul would
// skip the spaces and wrap a minus sign into a huge value. Overflow, an empty parse, trailing
// characters and any value above max all give nothing.
std::optional<unsigned long> ParseCliNumber(const std::string& text, unsigned long max) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return std::nullopt;
    // strtoul sets errno only on overflow, so a stale value would wrongly reject a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value > max) return std::nullopt;
    return value;
}

// refused tells the two failures apart: when refused is false something answered but gave no valid
// reply, and when it is true nothing was listening at the address.
std::string AdaptorProblem(const std::string& adaptor, bool refused) {
    if (!refused) return "no valid reply from the adaptor at " + adaptor;
    return "nothing listens at " + adaptor +
           " (the connection was refused): is the amplifier, or vantrel-sim, running there?";
}

// These CliReport forms put the command name before the problem. Usage returns 2 and Fail returns
// 1, matching the exit statuses in the help text.
int CliReport::Usage(const std::string& problem) const {
    err << "vantrel-cli: " << command << ": " << problem << " (see vantrel-cli --help)\n";
    return 2;
}

int CliReport::Fail(const std::string& problem) const {
    err << "vantrel-cli: " << command << ": " << problem << "\n";
    return 1;
}

// Turns a 1-based number into a 0-based index. With count 4, "1" gives 0 and "4" gives 3, while
// "0" and "5" give nothing.
std::optional<unsigned long> ParseCliOrdinal(const std::string& text, unsigned long count) {
    const auto number = ParseCliNumber(text, count);
    if (!number || *number == 0) return std::nullopt;
    return *number - 1;
}

namespace {

// Printed whole to out by --help or -h, and the run then exits with 0.
constexpr const char* kUsage =
    "usage: vantrel-cli [--adaptor HOST[:PORT]] [--data-dir DIR] COMMAND [ARGS]\n"
    "       vantrel-cli --help | --version\n"
    "\n"
    "Talks to the amplifier through its WiFi adaptor, one transaction per command.\n"
    "The adaptor defaults to Server/IP and Port of INI/InitFile.dat in the data folder,\n"
    "else 127.0.0.1:58000.\n"
    "\n"
    "commands:\n"
    "  identify                 channel count, model code, firmware versions and family\n"
    "  status                   supply voltage, temperature, running time, protection\n"
    "  read ADDRESS COUNT       COUNT bytes of amplifier memory, as hex pairs\n"
    "  load-setup N             activate setup N (1..4)\n"
    "  set-level CHANNEL LEVEL  level step LEVEL (0..16) of output CHANNEL (1..6)\n"
    "  set-level 0xF0 VALUE     the noise killer, as noise-killer VALUE\n"
    "  noise-killer VALUE       noise killer off (0) or on (255)\n"
    "  download PRESET [--yes] [--model-index K]\n"
    "                           identify, firmware checks, download all four setups and write\n"
    "                           them with the channel marks to the preset file PRESET\n"
    "  store PRESET [--activate N]\n"
    "                           store the preset's four setups in the amplifier, then activate\n"
    "                           setup N, 1..4 (default: the preset's current setup)\n"
    "  switch N                 switch the amplifier to setup N (1..4), paced as the window does\n"
    "  firmware-update --model-index K --yes\n"
    "                           install the delivered firmware for catalogue entry K\n"
    "  export PRESET SETUP CHANNEL rew|apo [OUTFILE]\n"
    "                           channel CHANNEL (1..6) of setup SETUP (1..4) of the preset file\n"
    "                           as Room EQ Wizard or Equalizer APO filter text\n"
    "  export PRESET SETUP camilladsp [OUTFILE]\n"
    "                           setup SETUP as a complete CamillaDSP configuration (YAML)\n"
    "  import PRESET SETUP CHANNEL FILE [--into points|bands] [--format rew|apo]\n"
    "                           the filters of FILE into the channel's custom points (default)\n"
    "                           or graphic bands and crossovers, rewriting PRESET; prints each\n"
    "                           line not used and each value limited\n"
    "  response PRESET SETUP CHANNEL [--points N]\n"
    "                           the channel's response as the amplifier runs it (48 kHz filters,\n"
    "                           output gain, delay as phase): N lines (default 61) of Hz, dB and\n"
    "                           phase in degrees from 20 Hz to 20 kHz; channels 1..4 only\n"
    "  autoeq PRESET SETUP CHANNEL MEASUREMENT... [--target flat|car|trend|FILE] [--bass DB]\n"
    "         [--tilt DB] [--range LO:HI] [--into points|bands|both] [--max-boost DB]\n"
    "         [--smoothing 3|6|12] [--measured-with current|flat]\n"
    "                           fit the EQ of channel CHANNEL (1..6) of setup SETUP (1..4) to\n"
    "                           the target from the measurement files (several: the power\n"
    "                           average of the positions), rewriting PRESET; prints each value\n"
    "                           set, each rule applied and the figures before and after.\n"
    "                           Defaults: car target (--bass 6 dB below 100 Hz, --tilt -3 dB\n"
    "                           per decade above 1 kHz), 100:10000 Hz, both, 3 dB, 1/6 octave,\n"
    "                           measured with the EQ flat; works on files only\n"
    "  autotune PRESET SETUP DIR [--channels C,C,...] [--target flat|car|trend|FILE]\n"
    "         [--range LO:HI] [--into points|bands|both] [--max-boost DB]\n"
    "                           from the files DIR/chC-NAME.txt that measure wrote (all\n"
    "                           positions of a channel, the first by name gives the arrival),\n"
    "                           set delay, trim and EQ of those channels (all with files, or\n"
    "                           the ones listed) in setup SETUP (1..4), rewriting PRESET; prints\n"
    "                           one line per channel. Defaults as autoeq's\n"
    "  view MEASUREMENT... --out FILE.png [--view magnitude|phase|excess-phase|group-delay|\n"
    "       impulse|step|waterfall|spectrogram] [--smoothing 0|1|3|6|12|24|48] [--unwrapped]\n"
    "       [--db] [--size WIDTHxHEIGHT]\n"
    "                           draw a view of measurement files (overlaid: text with a phase\n"
    "                           column, or an impulse response as WAV) into a PNG without a\n"
    "                           window; the dips the auto EQ judged are marked and listed.\n"
    "                           Defaults: magnitude, 1/12 octave, 1200x700; works on files only\n"
    "  measure CHANNEL... --out DIR [--sweeps M] [--length SAMPLES] [--level DBFS]\n"
    "          [--eq active|bypass] [--play SINK] [--record SOURCE] [--position NAME]\n"
    "          [--allow-tweeter]\n"
    "                           sweep each output (1..6) alone through PulseAudio, the others\n"
    "                           muted and everything put back after; writes DIR/chC-NAME.txt\n"
    "                           (REW text; NAME default pos1). Defaults: 1 sweep of 262144\n"
    "                           samples at -12 dBFS, EQ active, the server's default sink and\n"
    "                           source; the microphone is input 1, the loopback input 2.\n"
    "                           A channel marked as a tweeter whose high-pass is off or below\n"
    "                           1000 Hz is swept only after a yes on the terminal, or with\n"
    "                           --allow-tweeter; without either it is left out (exit 1)\n"
    "  analyze CHANNEL|all --seconds S --out FILE [--averaging fast|medium|slow|forever]\n"
    "          [--smoothing 3|6|12|0] [--play SINK] [--record SOURCE]\n"
    "                           play pink noise through output CHANNEL (1..6) alone, or the\n"
    "                           whole system, for S seconds (1..3600) while the live analysis\n"
    "                           runs; everything is put back after. Writes the averaged\n"
    "                           transfer function (microphone against the loopback) to FILE as\n"
    "                           REW text with a coherence column and prints \"analyze channel C\n"
    "                           seconds S updates U coherence=K\" (K the median coherence over\n"
    "                           200 Hz..10 kHz). Defaults: fast averaging, 1/6 octave; a\n"
    "                           tweeter as measure asks about is played only after a yes\n"
    "\n"
    "export writes to standard output without OUTFILE; export, import and response work on\n"
    "files only, never on the amplifier.\n"
    "import reads the format from FILE unless --format is given.\n"
    "\n"
    "Firmware offers are declined unless --yes is given; the device selection takes catalogue\n"
    "entry K of INI/DeviceModels.dat (0 = first) or is cancelled without --model-index.\n"
    "\n"
    "Setups and channels are numbered as the window numbers them. Numbers may be decimal or\n"
    "0x-prefixed hex. Exit status: 0 success, 1 failure, 2 usage.\n";

constexpr std::uint32_t kDefaultPort = 58000;
constexpr std::uint32_t kShortReadTimeoutMs = 20000;
// Used for reads longer than 4096 bytes; see Read.
constexpr std::uint32_t kLongReadTimeoutMs = 150000;
constexpr std::uint32_t kLoadSetupTimeoutMs = 20000;
constexpr unsigned long kMaxLevelStep = 16;  // the window's level runs 0..100 % in 16 steps

struct Adaptor {
    std::string host = "127.0.0.1";
    std::uint32_t port = kDefaultPort;
};

// The settings file the desktop tool would use, without creating a data folder for it.
std::optional<std::filesystem::path> FindSettingsFile(const std::optional<std::string>& dataDir) {
    // Only an existing folder is searched, and a missing or non-regular settings file gives
    // nothing, so Run keeps its defaults.
    std::optional<std::filesystem::path> explicitDir;
    if (dataDir) explicitDir = *dataDir;
    const auto folder = FindExistingDataFolder(DataFolderOptionsFromEnvironment(explicitDir));
    if (!folder) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path file = SettingsFilePath(*folder);
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

// The last colon splits the host from the port, so "host:80" sets port 80, while text without a
// colon leaves the default port. Port 0, a non-number and an empty host such as ":58000" all fail.
// adaptor.host is overwritten even on failure, but Run stops with a usage error in that case.
bool ParseAdaptor(const std::string& text, Adaptor& adaptor) {
    const auto colon = text.rfind(':');
    adaptor.host = text.substr(0, colon);
    if (colon != std::string::npos) {
        const auto port = ParseCliNumber(text.substr(colon + 1), 65535);
        if (!port || *port == 0) return false;
        adaptor.port = static_cast<std::uint32_t>(*port);
    }
    return !adaptor.host.empty();
}

// Writes lowercase two-digit hex joined by single spaces, with no trailing space, so {0x0A, 0xFF}
// gives "0a ff". pair has room for a space, two digits and the terminator.
std::string HexPairs(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    text.reserve(count * 3);
    char pair[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02x" : "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Owns one CDSPSocket built on the caller's clock. Run must set the socket's adaptor before any
// transaction method uses it, and m_adaptor keeps the host:port text for the failure messages.
class CliRun {
public:
    CliRun(std::ostream& out, std::ostream& err, Clock& clock)
        : m_out(out), m_err(err), m_clock(clock), m_socket(clock) {}

    // Options are taken only before the command; every word after the command goes to its handler
    // unparsed. --help and --version end the run with 0 as soon as the loop reaches them, and an
    // unknown option found earlier has already ended it with 2.
    int Run(const std::vector<std::string>& args) {
        std::optional<std::string> adaptorText;
        std::optional<std::string> dataDir;
        std::size_t i = 0;
        for (; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--help" || a == "-h") {
                m_out << kUsage;
                return 0;
            }
            if (a == "--version") {
                m_out << "vantrel-cli " VANTREL_VERSION "\n";
                return 0;
            }
            if (a == "--adaptor" || a == "--data-dir") {
                // A missing value is noticed only when the option is the last word; otherwise the
                // next word, even a command name, is taken as its value.
                if (i + 1 == args.size()) {
                    return Usage(a + (a == "--adaptor" ? " needs HOST[:PORT]" : " needs DIR"));
                }
                (a == "--adaptor" ? adaptorText : dataDir) = args[++i];
            } else if (a.rfind("--adaptor=", 0) == 0) {
                // 10 and 11 are the lengths of the "--adaptor=" and "--data-dir=" prefixes.
                adaptorText = a.substr(10);
            } else if (a.rfind("--data-dir=", 0) == 0) {
                dataDir = a.substr(11);
            } else if (a.rfind("--", 0) == 0) {
                return Usage("unknown option " + a);
            } else {
                break;
            }
        }
        // Also reached when only options were given.
        if (i == args.size()) return Usage("no command given");

        Adaptor adaptor;
        if (adaptorText && !ParseAdaptor(*adaptorText, adaptor)) {
            return Usage("bad adaptor address '" + *adaptorText + "' (HOST[:PORT], PORT 1..65535)");
        }
        std::error_code ec;
        if (dataDir && !std::filesystem::is_directory(*dataDir, ec)) {
            return Usage("--data-dir: there is no folder '" + *dataDir + "'");
        }
        // An explicit --adaptor skips the settings file entirely. Otherwise the file's port always
        // replaces the default, and its address does so only when it is not empty.
        const auto settingsFile = adaptorText ? std::nullopt : FindSettingsFile(dataDir);
        if (settingsFile) {
            const AppSettings settings = ReadSettings(*settingsFile);
            if (!settings.adaptorAddress.empty()) adaptor.host = settings.adaptorAddress;
            adaptor.port = settings.adaptorPort;
        }
        // Kept for the NoReply messages.
        m_adaptor = adaptor.host + ":" + std::to_string(adaptor.port);
        m_socket.SetAdaptor(adaptor.host, adaptor.port);

        const std::string& command = args[i];
        const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                            args.end());
        // Exchange, autoeq, autotune and view are not given the socket or the adaptor. Measure and
        // analyze get the host, port and clock through their own context.
        if (IsExchangeCommand(command)) return RunExchangeCommand(command, rest, m_out, m_err);
        if (command == "autoeq") return RunAutoEqCommand(rest, m_out, m_err);
        if (command == "autotune") return RunAutoTuneCommand(rest, m_out, m_err);
        if (command == "view") return RunViewCommand(rest, m_out, m_err);
        if (command == "measure" || command == "analyze") {
            MeasureCommandContext context;
            context.host = adaptor.host;
            context.port = adaptor.port;
            context.clock = &m_clock;
            // Lets the measuring commands put a yes-or-no question to the user. The lambda
            // captures this, so it is only valid while this run lasts.
            context.ask = [this](const std::string& question) { return AskTerminal(question); };
            return command == "measure" ? RunMeasureCommand(rest, context, m_out, m_err)
                                        : RunAnalyzeCommand(rest, context, m_out, m_err);
        }
        // Transfer commands also get dataDir, because they resolve a data folder of their own.
        if (IsTransferCommand(command)) return Transfer(command, rest, adaptor, dataDir);
        // Expect has already printed the usage message when it returns false, so only the 2 is
        // returned here.
        if (command == "identify") return Expect(rest, 0, command, "") ? Identify() : 2;
        if (command == "status") return Expect(rest, 0, command, "") ? Status() : 2;
        if (command == "read") {
            return Expect(rest, 2, command, "ADDRESS COUNT (address 0..65535, count 1..65531)")
                       ? Read(rest[0], rest[1])
                       : 2;
        }
        if (command == "load-setup") {
            return Expect(rest, 1, command, "N (setup 1..4)") ? LoadSetup(rest[0]) : 2;
        }
        if (command == "set-level") {
            return Expect(rest, 2, command, "CHANNEL LEVEL (channel 1..6, level 0..16)")
                       ? SetLevel(rest[0], rest[1])
                       : 2;
        }
        if (command == "noise-killer") {
            return Expect(rest, 1, command, "VALUE (0 off, 255 on)") ? NoiseKiller(rest[0]) : 2;
        }
        return Usage("unknown command '" + command + "'");
    }

private:
    // y or yes (any case) is yes; anything else, and the end of input, is no. Nothing when stdin
    // is not a terminal: a script cannot answer.
    std::optional<bool> AskTerminal(const std::string& question) {
        if (::isatty(STDIN_FILENO) == 0) return std::nullopt;
        m_err << question;
        m_err.flush();
        std::string answer;
        if (!std::getline(std::cin, answer)) return false;
        // The whole answer is lowercased and compared, so "Yes" counts as yes but " yes" and
        // "yeah" do not.
        std::transform(answer.begin(), answer.end(), answer.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return answer == "y" || answer == "yes";
    }

    int Transfer(const std::string& command, const std::vector<std::string>& rest,
                 const Adaptor& adaptor, const std::optional<std::string>& dataDir) {
        // Checked before the data folder is made or seeded for it.
        if (const auto problem = TransferUsageProblem(command, rest)) {
            return Usage(command + ": " + *problem);
        }
        std::optional<std::filesystem::path> explicitDir;
        if (dataDir) explicitDir = *dataDir;
        std::string error;
        // Unlike FindSettingsFile, this resolves the folder with an error text to report on
        // failure. The version record in that folder's settings then goes to the command.
        const auto folder = ResolveDataFolder(DataFolderOptionsFromEnvironment(explicitDir), &error);
        if (!folder) return Fail(command + ": " + error);
        TransferContext context;
        context.host = adaptor.host;
        context.port = adaptor.port;
        context.dataFolder = *folder;
        context.version = ReadSettings(SettingsFilePath(*folder)).versionRecord;
        context.clock = &m_clock;
        return RunTransferCommand(command, rest, context, m_out, m_err);
    }

    // This form has no command prefix, unlike CliReport::Usage.
    int Usage(const std::string& problem) {
        m_err << "vantrel-cli: " << problem << " (see vantrel-cli --help)\n";
        return 2;
    }

    // `synopsis` names the `count` arguments and their ranges.
    bool Expect(const std::vector<std::string>& rest, std::size_t count, const std::string& command,
                const std::string& synopsis) {
        // The count is exact, so both extra and missing arguments are refused.
        if (rest.size() == count) return true;
        Usage(count == 0 ? command + " takes no arguments" : command + " takes " + synopsis);
        return false;
    }

    int Fail(const std::string& text) {
        m_err << text << "\n";
        return 1;
    }

    // The tool's own result text, then the address it could not get through to.
    int LinkFail(const std::string& command, const std::string& text) {
        // Prints the tool's own line, then the address line through Fail, and returns 1.
        m_err << text << "\n";
        return Fail(NoReply(command));
    }

    std::string NoReply(const std::string& command) const {
        // LastRefused describes the socket's latest attempt, so this must be built right after the
        // transaction that failed.
        return command + ": " + AdaptorProblem(m_adaptor, m_socket.LastRefused());
    }

    // A completed exchange whose reply length is not 8 is reported as an error status, read from
    // the first byte. Only a full 8-byte reply is decoded and printed.
    int Identify() {
        std::uint8_t reply[8] = {};
        if (!m_socket.Identify(reply)) {
            return LinkFail("identify", "Communication fail, please retry.");
        }
        if (m_socket.LastReplyLength() != 8) {
            char text[96];
            std::snprintf(text, sizeof text, "identify: the amplifier answered with error status 0x%02x",
                          reply[0]);
            return Fail(text);
        }
        const IdentityRecord id = DecodeIdentity(reply);
        char text[128];
        std::snprintf(text, sizeof text, "channels=%u model=%u mcu=%u.%u dsp=%u.%u family=%c%c",
                      id.channelNum, id.modelCode, id.mcuMain, id.mcuSub, id.dspMain, id.dspSub,
                      Printable(id.family[0]), Printable(id.family[1]));
        m_out << text << "\n";
        // The command still succeeds in this case and only adds a note on the err stream.
        if (id.channelNum == 0 && id.family[0] == 'G' && id.family[1] == 'M') {
            m_err << "note: the adaptor reports no link to the amplifier\n";
        }
        return 0;
    }

    // Family bytes outside printable ASCII are shown as '?', so the output line stays plain text.
    static char Printable(char c) { return c >= 0x20 && c < 0x7F ? c : '?'; }

    int Status() {
        std::uint8_t reply[8] = {};
        // Here a short reply is reported the same way as no reply, unlike Identify's error-status
        // message.
        if (!m_socket.ReadStatus(reply) || m_socket.LastReplyLength() != 8) {
            return Fail(NoReply("status"));
        }
        const StatusRecord status = DecodeStatus(reply);
        m_out << "voltage=" << FormatVoltage(status) << " temperature=" << FormatTemperature(status)
              << " running=" << FormatRunningTime(status)
              << " protection=" << (status.protection ? "on" : "off") << "\n";
        return 0;
    }

    // COUNT is capped at 65531 (0xFFFF - 4), and the range check lets a read end exactly at 65535.
    // For example, address 65530 with count 6 sums to 65536 and passes, while count 7 fails. Both
    // values then fit the uint16_t casts below.
    int Read(const std::string& addressText, const std::string& countText) {
        const auto address = ParseCliNumber(addressText, 0xFFFF);
        const auto count = ParseCliNumber(countText, 0xFFFF - 4);
        if (!address) return Usage("read: ADDRESS must be 0..65535");
        if (!count || *count == 0) return Usage("read: COUNT must be 1..65531");
        if (*address + *count > 0x10000) return Usage("read: the range runs past address 65535");
        std::vector<std::uint8_t> bytes(*count);
        const std::uint32_t timeout = *count > 4096 ? kLongReadTimeoutMs : kShortReadTimeoutMs;
        if (!m_socket.ReadMemory(static_cast<std::uint16_t>(*address),
                                 static_cast<std::uint16_t>(*count), bytes.data(), timeout)) {
            return Fail(NoReply("read"));
        }
        m_out << HexPairs(bytes.data(), bytes.size()) << "\n";
        return 0;
    }

    // N is typed 1-based and sent as 0..3.
    int LoadSetup(const std::string& text) {
        const auto setup = ParseCliOrdinal(text, kSetupCount);
        if (!setup) return Usage("load-setup: N must be 1..4");
        if (!m_socket.LoadSetup(static_cast<std::uint8_t>(*setup), kLoadSetupTimeoutMs)) {
            return LinkFail("load-setup", "Load setup fail!");
        }
        m_out << "Load setup OK.\n";
        return 0;
    }

    int SetLevel(const std::string& targetText, const std::string& valueText) {
        // The noise killer's raw target stays accepted beside the channel numbers.
        if (ParseCliNumber(targetText, 0xFF) == kNoiseKillerTarget) return NoiseKiller(valueText);
        const auto channel = ParseCliOrdinal(targetText, kChannelCount);
        if (!channel) return Usage("set-level: CHANNEL must be 1..6 (or 0xF0, the noise killer)");
        const auto level = ParseCliNumber(valueText, kMaxLevelStep);
        if (!level) return Usage("set-level: LEVEL must be 0..16");
        // The prefix names the channel 1-based, as it was typed.
        const std::string prefix = "CH" + std::to_string(*channel + 1) + " ";
        if (!m_socket.SetLevel(static_cast<std::uint8_t>(*channel),
                               static_cast<std::uint8_t>(*level))) {
            return LinkFail("set-level", prefix + "Set channel level fail.");
        }
        m_out << prefix << "Set channel level OK.\n";
        return 0;
    }

    int NoiseKiller(const std::string& text) {
        std::optional<unsigned long> value;
        // Besides "on" and "off", any number form ParseCliNumber accepts is allowed, so "0xFF"
        // means on. Values from 1 to 254 are refused below.
        if (text == "on") value = 255;
        else if (text == "off") value = 0;
        else value = ParseCliNumber(text, 0xFF);
        if (!value || (*value != 0 && *value != 255)) {
            return Usage("noise-killer: VALUE must be 0 (off) or 255 (on)");
        }
        return NoiseKillerValue(static_cast<std::uint8_t>(*value));
    }

    int NoiseKillerValue(std::uint8_t value) {
        // The noise killer is set with the same level message as a channel, with its own target in
        // place of a channel index.
        if (!m_socket.SetLevel(kNoiseKillerTarget, value)) {
            return LinkFail("noise-killer", "Set Noise Killer fail!");
        }
        m_out << "Set Noise Killer OK.\n";
        return 0;
    }

    std::ostream& m_out;
    std::ostream& m_err;
    Clock& m_clock;
    // Built on m_clock, so the clock passed to RunCli must outlive the run.
    CDSPSocket m_socket;
    std::string m_adaptor;
};

}  // namespace

// Each call builds a fresh CliRun and socket, so no socket state or adaptor address carries over
// between invocations.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           Clock& clock) {
    CliRun run(out, err, clock);
    return run.Run(args);
}

}  // namespace vantrel
