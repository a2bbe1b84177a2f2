// The command line: tarvio [-h] [project].
//
// Parsed before anything else happens (no logging, no settings, no window),
// with the layout and exit statuses of the classic argparse tools: help on
// standard output and status 0; a usage error on standard error and status
// 2 for a second positional argument or an unknown option.
//
// Threads: main thread, at start.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvio {

struct Arguments {
    /// The project file named on the command line, as typed.
    std::optional<std::string> project;
    /// Set when the program must end at once with this status (help shown,
    /// or a usage error).
    std::optional<int> exit_status;
};

/// Parses the arguments after the program name; help goes to `out`,
/// usage errors to `err`.
Arguments parse_arguments(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err);

}  // namespace tarvio
