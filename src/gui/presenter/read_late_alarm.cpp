/*
 * Compares each deck's late-frame count with the count kept from the previous poll. It returns at
 * most one report, for the first deck whose count grew, and then stays quiet for kQuietSeconds.
 */
#include "gui/presenter/read_late_alarm.h"

#include <fmt/format.h>

#include "utils/i18n.h"

namespace tarvio {

std::string ReadLateAlarm::text(const std::string& deck_name) {
    return fmt::format(fmt::runtime(_("{}: the file could not be read fast enough")), deck_name);
}

std::vector<std::string> ReadLateAlarm::check(double now, const std::vector<DeckTiming>& decks) {
    const DeckTiming* late = nullptr;
    for (const auto& deck : decks) {
        // A deck seen for the first time starts at zero, so any late frames it already has count
        // as new.
        std::uint64_t& seen = seen_[deck.deck_id];
        if (deck.late_frames > seen && late == nullptr)
            late = &deck;
        seen = deck.late_frames;
    }
    // The counts were already updated above, so a rise that falls inside the quiet time is
    // dropped, not reported later.
    if (late == nullptr || now - last_report_ < kQuietSeconds)
        return {};
    last_report_ = now;
    return {text(late->name)};
}

}  // namespace tarvio
