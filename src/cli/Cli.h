#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Clock.h"

namespace vantrel {

// Runs one vantrel-cli command line (without the program name) and returns the exit code:
// 0 success, 1 the amplifier or the link failed, 2 a usage error.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           Clock& clock = SystemClock());

// A whole argument as an unsigned number, decimal or 0x-prefixed hex, at most `max`; nothing for
// anything else (signs, blanks, trailing text).
std::optional<unsigned long> ParseCliNumber(const std::string& text, unsigned long max);

// A setup or channel as the window numbers them, 1..count, turned into its index 0..count-1;
// nothing for anything else.
std::optional<unsigned long> ParseCliOrdinal(const std::string& text, unsigned long count);

// What went wrong with the adaptor at `adaptor` (HOST:PORT): nothing listens there when the
// connection was refused, else it gave no valid reply.
std::string AdaptorProblem(const std::string& adaptor, bool refused);

// How a command that works on files reports a problem: "vantrel-cli: COMMAND: problem" on `err`;
// Usage points to --help and gives exit code 2, Fail gives 1.
struct CliReport {
    std::ostream& err;
    std::string command;

    int Usage(const std::string& problem) const;
    int Fail(const std::string& problem) const;
};

}  // namespace vantrel
