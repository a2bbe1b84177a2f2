// LoudnessReport: the master's and the active deck's loudness, by ear.
#include "gui/presenter/loudness_report.h"

#include <cmath>

#include <fmt/format.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// Patterns are translated strings known only at run time, so fmt::runtime skips the compile-time
// check; placeholders that do not match the values make fmt throw a format error.
std::string format(const std::string& pattern, const auto&... values) {
    return fmt::format(fmt::runtime(pattern), values...);
}

/// One decimal, never "-0.0".
std::string tenths(double value) {
    // Rounding first lets small negatives collapse to zero, and the comparison also catches -0.0:
    // -0.04 gives "0.0", -0.06 gives "-0.1".
    const double rounded = std::round(value * 10.0) / 10.0;
    return fmt::format("{:.1f}", rounded == 0.0 ? 0.0 : rounded);
}

std::string lufs(double value) {
    // Any non-finite value, minus infinity or NaN, reads "silent" instead of a number.
    return std::isfinite(value) ? format(_("{} LUFS"), tenths(value)) : _("silent");
}

std::string dbtp(double value) {
    return std::isfinite(value) ? format(_("{} dBTP"), tenths(value)) : _("silent");
}

}  // namespace

LoudnessReport::LoudnessReport(Mixer& mixer, const MasterLoudnessMeter& meter,
                               std::function<const DeckLoudnessNormalizer*()> normalizer,
                               std::function<void(const std::string&)> say)
    : mixer_(mixer), meter_(meter), normalizer_(std::move(normalizer)), say_(std::move(say)) {}

void LoudnessReport::report() const {
    if (say_)
        say_(text());
}

std::string LoudnessReport::text() const {
    std::optional<DeckLoudnessNormalizer::DeckStatus> status;
    std::string name;
    const Deck* deck = mixer_.get_deck(mixer_.active_deck_index.load());
    // The normaliser is asked for on every call because it can be gone after audio shutdown; with
    // no callback or a null answer the deck part is left out.
    const DeckLoudnessNormalizer* normalizer = normalizer_ ? normalizer_() : nullptr;
    // Without an active deck, status stays empty and compose returns the master sentence alone.
    if (deck != nullptr && normalizer != nullptr) {
        status = normalizer->status(deck->deck_id);
        name = deck->name();
    }
    return compose(meter_.reading(), name, status);
}

std::string LoudnessReport::compose(const MasterLoudnessMeter::Reading& master,
                                    const std::string& deck_name,
                                    const std::optional<DeckLoudnessNormalizer::DeckStatus>& deck) {
    using State = DeckLoudnessNormalizer::DeckStatus::State;
    std::string text = format(_("Master: short-term {}, integrated {}, true peak {}."),
                              lufs(master.short_term_lufs), lufs(master.integrated_lufs),
                              dbtp(master.true_peak_dbtp));
    if (!deck)
        return text;
    switch (deck->state) {
        case State::measured:
            // Only the measured state dereferences measurement, so a status in that state must
            // hold one.
            text += " " + format(_("{}: {}, gain {} dB"), deck_name,
                                 lufs(deck->measurement->integrated_lufs), tenths(deck->gain_db));
            break;
        case State::measuring:
            // Files ffmpeg decodes have no length ahead: no share to tell.
            if (deck->progress > 0.0)
                text += " " + format(_("{}: measuring loudness, {}%"), deck_name,
                                     static_cast<int>(deck->progress * 100.0));
            else
                text += " " + format(_("{}: measuring loudness"), deck_name);
            break;
        case State::unreadable:
            text += " " + format(_("{}: loudness unknown"), deck_name);
            break;
        // State none adds nothing, so the text is the master sentence alone.
        case State::none:
            break;
    }
    return text;
}

}  // namespace tarvio
