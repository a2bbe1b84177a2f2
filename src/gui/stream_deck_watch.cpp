/*
 * Watches playing stream decks for missing audio. Each poll compares a deck's frames-heard count
 * with the count kept in its episode, marks the deck while no frames arrive, and announces once
 * after kNoAudioTime of silence. Episodes are kept by deck id; one ends when its deck stops
 * playing or stops being a stream, and a changed address starts a new one.
 */
#include "gui/stream_deck_watch.h"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/sources/stream_handler.h"
#include "utils/i18n.h"
#include "utils/url_redaction.h"

namespace tarvio {

StreamDeckWatch::StreamDeckWatch(Mixer& mixer, Callbacks callbacks)
    : mixer_(mixer), callbacks_(std::move(callbacks)) {}

std::string StreamDeckWatch::no_audio_text(const std::string& deck_name,
                                           const std::string& address) {
    return fmt::format(fmt::runtime(_("{}: no audio from {}")), deck_name,
                       redact_url_password(address));
}

void StreamDeckWatch::poll(Clock::time_point now) {
    for (int index = 0; index < mixer_.num_decks; ++index) {
        Deck* deck = mixer_.get_deck(index);
        if (deck == nullptr)
            continue;
        const int id = deck->deck_id;
        std::shared_ptr<StreamHandler> stream;
        if (deck->is_stream() && deck->is_playing.load())
            stream = std::dynamic_pointer_cast<StreamHandler>(deck->stream_handler());
        if (!stream) {
            // Stopped, paused, or no longer a stream: the episode is over.
            if (episodes_.erase(id) > 0)
                set_mark_(*deck, false);
            continue;
        }
        const std::uint64_t heard = stream->frames_heard();
        auto found = episodes_.find(id);
        // The baseline is the count at Play, so only frames heard after that clear the connecting
        // mark.
        if (found == episodes_.end() || found->second.address != stream->url()) {
            // Play: connecting until the first audio is heard.
            episodes_[id] = Episode{stream->url(), heard, now, false};
            set_mark_(*deck, true);
            continue;
        }
        Episode& episode = found->second;
        if (heard != episode.frames_heard) {
            // Audio arrives: the deck plays as it shows.
            episode.frames_heard = heard;
            episode.quiet_since = now;
            episode.told = false;
            set_mark_(*deck, false);
            continue;
        }
        // Example: Play at 0 s with no frames. Polls at 1 s to 4 s stop here. At 5 s the
        // difference is no longer below kNoAudioTime, so the message goes out; told keeps later
        // polls quiet until audio returns.
        if (episode.told || now - episode.quiet_since < kNoAudioTime)
            continue;
        episode.told = true;
        set_mark_(*deck, true);
        if (callbacks_.announce)
            callbacks_.announce(no_audio_text(deck->name(), episode.address));
    }
}

void StreamDeckWatch::set_mark_(Deck& deck, bool awaiting) {
    // A deck stopped or given another source has a new handler (or none),
    // which starts unmarked.
    auto stream = std::dynamic_pointer_cast<StreamHandler>(deck.stream_handler());
    // deck_changed fires only when the handler's result differs from the mark asked for, so polls
    // that leave the mark as it was cause no refresh. A deck without a stream handler is left
    // alone.
    const bool changed = stream && stream->set_awaiting_audio(awaiting) != awaiting;
    if (changed && callbacks_.deck_changed)
        callbacks_.deck_changed(deck.deck_id);
}

}  // namespace tarvio
