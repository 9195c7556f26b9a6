/*
 * Runs the autoeq command, which fits an EQ for one channel of one setup in a preset file from one
 * or more measurement files and saves it into that file. AutoEq::Run splits the arguments, parses
 * the options into a FitRequest and checks the 1-based SETUP and CHANNEL; Fit then loads the
 * preset, the target and the measurements, adds the channel's passband and, if asked, its current
 * EQ, and calls FitEq. The fitted settings are applied to the model and saved as changes against a
 * copy taken before, so the file is written only after every load and the fit have succeeded. The
 * points, bands, rules and fit figures are then printed on `out`.
 */
#include "cli/CliAutoEq.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliFitOptions.h"
#include "core/autoeq/AmpEq.h"
#include "core/autoeq/Fitter.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/model/PresetFile.h"
#include "core/model/Scales.h"
#include "core/model/TuneExchange.h"
#include "core/platform/IniFile.h"
#include "core/response/Measurement.h"

namespace vantrel {
namespace {

constexpr const char* kSynopsis =
    "takes PRESET SETUP CHANNEL MEASUREMENT... [--target flat|car|trend|FILE] [--bass DB] "
    "[--tilt DB] [--range LO:HI] [--into points|bands|both] [--max-boost DB] "
    "[--smoothing 3|6|12] [--measured-with current|flat]";

const std::vector<std::string> kOptions = {"--target",    "--bass",         "--tilt",
                                           "--range",     "--into",         "--max-boost",
                                           "--smoothing", "--measured-with"};

// A share of 0..1 as a rounded percent: 0.874 gives "87%".
std::string Percent(double share) { return std::to_string(std::lround(share * 100.0)) + "%"; }

// The figures after the fit come first, then those before it.
std::string FiguresLine(const FitResult& fit) {
    const FitFigures& a = fit.After;
    const FitFigures& b = fit.Before;
    return "residual rms=" + DecimalText(a.RmsDb, 2) + " dB within1=" + Percent(a.WithinShare) +
           " max=" + DecimalText(a.MaxDb, 2) + " dB before rms=" + DecimalText(b.RmsDb, 2) +
           " dB within1=" + Percent(b.WithinShare) + " max=" + DecimalText(b.MaxDb, 2) + " dB";
}

class AutoEq {
public:
    AutoEq(std::ostream& out, std::ostream& err) : m_out(out), m_report{err, "autoeq"} {}

    int Run(const std::vector<std::string>& args) {
        // Kept as a member because Option reads it later.
        m_args = SplitCliArguments(args, kOptions);
        if (!m_args.Problem.empty()) return m_report.Usage(m_args.Problem);
        const std::vector<std::string>& positional = m_args.Positional;
        // Four at least: preset, setup, channel and one measurement or more.
        if (positional.size() < 4) return m_report.Usage(kSynopsis);
        FitRequest request;
        // Options are checked before SETUP and CHANNEL, so their problems are reported first.
        const int parsed = ParseOptions(request);
        if (parsed != 0) return parsed;
        // ParseCliNumber accepts 0, so 0 is refused here and 1..4 becomes 0..3.
        const auto setup = ParseCliNumber(positional[1], kSetupCount);
        if (!setup || *setup < 1) return m_report.Usage("SETUP must be 1..4");
        const auto channel = ParseCliNumber(positional[2], kChannelCount);
        if (!channel || *channel < 1) return m_report.Usage("CHANNEL must be 1..6");
        return Fit(positional, static_cast<int>(*setup) - 1, static_cast<int>(*channel) - 1,
                   request);
    }

private:
    std::optional<std::string> Option(const char* name) const { return m_args.Option(name); }

    // The options into the request; 0, or the exit code of the problem found.
    int ParseOptions(FitRequest& request) {
        // Also fills m_targetFile, which Fit reads when the target is a file.
        const std::string problem = ParseFitOptions(m_args, request, m_targetFile);
        if (!problem.empty()) return m_report.Usage(problem);
        if (const auto smoothing = Option("--smoothing")) {
            if (*smoothing != "3" && *smoothing != "6" && *smoothing != "12") {
                return m_report.Usage("--smoothing takes 3, 6 or 12 (1/N octave)");
            }
            // The dereference holds because only "3", "6" and "12" reach it.
            request.SmoothingFraction = *ParseWholeReal(*smoothing);
        }
        if (const auto with = Option("--measured-with")) {
            if (*with != "current" && *with != "flat") {
                return m_report.Usage("--measured-with takes current or flat");
            }
            m_measuredWithCurrent = *with == "current";
        }
        for (const char* name : {"--bass", "--tilt"}) {
            if (const auto text = Option(name)) {
                const auto db = ParseWholeReal(*text);
                if (!db || std::abs(*db) > kMaxCarShapeDb) {
                    return m_report.Usage(std::string(name) + " takes a number of dB within -24..24");
                }
                (name[2] == 'b' ? request.Target.BassDb : request.Target.TiltDbPerDecade) = *db;
            }
        }
        // A note on `out`, not a problem: the values are still stored and the command goes on.
        if (request.Target.Kind != TargetKind::Car && (Option("--bass") || Option("--tilt"))) {
            m_out << "note: --bass and --tilt shape the car target only\n";
        }
        return 0;
    }

