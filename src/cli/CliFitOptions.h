#pragma once

// What autoeq and autotune read alike: options with their values, numbers, and the fit's
// target, range, controls and boost.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/autoeq/Fitter.h"

namespace vantrel {

struct CliArguments {
    std::vector<std::string> Positional;
    std::map<std::string, std::string> Options;  // "--name" -> value
    std::string Problem;                         // the usage problem; empty when none

    std::optional<std::string> Option(const std::string& name) const;
};

// Splits arguments into positional ones and options (`--name value` or `--name=value`), each
// option one of `known`.
CliArguments SplitCliArguments(const std::vector<std::string>& args,
                               const std::vector<std::string>& known);

// --target flat|car|trend|FILE, --range LO:HI, --into points|bands|both and --max-boost DB into
// the request (a target file is only named: LoadFitTarget reads it). Empty, or the usage problem.
std::string ParseFitOptions(const CliArguments& arguments, FitRequest& request,
                            std::string& targetFile);

// Reads a target file into `target`; empty, or what is wrong with it.
std::string LoadFitTarget(const std::string& file, TargetSpec& target);

}  // namespace vantrel
