// The toolkit's own cost for the position timer's refreshes, measured beside
// the main window's idle CPU: a frame of the window's size holding only the
// window's active-deck panel (the same controls, with the same idle-cost
// limits), refreshed every 250 ms as the window refreshes a playing deck
// that loops a 20-second file: the position slider set to p / d x 1000, the
// position text once a second, the level text when it changes (never, for a
// steady tone). No audio, no deck list, no program behind it.
//
// Threads: the user-interface thread, with the toolkit started and before
// the application's main loop runs (it turns a loop of its own).
#pragma once

namespace tarvio::bench {

/// Share of one core used by the interface thread over `seconds`, measured
/// after `settle_seconds` of the same refreshes; negative when the frame's
/// timers never ran.
double refresh_reference_share(double settle_seconds, double seconds);

}  // namespace tarvio::bench
