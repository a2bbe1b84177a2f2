// TrackEndAlarm: warns once per pass when a playing file deck that does not
// loop reaches the set number of seconds before its end ("Deck 1: 10
// seconds left"). Only decks heard in the current mode are spoken for; a
// deck that crosses the point unheard is not warned about in that pass. The
// warning re-arms when the deck's remaining time is above the point again
// (a seek back, a restart, a new file).
//
// Threads: the user-interface thread (the window's position timer).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "gui/presenter/deck_timing.h"

namespace tarvio {

class TrackEndAlarm {
  public:
    /// 0 switches the warning off.
    explicit TrackEndAlarm(int warning_seconds = 10) : warning_seconds_(warning_seconds) {}

    void set_warning_seconds(int seconds);
    int warning_seconds() const { return warning_seconds_; }

    /// One poll of the decks: the warnings to speak now, in deck order.
    std::vector<std::string> check(const std::vector<DeckTiming>& decks);

    /// The warning text for one deck.
    static std::string text(const std::string& deck_name, int seconds);

  private:
    int warning_seconds_;
    /// Deck number -> the warning may fire (the deck was seen before the point).
    std::unordered_map<int, bool> armed_;
};

}  // namespace tarvio
