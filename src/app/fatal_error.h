// The program's last resort for an exception nothing else caught: it is
// logged, written to standard error and shown in a message box when a
// display is up, before the program exits with a failure status. Without
// it, the toolkit would end the program with a bare "Unhandled unknown
// exception" on standard error, which a user who cannot see a terminal
// never hears of.
//
// Threads: user-interface thread (the toolkit calls the handlers there).
#pragma once

#include <string>

namespace tarvio {

/// What the exception being handled says: its what() text, or a plain
/// description for something that is not a std::exception. Call it only
/// inside a catch block (or a handler the toolkit calls from one).
std::string describe_current_exception();

/// Logs `what` at critical level, writes it to standard error and, with
/// `show_box`, shows it in a modal error box saying the program closes.
void report_fatal_error(const std::string& what, bool show_box);

/// Logs `what` as an error and shows it in a modal error box saying the
/// program goes on.
void report_unexpected_error(const std::string& what);

}  // namespace tarvio
