/*
 * Implements the autotune command: Run parses the arguments into channels and fit options, then
 * Tune loads the preset and the measurement folder, analyses the folder against the tune it was
 * measured with, and writes delay, trim and EQ into one setup. Tune relies on m_args, m_channels,
 * m_targetFile and m_request, which Run fills first. Usage problems go through m_report.Usage
 * before the preset is read. File and fit problems go through m_report.Fail, with the preset left
 * unwritten. Figures go to the output stream; rules, notes and shortfalls go to the error stream.
 */
#include "cli/CliAutoTune.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliFitOptions.h"
#include "core/autoeq/AutoTune.h"
#include "core/model/PresetFile.h"
#include "core/model/TuneExchange.h"
#include "core/tune/TuneFolder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSynopsis =
    "takes PRESET SETUP DIR [--channels C,C,...] [--target flat|car|trend|FILE] [--range LO:HI] "
    "[--into points|bands|both] [--max-boost DB]";

// Every option SplitCliArguments accepts for this command, each taking a value; any other argument
// starting with -- is a usage problem.
const std::vector<std::string> kOptions = {"--channels", "--target", "--range", "--into",
                                           "--max-boost"};

// Prints the trim with its sign flipped, so a trim of 1.5 prints as -1.5. A zero trim of either
// sign prints as 0.0, so no -0.0 appears.
std::string TrimOutText(float trim) { return DecimalText(trim == 0.0f ? 0.0 : -trim, 1); }

class AutoTune {
public:
    AutoTune(std::ostream& out, std::ostream& err)
        : m_out(out), m_err(err), m_report{err, "autotune"} {}

