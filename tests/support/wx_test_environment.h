// Helpers for GoogleTest binaries that need wxWidgets (GUI tests run under
// their own Xvfb display, see tests/run_gui_test.sh). Add
// wx_test_environment.cpp to the test's SOURCES: it starts wx once before
// the first test and cleans it up after the last.
#pragma once

#include <functional>

namespace tarvio::test {

/// Runs the wx event loop until `done` is true or `max_iterations` passes
/// of pending events and idle handling have been made; true when `done`.
bool process_events_until(const std::function<bool()>& done, int max_iterations = 200);

/// Handles every pending event once (layout, show and paint requests).
void flush_events();

}  // namespace tarvio::test
