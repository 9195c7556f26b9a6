#include "cli/CliAutoEq.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>

#include "cli/Cli.h"
#include "core/autoeq/AmpEq.h"
#include "core/autoeq/Fitter.h"
#include "core/autoeq/MeasurementCurve.h"
#include "core/response/Measurement.h"
#include "core/model/PresetFile.h"
#include "core/model/Scales.h"
#include "core/model/TuneExchange.h"

namespace vantrel {
namespace {

constexpr const char* kSynopsis =
    "takes PRESET SETUP CHANNEL MEASUREMENT... [--target flat|car|trend|FILE] [--bass DB] "
    "[--tilt DB] [--range LO:HI] [--into points|bands|both] [--max-boost DB] "
    "[--smoothing 3|6|12] [--measured-with current|flat]";

const char* const kOptions[] = {"--target", "--bass",      "--tilt",      "--range",
                                "--into",   "--max-boost", "--smoothing", "--measured-with"};

// A whole argument as a finite number, '.' as the decimal point whatever the locale.
std::optional<double> Number(const std::string& text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string Percent(double share) { return std::to_string(std::lround(share * 100.0)) + "%"; }

std::string FiguresLine(const FitResult& fit) {
    const FitFigures& a = fit.After;
    const FitFigures& b = fit.Before;
    return "residual rms=" + DecimalText(a.RmsDb, 2) + " dB within1=" + Percent(a.WithinShare) +
           " max=" + DecimalText(a.MaxDb, 2) + " dB before rms=" + DecimalText(b.RmsDb, 2) +
           " dB within1=" + Percent(b.WithinShare) + " max=" + DecimalText(b.MaxDb, 2) + " dB";
}

class AutoEq {
public:
    AutoEq(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    int Run(const std::vector<std::string>& args) {
        std::vector<std::string> positional;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg.rfind("--", 0) != 0) {
                positional.push_back(arg);
                continue;
            }
            const std::size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            if (std::find(std::begin(kOptions), std::end(kOptions), name) == std::end(kOptions)) {
                return Usage("unknown option " + name);
            }
            if (equals != std::string::npos) {
                m_options[name] = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                m_options[name] = args[++i];
            } else {
                return Usage(name + " needs a value");
            }
        }
        if (positional.size() < 4) return Usage(kSynopsis);
        FitRequest request;
        const int parsed = ParseOptions(request);
        if (parsed != 0) return parsed;
        const auto setup = ParseCliNumber(positional[1], kSetupCount);
        if (!setup || *setup < 1) return Usage("SETUP must be 1..4");
        const auto channel = ParseCliNumber(positional[2], kChannelCount);
        if (!channel || *channel < 1) return Usage("CHANNEL must be 1..6");
        return Fit(positional, static_cast<int>(*setup) - 1, static_cast<int>(*channel) - 1,
                   request);
    }

private:
    int Usage(const std::string& problem) {
        m_err << "vantrel-cli: autoeq: " << problem << " (see vantrel-cli --help)\n";
        return 2;
    }

    int Fail(const std::string& problem) {
        m_err << "vantrel-cli: autoeq: " << problem << "\n";
        return 1;
    }

    std::optional<std::string> Option(const char* name) const {
        const auto it = m_options.find(name);
        if (it == m_options.end()) return std::nullopt;
        return it->second;
    }

    // The options into the request; 0, or the exit code of the problem found.
    int ParseOptions(FitRequest& request) {
        if (const auto into = Option("--into")) {
            if (*into == "points") {
                request.Controls = FitControls::Points;
            } else if (*into == "bands") {
                request.Controls = FitControls::Bands;
            } else if (*into != "both") {
                return Usage("--into takes points, bands or both");
            }
        }
        if (const auto range = Option("--range")) {
            const std::size_t colon = range->find(':');
            const auto lo = Number(range->substr(0, colon));
            const auto hi =
                colon == std::string::npos ? std::nullopt : Number(range->substr(colon + 1));
            if (!lo || !hi || !(*lo >= kMinFreq) || !(*hi > *lo) || !(*hi <= kMaxFreq)) {
                return Usage("--range takes LO:HI, two rising frequencies within 16..20893 Hz");
            }
            request.LowHz = *lo;
            request.HighHz = *hi;
        }
        if (const auto boost = Option("--max-boost")) {
            const auto db = Number(*boost);
            if (!db || *db < 0.0) return Usage("--max-boost takes a number of dB, 0 or more");
            request.MaxBoostDb = *db;
        }
        if (const auto smoothing = Option("--smoothing")) {
            if (*smoothing != "3" && *smoothing != "6" && *smoothing != "12") {
                return Usage("--smoothing takes 3, 6 or 12 (1/N octave)");
            }
            request.SmoothingFraction = *Number(*smoothing);
        }
        if (const auto with = Option("--measured-with")) {
            if (*with != "current" && *with != "flat") {
                return Usage("--measured-with takes current or flat");
            }
            m_measuredWithCurrent = *with == "current";
        }
        for (const char* name : {"--bass", "--tilt"}) {
            if (const auto text = Option(name)) {
                const auto db = Number(*text);
                if (!db || std::abs(*db) > kMaxCarShapeDb) {
                    return Usage(std::string(name) + " takes a number of dB within -24..24");
                }
                (name[2] == 'b' ? request.Target.BassDb : request.Target.TiltDbPerDecade) = *db;
            }
        }
        const std::string target = Option("--target").value_or("car");
        if (target == "flat") {
            request.Target.Kind = TargetKind::Flat;
        } else if (target == "car") {
            request.Target.Kind = TargetKind::Car;
        } else if (target == "trend") {
            request.Target.Kind = TargetKind::Trend;
        } else {
            request.Target.Kind = TargetKind::File;
            m_targetFile = target;
        }
        if (request.Target.Kind != TargetKind::Car && (Option("--bass") || Option("--tilt"))) {
            m_out << "note: --bass and --tilt shape the car target only\n";
        }
        return 0;
    }

    int Fit(const std::vector<std::string>& args, int setup, int channel, FitRequest& request) {
        const std::string& preset = args[0];
        ParameterModel model;
        InitSetups(model);
        if (!LoadPresetFile(model, preset)) return Fail("cannot read the preset file " + preset);
        if (request.Target.Kind == TargetKind::File) {
            const TargetFileResult file = LoadTargetFile(m_targetFile);
            if (!file.Target) {
                return Fail("cannot read the target " + m_targetFile + ": " + file.Error);
            }
            request.Target.File = *file.Target;
        }
        for (std::size_t m = 3; m < args.size(); ++m) {
            const MeasurementResult read = LoadMeasurement(args[m]);
            if (!read.Data)
                return Fail("cannot read the measurement " + args[m] + ": " + read.Error);
            request.Measurements.push_back(CurveFromMeasurement(*read.Data));
        }
        ChannelRecord& record = model.Setups[At(setup)].Channels[At(channel)];
        if (m_measuredWithCurrent) {
            const ChannelRecord current = record;
            request.CurrentEq = [current](const std::vector<double>& hz) {
                return ChannelEqExactDb(current, hz);
            };
        }
        const EqCapabilities caps = AmplifierEqCapabilities();
        const FitResult fit = FitEq(request, caps);
        if (!fit.Ok) return Fail("no fit: " + fit.Error + "; " + preset + " is unchanged");
        const bool wasBypassed = record.EQBypass != 0;
        ApplyEqSettings(record, fit.Eq);
        if (!SavePresetFile(model, preset)) return Fail("cannot write the preset file " + preset);

        const std::string where =
            "setup " + std::to_string(setup + 1) + " channel " + std::to_string(channel + 1);
        for (std::size_t j = 0; j < record.CustomEQ.size(); ++j) {
            const EqPoint& p = record.CustomEQ[j];
            m_out << where << " point " << j + 1 << ": ";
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
        if (channel >= EffectiveChannelCount(model)) {
            m_out << "note: the preset describes " << EffectiveChannelCount(model)
                  << " channels; channel " << channel + 1 << " is kept in the file only\n";
        }
        m_out << FiguresLine(fit) << '\n';
        return 0;
    }

    static std::size_t At(int i) { return static_cast<std::size_t>(i); }

    std::ostream& m_out;
    std::ostream& m_err;
    std::map<std::string, std::string> m_options;
    bool m_measuredWithCurrent = false;
    std::string m_targetFile;
};

}  // namespace

int RunAutoEqCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    AutoEq command(out, err);
    return command.Run(args);
}

}  // namespace vantrel
