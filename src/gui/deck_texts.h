// The texts and numbers the main window shows for decks, modes and levels,
// composed from a deck's state: the deck list's cells, the active-deck
// status text, percent and balance texts, mode names and the level meter's
// reading. Kept apart from the controls so they can be checked without a
// window.
//
// Threads: any thread (they read a deck through its thread-safe getters).
#pragma once

#include <string>
#include <string_view>

namespace tarvio {

class Deck;

/// A stored fraction (volume 0 ... 1, balance -1 ... 1) in whole percent,
/// rounded to the nearest number.
int fraction_to_percent(double fraction);

/// "Center" for 0, "Left {}%" with the absolute value below 0, "Right {}%"
/// above.
std::string balance_text(int percent);

/// "Mixer", "Solo", "Automatic", "Multiroom"; any other mode unchanged.
std::string mode_display_name(std::string_view mode);

/// The text without leading and trailing white space.
std::string trimmed(const std::string& text);

/// The file name of a path, without its folders.
std::string base_name(const std::string& path);

/// "Empty", "Loaded", "Playing", "Paused", "Error"; another state as it is.
std::string deck_state_word(std::string_view state);

/// The deck list's Status cell: "missing" (a missing file or sound card
/// input), "Error", "Connecting" (a playing stream not heard yet, see
/// StreamDeckWatch), the play mark (with the
/// record mark while the deck is recorded), the pause mark, the stop mark
/// or nothing.
std::string deck_status_mark(const Deck& deck, bool missing, bool recording);
/// The File cell: nothing, "[Input] {}" (with the "Input missing" suffix),
/// the URL, or the base name (with the "File missing" suffix).
std::string deck_file_column(const Deck& deck, bool missing);
/// The Output cell: the deck's own device name, or "Main device".
std::string deck_output_column(const Deck& deck);
/// The active-deck panel's status text (may hold line breaks); a missing
/// file or sound card input shows as an error, a playing stream not heard
/// yet as "Connecting".
std::string active_deck_status_text(const Deck& deck, bool missing);

/// Colour band of the level bar.
enum class LevelBand { green, amber, red };

/// What the level meter shows for a deck.
struct LevelReading {
    std::string text;  // "-12.3 dB" or "-inf dB"
    int bar_value;     // 0 ... 100
    LevelBand band;
};

/// The meter for a playing deck at `level_db` (its smoothed level, floor
/// -60), or for a deck that does not play.
LevelReading level_reading(bool playing, double level_db);

/// Width of the bar's filled part inside a bar `width` pixels wide.
int level_fill_width(int bar_value, int width);

}  // namespace tarvio
