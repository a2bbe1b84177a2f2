// PresenterReports: the texts of the reports a presenter asks for with a
// key (Playback > Reports): the active deck's times, every playing deck's
// remaining time, the levels, the on-air state and the last status message.
// Built from plain values, so they are tested without a window; the
// window's PresenterEar gathers the values and speaks the texts.
//
// Threads: pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/presenter/deck_timing.h"

namespace tarvio {

class PresenterReports {
  public:
    /// Levels below this (dBFS) are reported as "silent".
    static constexpr double SILENT_BELOW_DB = -60.0;

    enum class StreamState { off, connected, reconnecting };

    struct OnAir {
        bool recording = false;
        /// Local clock time the recording started, as H:MM.
        std::string recording_since;
        /// The recording's file name (without its folder).
        std::string recording_file;
        StreamState stream = StreamState::off;
    };

    /// "Deck 1: 0:05 elapsed, 0:10 remaining, looping"; "Deck 2: live";
    /// "Deck 3: empty".
    static std::string active_deck(const DeckTiming& deck);
    /// "Deck 1: 0:10 remaining; Deck 3: live", in deck order, or
    /// "No deck is playing".
    static std::string playing_decks(const std::vector<DeckTiming>& decks);
    /// "Deck 1: -12 dB, Master: -6 dB"; "silent" below -60 dB.
    static std::string levels(const DeckTiming& active_deck, double master_db);
    /// "Recording since 21:05, file show.wav. Livestream connected".
    static std::string on_air(const OnAir& state);
    /// The last status message, or "No message yet".
    static std::string last_message(const std::optional<std::string>& message);

    /// A level in whole dB, or "silent".
    static std::string level_text(double db);
    /// The remaining time of a deck that has an end.
    static double remaining_seconds(const DeckTiming& deck);
};

}  // namespace tarvio
