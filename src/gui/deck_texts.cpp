/*
 * Builds the texts and meter values shown for decks from a Deck's flags, paths and device names,
 * filling translated patterns with fmt at run time. The status cell tests its cases in a fixed
 * priority: missing, error, connecting, playing, paused, stopped, empty. Both the status cell and
 * the active-deck text treat a playing stream whose handler still awaits audio as connecting.
 */
#include "gui/deck_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "audio/decks/deck.h"
#include "audio/sources/stream_handler.h"
#include "config/defaults.h"
#include "utils/i18n.h"
#include "utils/url_redaction.h"

namespace tarvio {

namespace {

constexpr const char* PLAY_MARK = "\xE2\x96\xB6";    // U+25B6
constexpr const char* RECORD_MARK = "\xE2\x8F\xBA";  // U+23FA
constexpr const char* PAUSE_MARK = "\xE2\x8F\xB8";   // U+23F8
constexpr const char* STOP_MARK = "\xE2\x8F\xB9";    // U+23F9

std::string format_text(const std::string& pattern, const std::string& value) {
    // The pattern comes from the translation, so fmt::runtime skips compile-time checking and the
    // pattern is parsed when called.
    return fmt::format(fmt::runtime(pattern), value);
}

}  // namespace

int fraction_to_percent(double fraction) {
    // std::lround rounds halves away from zero: 0.125 gives 12.5 and then 13, and -0.125 gives
    // -13.
    return static_cast<int>(std::lround(fraction * 100.0));
}

std::string balance_text(int percent) {
    if (percent == 0)
        return _("Center");
    if (percent < 0)
        return fmt::format(fmt::runtime(_("Left {}%")), std::abs(percent));
    return fmt::format(fmt::runtime(_("Right {}%")), percent);
}

std::string mode_display_name(std::string_view mode) {
    if (mode == MODE_MIXER)
        return _("Mixer");
    if (mode == MODE_SOLO)
        return _("Solo");
    if (mode == MODE_AUTOMATIC)
        return _("Automatic");
    if (mode == MODE_MULTIROOM)
        return _("Multiroom");
    return std::string(mode);
}

std::string trimmed(const std::string& text) {
    constexpr const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    // For "  ab " first is 2 and last is 3, which keeps "ab"; a text of blanks only already
    // returned empty above.
    return text.substr(first, last - first + 1);
}

std::string base_name(const std::string& path) {
    // A path ending in a separator has an empty file name, so it gives an empty text.
    return std::filesystem::path(path).filename().string();
}

std::string deck_state_word(std::string_view state) {
    if (state == DECK_STATE_EMPTY)
        return _("Empty");
    if (state == DECK_STATE_LOADED)
        return _("Loaded");
    if (state == DECK_STATE_PLAYING)
        return _("Playing");
    if (state == DECK_STATE_PAUSED)
        return _("Paused");
    if (state == DECK_STATE_ERROR)
        return _("Error");
    return std::string(state);
}

namespace {

// A playing stream deck not heard yet (see StreamDeckWatch).
bool awaiting_audio(const Deck& deck) {
    if (!deck.is_stream())
        return false;
    // Null when the deck has no handler or one of another type, which counts as not awaiting.
    auto stream = std::dynamic_pointer_cast<StreamHandler>(deck.stream_handler());
    return stream && stream->awaiting_audio();
}

}  // namespace

std::string deck_status_mark(const Deck& deck, bool missing, bool recording) {
    // Checked first, so a missing source hides even an error or playing state.
    if (missing || deck.is_missing_input())
        return _("missing");
    const std::string_view state = Deck::state_text(deck.state());
    if (state == DECK_STATE_ERROR)
        return _("Error");
    // Must come before the plain playing test, or a silent stream would show the play mark.
    if (deck.is_playing.load() && awaiting_audio(deck))
        return recording ? _("Connecting") + " " + RECORD_MARK : _("Connecting");
    if (deck.is_playing.load())
        return recording ? std::string(PLAY_MARK) + " " + RECORD_MARK : PLAY_MARK;
    if (deck.is_paused.load())
        return PAUSE_MARK;
    // Any other non-empty state, such as Loaded, is shown as stopped.
    if (state != DECK_STATE_EMPTY)
        return STOP_MARK;
    return {};
}

std::string deck_file_column(const Deck& deck, bool missing) {
    const std::optional<std::string> source = deck.file_path();
    // No source means an empty cell, for inputs too.
    if (!source || source->empty())
        return {};
    if (deck.is_soundcard_input()) {
        std::string text = format_text(_("[Input] {}"), deck.soundcard_device_name().value_or(""));
        if (deck.is_missing_input())
            text += " (" + _("Input missing") + ")";
        return text;
    }
    if (deck.is_stream())
        return redact_url_password(*source);  // a login in the address keeps its password hidden
    std::string text = base_name(*source);
    if (missing)
        text += " (" + _("File missing") + ")";
    return text;
}

std::string deck_output_column(const Deck& deck) {
    if (deck.output_device_id())
        return deck.output_device_name();
    return _("Main device");
}

std::string active_deck_status_text(const Deck& deck, bool missing) {
    const std::optional<std::string> source = deck.file_path();
    const bool has_source = source && !source->empty();
    std::string text;
    if (missing) {
        text = format_text(_("Error - file not found: {}"),
                           has_source ? base_name(*source) : _("Unknown file"));
        if (has_source)
            text += "\n" + *source;
    } else if (deck.is_missing_input()) {
        text = format_text(_("Error - input not found: {}"),
                           deck.soundcard_device_name().value_or(""));
    } else {
        text = deck.is_playing.load() && awaiting_audio(deck)
                   ? _("Connecting")
                   : deck_state_word(Deck::state_text(deck.state()));
        if (has_source) {
            // A sound card input shows its source text whole, a file only its base name.
            text += " - " + (deck.is_stream()            ? redact_url_password(*source)
                             : deck.is_soundcard_input() ? *source
                                                         : base_name(*source));
        }
    }
    // Added after every branch, the error ones included.
    if (const auto intro = deck.intro_file(); intro && !intro->empty())
        text += "\n" + _("Intro") + ": " + base_name(*intro);
    return text;
}

LevelReading level_reading(bool playing, double level_db) {
    if (!playing)
        return {"-inf dB", 0, LevelBand::green};
    LevelReading reading;
    // Levels from -60 to -59 dB already read -inf dB, and their bar value truncates to 0.
    reading.text = level_db > -59.0 ? fmt::format("{:.1f} dB", level_db) : "-inf dB";
    // Maps -60 dB to 0 and 0 dB to 100: -30 dB gives 50 and -6 dB gives 90. The clamp and the
    // truncating cast keep the result within 0 to 100.
    const double fill = (level_db + 60.0) / 60.0 * 100.0;
    reading.bar_value = static_cast<int>(std::clamp(fill, 0.0, 100.0));
    // The bands follow the level itself: red above -3 dB, amber above -12 dB.
    reading.band = level_db > -3.0    ? LevelBand::red
                   : level_db > -12.0 ? LevelBand::amber
                                      : LevelBand::green;
    return reading;
}

int level_fill_width(int bar_value, int width) {
    // A bar two pixels wide or less has no room to fill.
    if (bar_value <= 0 || width <= 2)
        return 0;
    // Fills the width minus two pixels: bar value 50 in a 102-pixel bar gives 50.
    return static_cast<int>(bar_value / 100.0 * (width - 2));
}

}  // namespace tarvio
