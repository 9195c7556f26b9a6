/*
 * Runs the export, import and response commands on preset files. Run splits the arguments,
 * accepting only the options the given command takes, then hands them to Export, Import or
 * Response. Each of these checks SETUP and CHANNEL as 1-based ordinals and loads the preset
 * through Load. It then writes text to a stream or a file or, for import, changes one channel and
 * saves the preset. Usage problems go through m_report.Usage before the preset is read; read and
 * write problems go through m_report.Fail.
 */
#include "cli/CliExchange.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cmath>
#include <optional>
#include <ostream>

#include "cli/Cli.h"
#include "core/response/ExactResponse.h"
#include "core/model/PresetFile.h"
#include "core/model/TuneExchange.h"
#include "core/platform/FileText.h"

namespace vantrel {

namespace {

// The response's frequencies: log-spaced over the audible range.
constexpr double kResponseLowHz = 20.0;
constexpr double kResponseHighHz = 20000.0;
// Over the 20 Hz to 20 kHz span, 61 points give 60 steps across a factor of 1000, each step a
// factor of about 1.122.
constexpr unsigned long kDefaultResponsePoints = 61;  // sixth-octave steps
// Upper bound handed to ParseCliNumber for --points.
constexpr unsigned long kMaxResponsePoints = 100000;

// Each optional stays empty until its option is given; an option given twice keeps its last value.
struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> points;
    std::optional<std::string> into;
    std::optional<std::string> format;
};

class Exchange {
public:
    Exchange(const std::string& command, std::ostream& out, std::ostream& err)
        : m_command(command), m_out(out), m_report{err, command} {}

    int Run(const std::vector<std::string>& args) {
        Arguments a;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // rfind with position 0 is a prefix test, so "--into=bands" and "--into" followed by a
            // value both count.
            const bool into = arg == "--into" || arg.rfind("--into=", 0) == 0;
            const bool format = arg == "--format" || arg.rfind("--format=", 0) == 0;
            const bool points = arg == "--points" || arg.rfind("--points=", 0) == 0;
            // An option counts only for the command that takes it: --into and --format for import,
            // --points for response. Export takes none, so any argument starting with -- is an
            // unknown option there.
            if ((m_command == "import" && (into || format)) ||
                (m_command == "response" && points)) {
                // The three flags exclude each other, so the first that is true picks the field.
                std::optional<std::string>& field = points ? a.points : into ? a.into : a.format;
                // The value is everything after the first '='; otherwise the next argument is
                // taken as the value, whatever it looks like.
                const std::size_t equals = arg.find('=');
                if (equals != std::string::npos) {
                    field = arg.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    field = args[++i];
                } else {
                    return m_report.Usage(arg + " needs a value");
                }
            } else if (arg.rfind("--", 0) == 0) {
                return m_report.Usage("unknown option " + arg);
            } else {
                a.positional.push_back(arg);
            }
        }
        if (m_command == "response") return Response(a);
        return m_command == "export" ? Export(a.positional) : Import(a);
    }

private:
    // False after saying why the preset cannot be used.
    bool Load(ParameterModel& model, const std::string& preset) {
        InitSetups(model);
        const PresetRead read = LoadPresetFile(model, preset);
        if (!read) m_report.Fail("cannot read the preset file " + preset + ": " + read.reason);
        return static_cast<bool>(read);
    }

    // Setup and channel indexes, numbered for people as the window numbers them.
    static std::string Title(const std::string& preset, int setup, std::optional<int> channel) {
        // Only the file name goes into the title, so the folders of PRESET are left out; setup 0
        // with channel 2 reads "x.preset, setup 1, channel 3".
        std::string title = std::filesystem::path(preset).filename().string() + ", setup " +
                            std::to_string(setup + 1);
        if (channel) title += ", channel " + std::to_string(*channel + 1);
        return title;
    }

