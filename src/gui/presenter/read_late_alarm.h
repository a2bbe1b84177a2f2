// ReadLateAlarm: tells the presenter when a deck played silence because its
// file could not be read fast enough ("Deck 1: the file could not be read
// fast enough"), at most once every ten seconds, however many decks or
// episodes there are. The render thread only counts the silent frames on
// the deck's reader; this alarm compares the counts between polls.
//
// Threads: the user-interface thread (the window's position timer).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/presenter/deck_timing.h"

namespace tarvio {

class ReadLateAlarm {
  public:
    static constexpr double kQuietSeconds = 10.0;

    /// One poll of the decks at `now` (seconds, monotonic): the report to
    /// give now, if any.
    std::vector<std::string> check(double now, const std::vector<DeckTiming>& decks);

    static std::string text(const std::string& deck_name);

  private:
    std::unordered_map<int, std::uint64_t> seen_;  // deck number -> late frames at the last poll
    double last_report_ = -1e18;
};

}  // namespace tarvio
