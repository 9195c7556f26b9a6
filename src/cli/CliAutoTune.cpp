#include "cli/CliAutoTune.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliFitOptions.h"
#include "core/autoeq/AutoTune.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/measure/RewText.h"
#include "core/model/PresetFile.h"
#include "core/model/TuneExchange.h"
#include "core/platform/FileText.h"
#include "core/response/Measurement.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSynopsis =
    "takes PRESET SETUP DIR [--channels C,C,...] [--target flat|car|trend|FILE] [--range LO:HI] "
    "[--into points|bands|both] [--max-boost DB]";

const std::vector<std::string> kOptions = {"--channels", "--target", "--range", "--into",
                                           "--max-boost"};

// What measure writes into the title of a sweep that ran with the channel's EQ bypassed.
constexpr std::string_view kEqBypassedMark = "EQ bypassed";

// "pos2" before "pos10": names compared with their runs of digits as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            const std::size_t i0 = i;
            const std::size_t j0 = j;
            while (i < a.size() && digit(a[i])) ++i;
            while (j < b.size() && digit(b[j])) ++j;
            std::string_view x = std::string_view(a).substr(i0, i - i0);
            std::string_view y = std::string_view(b).substr(j0, j - j0);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// The sweep's title and header lines say whether the channel's EQ was bypassed.
bool SaysEqBypassed(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == '*') {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.substr(at, end - at).find(kEqBypassedMark) != std::string_view::npos) return true;
        at = end + 1;
    }
    return false;
}

std::string TrimOutText(float trim) { return DecimalText(trim == 0.0f ? 0.0 : -trim, 1); }

class AutoTune {
public:
    AutoTune(std::ostream& out, std::ostream& err)
        : m_out(out), m_err(err), m_report{err, "autotune"} {}

    int Run(const std::vector<std::string>& args) {
        m_args = SplitCliArguments(args, kOptions);
        if (!m_args.Problem.empty()) return m_report.Usage(m_args.Problem);
        if (m_args.Positional.size() != 3) return m_report.Usage(kSynopsis);
        const auto setup = ParseCliOrdinal(m_args.Positional[1], kSetupCount);
        if (!setup) return m_report.Usage("SETUP must be 1..4");
        if (const auto list = m_args.Option("--channels")) {
            const std::string problem = ParseChannels(*list);
            if (!problem.empty()) return m_report.Usage(problem);
        }
        FitRequest fit;
        const std::string problem = ParseFitOptions(m_args, fit, m_targetFile);
        if (!problem.empty()) return m_report.Usage(problem);
        m_request.Target = fit.Target;
        m_request.LowHz = fit.LowHz;
        m_request.HighHz = fit.HighHz;
        m_request.MaxBoostDb = fit.MaxBoostDb;
        m_request.Controls = fit.Controls;
        return Tune(static_cast<int>(*setup));
    }

private:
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

    // Every measurement file in `dir` by channel, the positions in name order.
    std::map<int, std::vector<fs::path>> FindMeasurements(const fs::path& dir) {
        std::map<int, std::vector<fs::path>> found;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() < 9 || name.rfind("ch", 0) != 0 || name[3] != '-' ||
                name.substr(name.size() - 4) != ".txt" || name[2] < '1' ||
                name[2] > static_cast<char>('0' + kChannelCount)) {
                continue;
            }
            if (!it->is_regular_file(ec)) continue;
            found[name[2] - '1'].push_back(it->path());
        }
        for (auto& [channel, files] : found) {
            std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
                return NaturalLess(a.filename().string(), b.filename().string());
            });
        }
        return found;
    }

    // One channel's positions into `input`; empty, or what is wrong with a file.
    static std::string ReadChannel(const std::vector<fs::path>& files, TuneChannelInput& input) {
        for (std::size_t p = 0; p < files.size(); ++p) {
            const std::string name = files[p].string();
            const TextRead read = ReadTextFile(files[p], kMaxMeasurementFileBytes);
            if (!read.text) return read.error;
            const MeasurementResult parsed = ParseMeasurement(*read.text);
            if (!parsed.Data) return "cannot read the measurement " + name + ": " + parsed.Error;
            const bool withEq = !SaysEqBypassed(*read.text);
            if (p == 0) {
                input.MeasuredWithEq = withEq;
            } else if (withEq != input.MeasuredWithEq) {
                return name + " was measured with the EQ " + (withEq ? "active" : "bypassed") +
                       ", " + files.front().string() + " not: measure every position alike";
            }
            input.Positions.push_back(
                {CurveFromMeasurement(*parsed.Data), ReadRewArrivalMs(*read.text)});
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
        if (!fs::is_directory(dir, ec)) return m_report.Fail("there is no folder " + dir.string());
        if (m_request.Target.Kind == TargetKind::File) {
            const std::string problem = LoadFitTarget(m_targetFile, m_request.Target);
            if (!problem.empty()) return m_report.Fail(problem);
        }
        std::map<int, std::vector<fs::path>> found = FindMeasurements(dir);
        if (m_channels.empty()) {
            for (const auto& [channel, files] : found) m_channels.push_back(channel);
            if (m_channels.empty()) {
                return m_report.Fail("no measurement in " + dir.string() +
                            " (chC-NAME.txt, as measure "
                            "writes them)");
            }
        }
        for (const int channel : m_channels) {
            const auto files = found.find(channel);
            if (files == found.end()) {
                return m_report.Fail("no measurement of channel " + std::to_string(channel + 1) + " in " +
                            dir.string() + " (ch" + std::to_string(channel + 1) + "-*.txt)");
            }
            TuneChannelInput input;
            input.Channel = channel;
            const std::string problem = ReadChannel(files->second, input);
            if (!problem.empty()) return m_report.Fail(problem);
            m_request.Channels.push_back(std::move(input));
        }

        SetupRecord& record = model.Setups[static_cast<std::size_t>(setup)];
        const AutoTuneResult result = AnalyseAutoTune(m_request, record);
        for (const ChannelTune& tune : result.Channels) {
            if (!tune.Ok) {
                return m_report.Fail("channel " + std::to_string(tune.Channel + 1) + ": " + tune.Error +
                            "; " + preset + " is unchanged");
            }
        }
        if (!result.Ok) return m_report.Fail(result.Error + "; " + preset + " is unchanged");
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