    int Export(const std::vector<std::string>& args) {
        // camilladsp in the third place marks the whole-setup form, which has no CHANNEL, so its
        // fixed count is 3 rather than 4; one extra argument names OUTFILE.
        const bool camilla = args.size() >= 3 && args[2] == "camilladsp";
        const std::size_t fixed = camilla ? 3 : 4;
        if (args.size() != fixed && args.size() != fixed + 1) {
            return m_report.Usage(
                "takes PRESET SETUP CHANNEL rew|apo [OUTFILE] or PRESET SETUP camilladsp "
                "[OUTFILE]");
        }
        const auto setup = ParseCliOrdinal(args[1], kSetupCount);
        if (!setup) return m_report.Usage("SETUP must be 1..4");
        std::optional<unsigned long> channel;
        EqFileFormat format = EqFileFormat::Rew;
        if (!camilla) {
            channel = ParseCliOrdinal(args[2], kChannelCount);
            if (!channel) return m_report.Usage("CHANNEL must be 1..6");
            // Anything other than apo or rew is refused; rew is the default set above.
            if (args[3] == "apo") {
                format = EqFileFormat::Apo;
            } else if (args[3] != "rew") {
                return m_report.Usage("unknown format '" + args[3] + "' (rew, apo or camilladsp)");
            }
        }
        ParameterModel model;
        if (!Load(model, args[0])) return 1;
        const SetupRecord& record = model.Setups[*setup];
        const int s = static_cast<int>(*setup);
        // The CamillaDSP export covers the setup up to the preset's effective channel count; the
        // other two formats cover one channel's EQ.
        const std::string text =
            camilla ? ExportCamillaDsp(record, EffectiveChannelCount(model), Title(args[0], s, {}))
                    : ExportChannelEq(record.Channels[*channel], format,
                                      Title(args[0], s, static_cast<int>(*channel)));
        // Without OUTFILE the text goes to the output stream as it is.
        if (args.size() == fixed) {
            m_out << text;
            return 0;
        }
        const std::string& outFile = args[fixed];
        if (!WriteFileAtomic(outFile, text)) return m_report.Fail("cannot write " + outFile);
        return 0;
    }

    // One channel's exact response: the 48 kHz filters the amplifier would run for the preset's
    // values, with output gain and delay, as "Hz dB degrees" lines.
    int Response(const Arguments& a) {
        const auto& args = a.positional;
        if (args.size() != 3) return m_report.Usage("takes PRESET SETUP CHANNEL [--points N]");
        const auto setup = ParseCliOrdinal(args[1], kSetupCount);
        if (!setup) return m_report.Usage("SETUP must be 1..4");
        const auto channel = ParseCliOrdinal(args[2], kChannelCount);
        if (!channel) return m_report.Usage("CHANNEL must be 1..6");
        // Without --points the default of 61 is used; a given value is parsed with the 100000
        // bound.
        const auto points = a.points ? ParseCliNumber(*a.points, kMaxResponsePoints)
                                     : std::optional(kDefaultResponsePoints);
        // At least two points, because the spacing below divides by points - 1.
        if (!points || *points < 2) return m_report.Usage("--points must be 2.." +
                                                 std::to_string(kMaxResponsePoints));
        ParameterModel model;
        if (!Load(model, args[0])) return 1;
        const ExactSetup exact =
            DecodeExactSetup(model.Setups[*setup], EffectiveChannelCount(model));
        // DecodeExactSetup may decode fewer channels than CHANNEL can name; a channel past
        // exact.Count is a failure, not a usage error.
        if (static_cast<int>(*channel) >= exact.Count) {
            return m_report.Fail("channel " + std::to_string(*channel + 1) +
                        " has no place in the amplifier's parameters (channels 1.." +
                        std::to_string(exact.Count) + " with this preset)");
        }
        m_out << "# " << Title(args[0], static_cast<int>(*setup), static_cast<int>(*channel))
              << ": response at 48 kHz, output gain and delay included\n"
              << "# Hz dB phase_degrees\n";
        // Points are spaced evenly in log frequency. Point i is 20·exp(ln(1000)·i/(N-1)), so N = 3
        // gives 20, about 632.5 and 20000 Hz.
        const double ratio = std::log(kResponseHighHz / kResponseLowHz);
        for (unsigned long i = 0; i < *points; ++i) {
            const double hz = kResponseLowHz * std::exp(ratio * static_cast<double>(i) /
                                                        static_cast<double>(*points - 1));
            const ExactValue v = ExactResponse(exact.Channels[*channel], hz);
            // The phase arrives in radians and is printed in degrees.
            m_out << DecimalText(hz, 2) << ' ' << DecimalText(v.Db, 3) << ' '
                  << DecimalText(v.PhaseRad * 180.0 / 3.14159265358979323846, 2) << '\n';
        }
        return 0;
    }

