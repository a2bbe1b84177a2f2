// TrackEndAlarm: one warning per pass before the end of a file.
#include "gui/presenter/track_end_alarm.h"

#include <fmt/format.h>

#include "utils/i18n.h"

namespace tarvio {

void TrackEndAlarm::set_warning_seconds(int seconds) {
    // Negative values are clamped to 0, which switches the warning off. Clearing the armed flags
    // makes every deck be seen above the new point again before it can warn.
    warning_seconds_ = seconds < 0 ? 0 : seconds;
    armed_.clear();
}

std::vector<std::string> TrackEndAlarm::check(const std::vector<DeckTiming>& decks) {
    std::vector<std::string> warnings;
    if (warning_seconds_ <= 0)
        return warnings;
    for (const auto& deck : decks) {
        // Live decks and files without a known length have no end to warn about, and they lose
        // their armed state.
        if (deck.live || deck.duration_seconds <= 0.0) {
            armed_.erase(deck.deck_id);
            continue;
        }
        const double remaining = deck.duration_seconds - deck.position_seconds;
        // A deck first seen already below the point starts disarmed and is not warned about in
        // that pass.
        bool& armed = armed_[deck.deck_id];
        if (remaining > warning_seconds_) {
            armed = true;
            continue;
        }
        // Example at 10 s: a remaining time of 12 arms the deck. The next poll at 9.5 disarms it
        // and warns once. Later polls below 10 find it disarmed and stay silent.
        const bool was_armed = armed;
        armed = false;
        if (was_armed && deck.playing && !deck.looping && deck.heard)
            warnings.push_back(text(deck.name, warning_seconds_));
    }
    return warnings;
}

std::string TrackEndAlarm::text(const std::string& deck_name, int seconds) {
    return fmt::format(fmt::runtime(ngettext("{}: {} second left", "{}: {} seconds left",
                                             static_cast<unsigned long>(seconds))),
                       deck_name, seconds);
}

}  // namespace tarvio
