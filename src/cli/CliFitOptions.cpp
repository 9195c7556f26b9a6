/*
 * Reads the command-line parts that autoeq and autotune share. SplitCliArguments separates
 * positionals from known options, and ParseFitOptions turns the options into a FitRequest and a
 * target file name. LoadFitTarget reads that file afterwards; parsing only checks that the file
 * exists.
 */
#include "cli/CliFitOptions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/model/Scales.h"
#include "core/platform/IniFile.h"

namespace vantrel {

std::optional<std::string> CliArguments::Option(const std::string& name) const {
    const auto it = Options.find(name);
    if (it == Options.end()) return std::nullopt;
    return it->second;
}

// Anything starting with -- is an option, named by the text before any '='; "--range=40:200" and
// "--range 40:200" both store "40:200". The first unknown or valueless option stops the split with
// Problem set. A repeated option keeps its last value, and a value after a space is taken even
// when it starts with --.
CliArguments SplitCliArguments(const std::vector<std::string>& args,
                               const std::vector<std::string>& known) {
    CliArguments out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            out.Positional.push_back(arg);
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            out.Problem = "unknown option " + name;
            return out;
        }
        if (equals != std::string::npos) {
            out.Options[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            out.Options[name] = args[++i];
        } else {
            out.Problem = name + " needs a value";
            return out;
        }
    }
    return out;
}

std::string ParseFitOptions(const CliArguments& arguments, FitRequest& request,
                            std::string& targetFile) {
    // An option that is not given leaves its request fields as they were.
    if (const auto into = arguments.Option("--into")) {
        if (*into == "points") {
            request.Controls = FitControls::Points;
        } else if (*into == "bands") {
            request.Controls = FitControls::Bands;
        } else if (*into == "both") {
            request.Controls = FitControls::Both;
        } else {
            return "--into takes points, bands or both";
        }
    }
    if (const auto range = arguments.Option("--range")) {
        // "40:200" gives 40 and 200; without a colon, hi stays empty and the range is refused.
        const std::size_t colon = range->find(':');
        const auto lo = ParseWholeReal(range->substr(0, colon));
        const auto hi =
            colon == std::string::npos ? std::nullopt : ParseWholeReal(range->substr(colon + 1));
        // Written as negated comparisons, so a value that compares false with everything, such as
        // NaN, fails as well.
        if (!lo || !hi || !(*lo >= kMinFreq) || !(*hi > *lo) || !(*hi <= kMaxFreq)) {
            return "--range takes LO:HI, two rising frequencies within 16..20893 Hz";
        }
        request.LowHz = *lo;
        request.HighHz = *hi;
    }
    if (const auto boost = arguments.Option("--max-boost")) {
        const auto db = ParseWholeReal(*boost);
        if (!db || *db < 0.0) return "--max-boost takes a number of dB, 0 or more";
        request.MaxBoostDb = *db;
    }
    // Without --target the car target is used.
    const std::string target = arguments.Option("--target").value_or("car");
    targetFile.clear();
    if (target == "flat") {
        request.Target.Kind = TargetKind::Flat;
    } else if (target == "car") {
        request.Target.Kind = TargetKind::Car;
    } else if (target == "trend") {
        request.Target.Kind = TargetKind::Trend;
    } else if (std::error_code ec; target.empty() || !std::filesystem::exists(target, ec)) {
        // A word that is neither a target nor a file is mistyped, not a file gone missing.
        return "--target takes flat, car, trend or a file" +
               (target.empty() ? std::string() : ": there is no file '" + target + "'");
    } else {
        request.Target.Kind = TargetKind::File;
        targetFile = target;
    }
    return {};
}

std::string LoadFitTarget(const std::string& file, TargetSpec& target) {
    const TargetFileResult read = LoadTargetFile(file);
    // On failure the target is left untouched.
    if (!read.Target) return "cannot read the target " + file + ": " + read.Error;
    target.File = *read.Target;
    return {};
}

}  // namespace vantrel
