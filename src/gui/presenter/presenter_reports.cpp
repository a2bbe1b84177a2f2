// PresenterReports: the texts of the on-demand reports.
#include "gui/presenter/presenter_reports.h"

#include <cmath>

#include <fmt/format.h>

#include "utils/helpers.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// Patterns are translated strings known only at run time, hence fmt::runtime instead of a
// compile-time checked format string.
std::string format(const std::string& pattern, const auto&... values) {
    return fmt::format(fmt::runtime(pattern), values...);
}

}  // namespace

double PresenterReports::remaining_seconds(const DeckTiming& deck) {
    const double remaining = deck.duration_seconds - deck.position_seconds;
    // Clamped at 0, so a position past the duration or a zero duration never reads as negative
    // time: position 12.5 of 10.0 gives 0.
    return remaining > 0.0 ? remaining : 0.0;
}

std::string PresenterReports::active_deck(const DeckTiming& deck) {
    // Empty and live decks are answered before the times, which they do not have.
    if (deck.empty)
        return format(_("{}: empty"), deck.name);
    if (deck.live)
        return format(_("{}: live"), deck.name);
    std::string text =
        format(_("{}: {} elapsed, {} remaining"), deck.name, format_time(deck.position_seconds),
               format_time(remaining_seconds(deck)));
    // Paused is checked before playing because a paused deck has playing false too; in the other
    // order it would read stopped.
    if (deck.paused)
        text += ", " + _("paused");
    else if (!deck.playing)
        text += ", " + _("stopped");
    if (deck.looping)
        text += ", " + _("looping");
    return text;
}

std::string PresenterReports::playing_decks(const std::vector<DeckTiming>& decks) {
    std::string text;
    for (const auto& deck : decks) {
        // Decks that are not playing, paused ones included, are left out, and the remaining items
        // are joined with "; ".
        if (!deck.playing)
            continue;
        if (!text.empty())
            text += "; ";
        if (deck.live)
            text += format(_("{}: live"), deck.name);
        else if (deck.looping)
            text += format(_("{}: {} remaining, looping"), deck.name,
                           format_time(remaining_seconds(deck)));
        else
            text += format(_("{}: {} remaining"), deck.name, format_time(remaining_seconds(deck)));
    }
    return text.empty() ? _("No deck is playing") : text;
}

std::string PresenterReports::level_text(double db) {
    // Written as a negated comparison so that NaN, which fails every comparison, also reads
    // silent, as does -60.5; -60.0 itself is reported.
    if (!(db >= SILENT_BELOW_DB))
        return _("silent");
    const long whole = std::lround(db);
    // lround rounds halves away from zero: -12.5 reads -13 dB.
    return format(_("{} dB"), whole == 0 ? 0L : whole);
}

std::string PresenterReports::levels(const DeckTiming& active_deck, double master_db) {
    // The deck's linear peak converts to dB as 20·log10: 0.5 gives about -6.0 dB and 0.25 about
    // -12.0, while a zero or negative peak becomes minus infinity, which level_text reads as
    // silent.
    const double deck_db = active_deck.peak > 0.0f
                               ? 20.0 * std::log10(static_cast<double>(active_deck.peak))
                               : -INFINITY;
    return format(_("{}: {}, Master: {}"), active_deck.name, level_text(deck_db),
                  level_text(master_db));
}

std::string PresenterReports::on_air(const OnAir& state) {
    std::string text = state.recording ? format(_("Recording since {}, file {}"),
                                                state.recording_since, state.recording_file)
                                       : _("Not recording");
    text += ". ";
    switch (state.stream) {
        case StreamState::connected:
            text += _("Livestream connected");
            break;
        case StreamState::reconnecting:
            text += _("Livestream reconnecting");
            break;
        case StreamState::off:
            text += _("Livestream off");
            break;
    }
    return text;
}

std::string PresenterReports::last_message(const std::optional<std::string>& message) {
    // A message that is present but empty counts as none.
    return message && !message->empty() ? *message : _("No message yet");
}

}  // namespace tarvio