    // The whole file, or nothing when it cannot be read or is too large to be an EQ file.
    std::optional<std::string> ReadEqFile(const std::string& path) {
        // kMaxFilterFileBytes caps the read. A failed read is reported here, so the caller only
        // returns 1.
        TextRead read = ReadTextFile(path, kMaxFilterFileBytes);
        if (!read.text) m_report.Fail(read.error);
        return std::move(read.text);
    }

    int Import(const Arguments& a) {
        const std::vector<std::string>& args = a.positional;
        if (args.size() != 4) return m_report.Usage("takes PRESET SETUP CHANNEL FILE [--into points|bands]");
        const auto setup = ParseCliOrdinal(args[1], kSetupCount);
        if (!setup) return m_report.Usage("SETUP must be 1..4");
        const auto channel = ParseCliOrdinal(args[2], kChannelCount);
        if (!channel) return m_report.Usage("CHANNEL must be 1..6");
        EqImportTarget target = EqImportTarget::Points;
        // Without --into, the filters go into custom points.
        if (a.into && *a.into == "bands") {
            target = EqImportTarget::Bands;
        } else if (a.into && *a.into != "points") {
            return m_report.Usage("--into takes points or bands");
        }
        if (a.format && *a.format != "rew" && *a.format != "apo") {
            return m_report.Usage("--format takes rew or apo");
        }

        ParameterModel model;
        if (!Load(model, args[0])) return 1;
        const std::optional<std::string> text = ReadEqFile(args[3]);
        if (!text) return 1;
        // Without --format the format is guessed from the text; with it, apo or else rew, since
        // other values were refused above.
        const EqFileFormat format = !a.format            ? GuessEqFileFormat(*text)
                                    : *a.format == "apo" ? EqFileFormat::Apo
                                                         : EqFileFormat::Rew;
        ChannelRecord& channelRecord = model.Setups[*setup].Channels[*channel];
        // The result carries the new channel in result.channel, which is copied into the model
        // only after the zero check and the before copy.
        const EqImport result = ImportChannelEq(*text, format, channelRecord, target, model.Mode);
        // When nothing was used the import's closing note says so; the error below says it once,
        // with the file names.
        const std::size_t shown =
            result.messages.size() - (result.applied == 0 && !result.messages.empty() ? 1 : 0);
        for (std::size_t i = 0; i < shown; ++i) m_out << result.messages[i] << "\n";
        if (result.applied == 0) {
            return m_report.Fail("nothing in " + args[3] + " could be used; " + args[0] + " is unchanged");
        }
        // Taken before the assignment so that SavePresetChanges sees both the old and the new
        // channel.
        const ParameterModel before = model;
        channelRecord = result.channel;
        if (!SavePresetChanges(before, model, args[0])) {
            return m_report.Fail("cannot write the preset file " + args[0]);
        }
        // The channel is saved even past the effective count; the note tells that it stays in the
        // file only.
        if (static_cast<int>(*channel) >= EffectiveChannelCount(model)) {
            m_out << "Note: the preset describes " << EffectiveChannelCount(model)
                  << " channels; channel " << *channel + 1 << " is kept in the file only\n";
        }
        m_out << "Imported " << result.applied << (result.applied == 1 ? " filter" : " filters")
              << " into setup " << *setup + 1 << " channel " << *channel + 1 << " ("
              << (target == EqImportTarget::Points ? "custom points" : "graphic bands") << ", "
              << (format == EqFileFormat::Apo ? "apo" : "rew") << " file)\n";
        return 0;
    }

    const std::string m_command;
    std::ostream& m_out;
    const CliReport m_report;
};

}  // namespace

// Run sends any command other than response and export to Import, so dispatch has to check the
// name against this list first.
bool IsExchangeCommand(const std::string& command) {
    return command == "export" || command == "import" || command == "response";
}

int RunExchangeCommand(const std::string& command, const std::vector<std::string>& args,
                       std::ostream& out, std::ostream& err) {
    Exchange exchange(command, out, err);
    return exchange.Run(args);
}

}  // namespace vantrel
