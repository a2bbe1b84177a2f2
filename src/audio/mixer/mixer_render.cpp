// Mixer: the render path. Everything here runs on the render thread: no
// allocation, no lock that another thread holds for long, no I/O (log lines
// go through RealtimeLog, at most one a second per kind).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>

#include "audio/effects/effect_chain.h"
#include "audio/engine/audio_loggers.h"
#include "audio/engine/status_text.h"
#include "audio/mixer/mixer.h"
#include "audio/realtime/block_math.h"
#include "audio/realtime/realtime_log.h"

namespace tarvio {

namespace {

double steady_seconds() noexcept {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void zero(float* block, std::size_t frames) noexcept {
    std::memset(block, 0, frames * 2 * sizeof(float));
}

/// Copies `count` frames of `audio` from `start` with the deck's gains,
/// repeating from the beginning of the file as often as needed (a loop
/// shorter than a block).
void copy_looping(const float* audio, std::size_t length, std::size_t start, float* out,
                  std::size_t count, float left, float right) noexcept {
    std::size_t done = 0;
    std::size_t pos = start;
    while (done < count) {
        std::size_t n = std::min(count - done, length - pos);
        block_math::copy_scaled_stereo(out + done * 2, audio + pos * 2, n, left, right);
        done += n;
        pos = 0;
    }
}

}  // namespace

void Mixer::_audio_callback(float* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time_info,
                            PaStreamCallbackFlags status) noexcept {
    (void)time_info;
    DeferredReleaser::ReaderScope scope(*releaser_);
    if (status != 0) {
        unsigned represented = _status_limiter.on_status(steady_seconds());
        if (represented > 1)
            RealtimeLog::instance().warn(mixer_log().get(),
                                         "Audio callback status: {} (occurred {}x)",
                                         StatusText(status).c_str(), represented);
        else if (represented == 1)
            RealtimeLog::instance().warn(mixer_log().get(), "Audio callback status: {}",
                                         StatusText(status).c_str());
    }
    // Blocks come at buffer_size frames; a larger request is served in
    // pieces of that size so that the scratch buffers always suffice.
    std::size_t done = 0;
    const auto total = static_cast<std::size_t>(frames);
    while (done < total) {
        const std::size_t n = std::min(block_capacity_, total - done);
        float* block = _master_block.data();
        try {
            _generate_audio(block, n);
            _process_master_bus(block, n);
            std::memcpy(output + done * 2, block, n * 2 * sizeof(float));
        } catch (const std::exception& e) {
            if (_callback_error_limiter.on_status(steady_seconds()) > 0)
                RealtimeLog::instance().error(mixer_log().get(), "Error in audio callback: {}",
                                              e.what());
            zero(output + done * 2, n);
        } catch (...) {
            if (_callback_error_limiter.on_status(steady_seconds()) > 0)
                RealtimeLog::instance().error(mixer_log().get(),
                                              "Error in audio callback: unknown error");
            zero(output + done * 2, n);
        }
        done += n;
    }
}

void Mixer::_process_master_bus(float* block, std::size_t frames) noexcept {
    block_math::scale(block, frames * 2,
                      static_cast<float>(master_volume.load(std::memory_order_relaxed)));
    master_effects_->process(block, frames);
    _handle_master_capture_output(block, frames);
}

void Mixer::_generate_audio(float* out, std::size_t frames) {
    switch (mode_.load(std::memory_order_acquire)) {
        case Mode::mixer:
            _generate_mixer_mode(out, frames);
            return;
        case Mode::solo:
            _generate_solo_mode(out, frames);
            _mix_switch_intro(out, frames);
            return;
        case Mode::automatic:
            _generate_automatic_mode(out, frames);
            return;
        case Mode::multiroom:
            _generate_multiroom_mode(out, frames);
            return;
        case Mode::unknown:
            break;
    }
    zero(out, frames);
}

void Mixer::_generate_mixer_mode(float* out, std::size_t frames) {
    zero(out, frames);
    float* deck_block = _deck_block.data();
    for (int i = 0; i < num_decks; ++i) {
        Deck& deck = *decks_[static_cast<std::size_t>(i)];
        if (!deck.is_playing.load(std::memory_order_acquire))
            continue;
        DeckBlock result = _get_deck_audio(i, deck_block, frames);
        if (result == DeckBlock::absent)
            continue;
        _feed_deck_recorder(i, deck_block, frames);
        if (result == DeckBlock::audio)
            block_math::add_into(out, deck_block, frames * 2);
    }
    AudioEngine::soft_clip(out, frames * 2);
}

void Mixer::_generate_solo_mode(float* out, std::size_t frames) {
    zero(out, frames);
    int handled = -1;
    const int index = active_deck_index.load(std::memory_order_acquire);
    if (index >= 0 && index < num_decks &&
        decks_[static_cast<std::size_t>(index)]->is_playing.load(std::memory_order_acquire)) {
        handled = index;
        DeckBlock result = _get_deck_audio(index, out, frames);
        if (result != DeckBlock::absent)
            _feed_deck_recorder(index, out, frames);
    }
    _feed_non_active_deck_recorders(frames, handled);
}

Mixer::DeckBlock Mixer::_get_deck_audio(int deck_index, float* out, std::size_t frames) noexcept {
    Deck& deck = *decks_[static_cast<std::size_t>(deck_index)];
    try {
        SourceHandler* handler = deck.is_stream() ? deck._handler_for_render() : nullptr;
        if (handler != nullptr) {
            if (!handler->get_audio_data(out, frames)) {
                _decay_deck_rms(deck);
                zero(out, frames);
                return DeckBlock::silence;
            }
            const auto [left, right] = deck.get_left_right_volumes();
            block_math::scale_stereo(out, frames, static_cast<float>(left),
                                     static_cast<float>(right));
        } else {
            const DecodedAudio* audio = _loaded_audio_cache.get_for_render(deck.deck_id);
            if (audio == nullptr) {
                // Not decoded yet: silence, and the position waits.
                _decay_deck_rms(deck);
                zero(out, frames);
                return DeckBlock::silence;
            }
            const bool looping = deck.loop.load(std::memory_order_relaxed);
            const auto length = static_cast<std::int64_t>(audio->frames());
            const PlayPosition::Ticket ticket = deck.position.load();
            std::int64_t start = ticket.frames();
            if (start >= length) {
                if (!looping || length == 0) {
                    if (!looping && deck._stop_at_end(ticket) && deck.on_playback_end)
                        deck.on_playback_end(deck.deck_id);
                    _decay_deck_rms(deck);
                    zero(out, frames);
                    return DeckBlock::absent;
                }
                start = 0;
            }
            // The slice is copied with the deck's volume, mute and balance.
            const auto [left_gain, right_gain] = deck.get_left_right_volumes();
            const auto left = static_cast<float>(left_gain);
            const auto right = static_cast<float>(right_gain);
            const auto count = static_cast<std::int64_t>(frames);
            const float* samples = audio->samples.data();
            std::int64_t next;
            if (start + count <= length) {
                block_math::copy_scaled_stereo(out, samples + start * 2, frames, left, right);
                next = start + count;
            } else if (looping) {
                copy_looping(samples, static_cast<std::size_t>(length),
                             static_cast<std::size_t>(start), out, frames, left, right);
                next = (start + count) % length;
            } else {
                const auto available = static_cast<std::size_t>(length - start);
                block_math::copy_scaled_stereo(out, samples + start * 2, available, left, right);
                zero(out + available * 2, frames - available);
                next = length;
            }
            // A seek or stop since the start of the block wins over this move.
            deck.position.advance(ticket, next);
        }
        if (deck.effects)
            deck.effects->process(out, frames);
        _update_deck_rms(deck, out, frames);
        return DeckBlock::audio;
    } catch (const std::exception& e) {
        if (_deck_error_limiter.on_status(steady_seconds()) > 0)
            RealtimeLog::instance().error(mixer_log().get(), "Error getting deck audio: {}",
                                          e.what());
    } catch (...) {
        if (_deck_error_limiter.on_status(steady_seconds()) > 0)
            RealtimeLog::instance().error(mixer_log().get(),
                                          "Error getting deck audio: unknown error");
    }
    zero(out, frames);
    return DeckBlock::absent;
}

void Mixer::_update_deck_rms(Deck& deck, const float* block, std::size_t frames) noexcept {
    const std::size_t count = frames * 2;
    const double mean = count > 0 ? block_math::sum_of_squares(block, count) / count : 0.0;
    const double rms = std::sqrt(mean);
    const double level = 0.3 * rms + 0.7 * deck.rms_level.load(std::memory_order_relaxed);
    deck.rms_level.store(static_cast<float>(level), std::memory_order_relaxed);
    deck.rms_level_db.store(
        level <= 1e-6 ? -60.0f : static_cast<float>(std::max(-60.0, 20.0 * std::log10(level))),
        std::memory_order_relaxed);
}

void Mixer::_decay_deck_rms(Deck& deck) noexcept {
    const double level = 0.8 * deck.rms_level.load(std::memory_order_relaxed);
    deck.rms_level.store(static_cast<float>(level), std::memory_order_relaxed);
    deck.rms_level_db.store(
        level <= 1e-6 ? -60.0f : static_cast<float>(std::max(-60.0, 20.0 * std::log10(level))),
        std::memory_order_relaxed);
}

void Mixer::_handle_master_capture_output(const float* block, std::size_t frames) noexcept {
    if (recorder)
        recorder->push_block(block, frames);
    if (streamer)
        streamer->push_block(block, frames);
}

}  // namespace tarvio