    int Run(const std::vector<std::string>& args) {
        m_args = SplitCliArguments(args, kOptions);
        if (!m_args.Problem.empty()) return m_report.Usage(m_args.Problem);
        // Exactly PRESET, SETUP and DIR; options may sit anywhere between them, since
        // SplitCliArguments gathers the positionals in order.
        if (m_args.Positional.size() != 3) return m_report.Usage(kSynopsis);
        const auto setup = ParseCliOrdinal(m_args.Positional[1], kSetupCount);
        if (!setup) return m_report.Usage("SETUP must be 1..4");
        // Parsed before the fit options, so a bad channel list is the problem reported even when a
        // fit option is also wrong.
        if (const auto list = m_args.Option("--channels")) {
            const std::string problem = ParseChannels(*list);
            if (!problem.empty()) return m_report.Usage(problem);
        }
        FitRequest fit;
        const std::string problem = ParseFitOptions(m_args, fit, m_targetFile);
        if (!problem.empty()) return m_report.Usage(problem);
        // Only these five fields of the FitRequest are carried over; a target file is only named
        // in m_targetFile here and is read later in Tune.
        m_request.Target = fit.Target;
        m_request.LowHz = fit.LowHz;
        m_request.HighHz = fit.HighHz;
        m_request.MaxBoostDb = fit.MaxBoostDb;
        m_request.Controls = fit.Controls;
        return Tune(static_cast<int>(*setup));
    }

private:
    // Splits on commas into 0-based channels appended to m_channels. For "1,3" the loop reads "1",
    // then "3", and leaves with at = 4, past the end. Each piece must pass ParseCliOrdinal, and a
    // repeat is refused by name, so "2,2" reports channel 2 twice.
    std::string ParseChannels(const std::string& list) {
        const std::string wrong = "--channels takes channels 1..6 separated by commas";
        std::size_t at = 0;
        while (at <= list.size()) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            const auto channel = ParseCliOrdinal(list.substr(at, comma - at), kChannelCount);
            if (!channel) return wrong;
            const int c = static_cast<int>(*channel);
            if (std::find(m_channels.begin(), m_channels.end(), c) != m_channels.end()) {
                return "--channels lists channel " + std::to_string(c + 1) + " twice";
            }
            m_channels.push_back(c);
            at = comma + 1;
        }
        return {};
    }

    int Tune(int setup) {
        const std::string& preset = m_args.Positional[0];
        const fs::path dir = m_args.Positional[2];
        ParameterModel model;
        InitSetups(model);
        const PresetRead read = LoadPresetFile(model, preset);
        if (!read) return m_report.Fail("cannot use the preset file " + preset + ": " + read.reason);
        std::error_code ec;
        // Checked after the preset, so the preset's problem is reported first; the error code
        // keeps a filesystem error from throwing.
        if (!fs::is_directory(dir, ec)) return m_report.Fail("there is no folder " + dir.string());
        // The target file is read only now, after every usage check, so a bad target file is a
        // failure rather than a usage error.
        if (m_request.Target.Kind == TargetKind::File) {
            const std::string problem = LoadFitTarget(m_targetFile, m_request.Target);
            if (!problem.empty()) return m_report.Fail(problem);
        }
        const TuneFolder folder = LoadTuneFolder(dir);
        if (folder.Empty()) {
            return m_report.Fail("no measurement in " + dir.string() +
                                 " (chC-NAME.txt, as measure writes them)");
        }
        // Read against the setup that is tuned, unless the folder says what it was measured with.
        ParameterModel now = model;
        now.CurrentSetupIndex = setup;
        const TuneFolderAnalysis analysis = AnalyseTuneFolder(folder, m_channels, m_request, now);
        if (!analysis.Problem.empty()) return m_report.Fail(analysis.Problem);
        const AutoTuneResult& result = analysis.Result;
        // Replaced by the channels the analysis actually took, so the later checks and notes cover
        // every channel with files when --channels was not given.
        m_channels.clear();
        for (const TuneChannelInput& input : analysis.Request.Channels) {
            m_channels.push_back(input.Channel);
        }
        // Measurements of another setup or of a tune changed since are not this one's.
        if (folder.MeasuredWith) {
            const std::string changed = TuneChangedSince(*folder.MeasuredWith, now, m_channels);
            if (!changed.empty()) {
                return m_report.Fail("the measurements in " + dir.string() +
                                     " are not of setup " + std::to_string(setup + 1) + " of " +
                                     preset + " (" + changed + "): measure again");
            }
        }

        SetupRecord& record = model.Setups[static_cast<std::size_t>(setup)];
        // Every channel is checked before anything is applied, so one failed channel leaves the
        // preset unwritten, and the first failure in result order is the one reported.
        for (const ChannelTune& tune : result.Channels) {
            if (!tune.Ok) {
                return m_report.Fail("channel " + std::to_string(tune.Channel + 1) + ": " + tune.Error +
                            "; " + preset + " is unchanged");
            }
        }
        if (!result.Ok) return m_report.Fail(result.Error + "; " + preset + " is unchanged");
        // The untouched copy lets SavePresetChanges compare old and new; record points into model,
        // so ApplyAutoTune changes what is saved.
        const ParameterModel before = model;
        ApplyAutoTune(record, result);
        if (!SavePresetChanges(before, model, preset)) {
            return m_report.Fail("cannot write the preset file " + preset);
        }

        for (const ChannelTune& tune : result.Channels) {
            m_out << "channel " << tune.Channel + 1 << " delay=" << DecimalText(tune.DelayMs, 2)
                  << " ms trim=" << TrimOutText(tune.TrimDb)
                  << " dB residual rms=" << DecimalText(tune.FiguresAfter.RmsDb, 2)
                  << " dB before rms=" << DecimalText(tune.FiguresBefore.RmsDb, 2) << " dB\n";
        }
        for (const ChannelTune& tune : result.Channels) {
            for (const std::string& rule : tune.Rules) {
                m_err << "channel " << tune.Channel + 1 << ": " << rule << "\n";
            }
        }
        for (const std::string& note : result.Notes) m_err << "note: " << note << "\n";
        // A channel at or past the preset's effective count is still written; it only draws a
        // note, not a failure.
        const int shown = EffectiveChannelCount(model);
        for (const int channel : m_channels) {
            if (channel >= shown) {
                m_err << "note: the preset describes " << shown << " channels; channel "
                      << channel + 1 << " is kept in the file only\n";
            }
        }
        // Written all the same: it is as close as the car allows, and what falls short says so.
        if (!result.Good()) {
            for (const std::string& line : ShortfallLines(result)) m_err << line << "\n";
            m_err << "autotune: not within goal; the tune is written to " << preset
                  << " as far as it goes\n";
            return 1;
        }
        return 0;
    }

    std::ostream& m_out;
    std::ostream& m_err;
    const CliReport m_report;
    CliArguments m_args;
    std::vector<int> m_channels;
    std::string m_targetFile;
    AutoTuneRequest m_request;
};

}  // namespace

int RunAutoTuneCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    AutoTune command(out, err);
    return command.Run(args);
}

}  // namespace vantrel