    int Fit(const std::vector<std::string>& args, int setup, int channel, FitRequest& request) {
        const std::string& preset = args[0];
        ParameterModel model;
        InitSetups(model);
        if (!LoadPresetFile(model, preset)) return m_report.Fail("cannot read the preset file " + preset);
        if (request.Target.Kind == TargetKind::File) {
            const std::string problem = LoadFitTarget(m_targetFile, request.Target);
            if (!problem.empty()) return m_report.Fail(problem);
        }
        // Measurements start at the fourth positional; the first that cannot be read ends the
        // command before the fit, with the file unchanged.
        for (std::size_t m = 3; m < args.size(); ++m) {
            const MeasurementResult read = LoadMeasurement(args[m]);
            if (!read.Data)
                return m_report.Fail("cannot read the measurement " + args[m] + ": " + read.Error);
            request.Measurements.push_back(CurveFromMeasurement(*read.Data));
        }
        // A reference into the model, so ApplyEqSettings below changes what is saved.
        ChannelRecord& record = model.Setups[At(setup)].Channels[At(channel)];
        request.Crossovers = ChannelPassband(record);
        // The channel is copied before the new settings are applied, so the fit sees the EQ the
        // measurement was taken with.
        if (m_measuredWithCurrent) {
            const ChannelRecord current = record;
            request.CurrentEq = [current](const std::vector<double>& hz) {
                return ChannelEqExactDb(current, hz);
            };
        }
        const EqCapabilities caps = AmplifierEqCapabilities();
        const FitResult fit = FitEq(request, caps);
        if (!fit.Ok) return m_report.Fail("no fit: " + fit.Error + "; " + preset + " is unchanged");
        // Read before ApplyEqSettings, so the bypass line is printed only for a channel that was
        // bypassed before.
        const bool wasBypassed = record.EQBypass != 0;
        // The unchanged model is handed to SavePresetChanges together with the changed one.
        const ParameterModel before = model;
        ApplyEqSettings(record, fit.Eq);
        if (!SavePresetChanges(before, model, preset)) {
            return m_report.Fail("cannot write the preset file " + preset);
        }

        const std::string where =
            "setup " + std::to_string(setup + 1) + " channel " + std::to_string(channel + 1);
        for (std::size_t j = 0; j < record.CustomEQ.size(); ++j) {
            const EqPoint& p = record.CustomEQ[j];
            m_out << where << " point " << j + 1 << ": ";
            // A point with exactly 0 dB gain is printed as not used, without frequency or Q.
            if (p.Gain == 0.0f) {
                m_out << "0.0 dB (not used)\n";
                continue;
            }
            m_out << FreqText(p.Freq) << ' ' << GainText(p.Gain) << " Q " << QText(p.Q) << '\n';
        }
        for (std::size_t b = 0; b < record.EQBand.size(); ++b) {
            m_out << where << " band " << b + 1 << " (" << EqBandFrequencies[b]
                  << " Hz): " << GainText(record.EQBand[b].Gain) << '\n';
        }
        if (wasBypassed) m_out << where << " EQ bypass: off\n";
        for (const std::string& rule : fit.Rules) m_out << "rule: " << rule << '\n';
        // A channel past the preset's effective count is still written to the file; the note says
        // so.
        if (channel >= EffectiveChannelCount(model)) {
            m_out << "note: the preset describes " << EffectiveChannelCount(model)
                  << " channels; channel " << channel + 1 << " is kept in the file only\n";
        }
        m_out << FiguresLine(fit) << '\n';
        return 0;
    }

    static std::size_t At(int i) { return static_cast<std::size_t>(i); }

    std::ostream& m_out;
    const CliReport m_report;
    CliArguments m_args;
    bool m_measuredWithCurrent = false;
    std::string m_targetFile;
};

}  // namespace

int RunAutoEqCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    AutoEq command(out, err);
    return command.Run(args);
}

}  // namespace vantrel
