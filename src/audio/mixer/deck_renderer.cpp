// DeckRenderer: one deck's block, its meter and its recorder feed.
#include "audio/mixer/deck_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "audio/effects/effect_chain.h"
#include "audio/realtime/block_math.h"
#include "audio/realtime/monotonic_seconds.h"
#include "audio/realtime/realtime_check.h"
#include "audio/realtime/realtime_log.h"
#include "utils/audio_loggers.h"

namespace tarvio {

using block_math::Upcoming;

namespace {

// Converts a linear level to decibels with a floor of -60: anything at or below 1e-6 reads -60, as
// does anything whose log falls below it. For example, 0.5 gives 20·log10(0.5) ≈ -6.02 dB.
float level_db(double level) noexcept {
    return level <= 1e-6 ? -60.0f : static_cast<float>(std::max(-60.0, 20.0 * std::log10(level)));
}

}  // namespace

// spare_block_ holds block_capacity stereo frames (two floats each) and is allocated here, so
// render_unheard never allocates. decks_ is only a reference, so the vector must outlive the
// renderer.
DeckRenderer::DeckRenderer(const std::vector<std::unique_ptr<Deck>>& decks,
                           DecodedAudioCache& cache, DeckRecorders& recorders,
                           std::size_t block_capacity)
    : decks_(decks),
      cache_(cache),
      recorders_(recorders),
      block_capacity_(block_capacity),
      spare_block_(block_capacity * 2, 0.0f) {}

DeckRenderer::Block DeckRenderer::render(int deck_index, float* out, std::size_t frames) noexcept {
    TARVIO_RT_EXPECT(deck_index >= 0 && deck_index < num_decks(), return Block::absent);
    Deck& deck = *decks_[static_cast<std::size_t>(deck_index)];
    try {
        // A live deck whose handler is null takes the file branch below, as a file deck does.
        SourceHandler* handler = deck.is_stream() ? deck._handler_for_render() : nullptr;
        if (handler != nullptr) {
            // When the source has no block, out is zeroed whatever the handler wrote into it, and
            // the meter decays instead of reading that block.
            if (!handler->get_audio_data(out, frames)) {
                decay_rms(deck);
                block_math::silence(out, frames);
                return Block::silence;
            }
            // A live block is scaled by the deck's left and right volumes after it is fetched; the
            // file branch applies its gains while copying instead.
            const auto [left, right] = deck.get_left_right_volumes();
            block_math::scale_stereo(out, frames, static_cast<float>(left),
                                     static_cast<float>(right));
        } else {
            FileReader* reader = cache_.get_for_render(deck.deck_id);
            if (reader == nullptr) {
                // Not opened yet: silence, and the position waits.
                decay_rms(deck);
                block_math::silence(out, frames);
                return Block::silence;
            }
            // The slice is copied with the file's normalisation gain and
            // the deck's volume, mute and balance: one factor per channel.
            const auto [left_gain, right_gain] = deck.get_file_gains();
            const auto left = static_cast<float>(left_gain);
            const auto right = static_cast<float>(right_gain);
            // walk_file_ copies each stretch the reader has, scaled, and zeros the stretches it
            // hands to rest, so out is complete when it returns audio.
            const Block result = walk_file_(
                deck, *reader, frames,
                [&](std::size_t offset, const float* source, std::size_t count) {
                    block_math::copy_scaled_stereo(out + offset * 2, source, count, left, right);
                },
                [&](std::size_t offset, std::size_t count) {
                    block_math::silence(out + offset * 2, count);
                });
            // For silence or absent, the whole block is zeroed again, so a caller gets zeros for
            // anything but audio.
            if (result != Block::audio) {
                decay_rms(deck);
                block_math::silence(out, frames);
                return result;
            }
        }
        // Effects run on the already scaled block, and update_rms meters after them, so the meters
        // show what the effects produced.
        if (deck.effects)
            deck.effects->process(out, frames);
        update_rms(deck, out, frames);
        return Block::audio;
    } catch (const std::exception& e) {
        // Any exception from the handler, the reader or the effects ends here. A line is logged
        // only when the limiter's on_status gives a positive count for the current monotonic time,
        // so a deck that fails every block does not log every block.
        if (error_limiter_.on_status(monotonic_seconds()) > 0)
            RealtimeLog::instance().error(mixer_log().get(), "Error getting deck audio: {}",
                                          e.what());
    } catch (...) {
        if (error_limiter_.on_status(monotonic_seconds()) > 0)
            RealtimeLog::instance().error(mixer_log().get(),
                                          "Error getting deck audio: unknown error");
    }
    // A failed deck gives zeros and absent, so mix_into adds nothing for it and feeds no recorder.
    block_math::silence(out, frames);
    return Block::absent;
}

template <class Piece, class Rest>
DeckRenderer::Block DeckRenderer::walk_file_(Deck& deck, FileReader& reader, std::size_t frames,
                                             Piece&& piece, Rest&& rest) noexcept {
    // The loop flag is read once, so the whole block follows one decision even if the flag changes
    // meanwhile.
    const bool looping = deck.loop.load(std::memory_order_relaxed);
    const std::int64_t length = reader.length();
    // The ticket is a snapshot of the position. _stop_at_end and advance both take it, so they act
    // on the position this block started from.
    const PlayPosition::Ticket ticket = deck.position.load();
    std::int64_t start = ticket.frames();
    // The end counts only once the length is final. While the file is still decoding, a start past
    // the known length is audio not there yet.
    if (start >= length && reader.length_final()) {
        // A deck that does not loop, or that loops over an empty file, ends here; the length-0
        // case also keeps the modulo below from dividing by zero. The end is recorded only when
        // _stop_at_end(ticket) returns true.
        if (!looping || length == 0) {
            // The hooks hear of it on the notifier's thread.
            if (!looping && deck._stop_at_end(ticket))
                deck.record_playback_end();
            return Block::absent;
        }
        start = 0;
    }
    // Both returns below call end_read, matching this begin_read.
    reader.begin_read();
    // A deck that plays on where its last block ended and finds nothing is
    // late: silence, and on. One that was just loaded or moved waits for
    // the reader to get there, as for a file not opened yet.
    const bool moved = start != reader.played_to;
    // The deck waits if the reader has no frame at start, and either the file is still opening or
    // the deck moved, has waited fewer than kMaxWaitBlocks (12) blocks, and the reader has not
    // failed. A deck playing on from played_to never waits; it goes straight to late silence.
    if (reader.span(start, 1).frames == 0 &&
        (reader.opening() ||
         (moved && reader.waited_blocks < kMaxWaitBlocks && !reader.failed()))) {
        ++reader.waited_blocks;
        // end_read(start) with no advance keeps the position where it was, so the next block asks
        // for the same frame again.
        reader.end_read(start);
        return Block::silence;
    }
    reader.waited_blocks = 0;
    std::size_t missing = 0;
    // Frames `from` ... `from + count` of the file to block frame `offset` on;
    // what the reader does not have yet is silence.
    const auto take = [&](std::size_t offset, std::int64_t from, std::size_t count) {
        while (count > 0) {
            const FileReader::Span span = reader.span(from, count);
            if (span.frames == 0) {
                rest(offset, count);
                missing += count;
                return;
            }
            piece(offset, span.samples, span.frames);
            offset += span.frames;
            from += static_cast<std::int64_t>(span.frames);
            count -= span.frames;
        }
    };
    const auto count = static_cast<std::int64_t>(frames);
    std::int64_t next;
    if (start + count <= length) {
        take(0, start, frames);
        next = start + count;
    } else if (looping && reader.length_final()) {
        // A loop shorter than the block repeats as often as needed.
        std::size_t done = 0;
        std::int64_t position = start;
        while (done < frames) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(frames - done), length - position));
            take(done, position, n);
            done += n;
            position = 0;
        }
        next = (start + count) % length;
    } else {
        // This branch covers a deck that does not loop, or a file whose length is not final yet.
        // For example, length 1000, start 900 and 256 frames take 100 frames and silence 156. A
        // final file then sets next to 1000, so the next block ends the deck. A file still
        // decoding sets next to 1156 and counts the 156 as missing.
        const auto available = static_cast<std::size_t>(std::max<std::int64_t>(length - start, 0));
        take(0, start, available);
        rest(available, frames - available);
        if (!reader.length_final())
            missing += frames - available;  // the file is still being decoded
        next = reader.length_final() ? length : start + count;
    }
    reader.end_read(next);
    // played_to = next makes the next block's moved test false when it simply plays on.
    reader.played_to = next;
    // record_read_late fires only on the first late block of a run. Any block with nothing missing
    // ends the run.
    if (missing > 0) {
        reader.note_late(missing);
        if (!reader.late_episode) {
            reader.late_episode = true;
            deck.record_read_late();
        }
    } else {
        reader.late_episode = false;
    }
    // A seek or stop since the start of the block wins over this move.
    deck.position.advance(ticket, next);
    return Block::audio;
}

void DeckRenderer::mix_playing_into(float* mix, float* scratch, std::size_t frames) noexcept {
    // next_playing gives the first playing deck at or after from, or -1 if there is none.
    const auto next_playing = [this](int from) {
        for (int i = from; i < num_decks(); ++i)
            if (decks_[static_cast<std::size_t>(i)]->is_playing.load(std::memory_order_acquire))
                return i;
        return -1;
    };
    // The following deck is found before the current one is mixed, so its slice can be fetched
    // from memory while the current deck is added. The last deck gets an empty Upcoming.
    int current = next_playing(0);
    while (current >= 0) {
        const int following = next_playing(current + 1);
        const Upcoming next = following >= 0 ? upcoming(following, frames) : Upcoming{};
        mix_into(current, mix, scratch, frames, next);
        current = following;
    }
}

Upcoming DeckRenderer::upcoming(int deck_index, std::size_t frames) const noexcept {
    TARVIO_RT_EXPECT(deck_index >= 0 && deck_index < num_decks(), return {});
    const Deck& deck = *decks_[static_cast<std::size_t>(deck_index)];
    // mix_into asks the deck's chain first whether it processes: that line
    // too is fetched while the deck before is mixed.
    if (deck.effects)
        __builtin_prefetch(&deck.effects->enabled);
    if (deck.is_stream())
        return {};
    const FileReader* reader = cache_.get_for_render(deck.deck_id);
    if (reader == nullptr)
        return {};
    const std::int64_t length = reader->length();
    // The position is read without a ticket, since this only prefetches and moves nothing.
    std::int64_t start = deck.position.frames();
    if (start >= length)
        start = 0;  // a looping deck starts again there; any other ends
    const FileReader::Span span = reader->prefetch_span(start, frames);
    // Upcoming counts samples, two per stereo frame, so the span's frame count is doubled.
    return {span.samples, span.frames * 2};
}

DeckRenderer::Block DeckRenderer::mix_into(int deck_index, float* mix, float* scratch,
                                           std::size_t frames, Upcoming next) noexcept {
    TARVIO_RT_EXPECT(deck_index >= 0 && deck_index < num_decks(), return Block::absent);
    Deck& deck = *decks_[static_cast<std::size_t>(deck_index)];
    const bool direct = !deck.is_stream() && !(deck.effects && deck.effects->would_process()) &&
                        !recorders_.recorded(deck_index);
    // Even on the direct path, a file that is not opened yet has no reader. It then goes through
    // render(), which zeros the block and decays the meter.
    FileReader* reader = direct ? cache_.get_for_render(deck.deck_id) : nullptr;
    if (reader == nullptr) {
        // An absent block feeds no recorder. A silent block still feeds its zeros to the recorder,
        // keeping the recording in time, but is not added to the mix.
        const Block result = render(deck_index, scratch, frames);
        if (result == Block::absent)
            return result;
        feed_recorder(deck_index, scratch, frames);
        if (result == Block::audio)
            block_math::add_into(mix, scratch, frames * 2);
        return result;
    }
    const auto [left_gain, right_gain] = deck.get_file_gains();
    const auto left = static_cast<float>(left_gain);
    const auto right = static_cast<float>(right_gain);
    // Levels add up over every piece of the block. The gaps are left as they are in mix (rest does
    // nothing) and count as zero in the sum.
    block_math::ScaledLevels levels;
    const Block result = walk_file_(
        deck, *reader, frames,
        [&](std::size_t offset, const float* source, std::size_t count) {
            // The last piece of the block hands on to the next deck.
            const bool last = offset + count == frames;
            const auto piece = block_math::add_scaled_stereo(mix + offset * 2, source, count, left,
                                                             right, last ? next : Upcoming{});
            levels.sum_of_squares += piece.sum_of_squares;
            levels.peak = std::max(levels.peak, piece.peak);
        },
        [](std::size_t, std::size_t) {});
    if (result != Block::audio)
        decay_rms(deck);
    else
        store_levels_(deck, levels.sum_of_squares, frames * 2, levels.peak);
    return result;
}

void DeckRenderer::render_unheard(std::size_t frames, bool levels_needed, int handled_a,
                                  int handled_b) noexcept {
    // spare_block_ holds only block_capacity frames, so a longer block is refused rather than
    // overrun.
    TARVIO_RT_EXPECT(frames <= block_capacity_, return );
    float* block = spare_block_.data();
    for (int i = 0; i < num_decks(); ++i) {
        // The handled decks were already rendered by the caller for this block. Rendering them
        // again would move their positions a second time.
        if (i == handled_a || i == handled_b)
            continue;
        Deck& deck = *decks_[static_cast<std::size_t>(i)];
        if (!deck.is_playing.load(std::memory_order_acquire)) {
            decay_rms(deck);
            continue;
        }
        // A playing deck that is neither recorded nor needed for levels is skipped: its position
        // does not move here and its meter is left as it is.
        if (!recorders_.recorded(i) && !levels_needed)
            continue;
        // Rendering moves the deck's position on even though nothing is heard.
        if (render(i, block, frames) != Block::absent)
            feed_recorder(i, block, frames);
    }
}

void DeckRenderer::update_rms(Deck& deck, float* block, std::size_t frames) noexcept {
    const std::size_t count = frames * 2;
    double sum = block_math::sum_of_squares(block, count);
    if (!std::isfinite(sum)) {
        block_math::zero_non_finite(block, count);
        sum = block_math::sum_of_squares(block, count);
    }
    store_levels_(deck, sum, count, block_math::peak(block, count));
}

void DeckRenderer::store_levels_(Deck& deck, double sum_of_squares, std::size_t count,
                                 float peak) noexcept {
    // The mean is taken over samples, not frames. A count of 0 gives a mean of 0 rather than a
    // division by zero.
    const double mean = count > 0 ? sum_of_squares / static_cast<double>(count) : 0.0;
    // Finite samples can still square past the float range (a float file
    // with absurd values): such a block counts as the loudest level there
    // is, never as infinity, which the smoothing would keep for good and the
    // meter and the level switching with it.
    constexpr double kLoudest = std::numeric_limits<float>::max();
    const double rms = std::isfinite(mean) ? std::sqrt(mean) : kLoudest;
    // The level is smoothed as 0.3·new + 0.7·old. For example, old 0.5 and new rms 0.1 give 0.38.
    // It is capped at the float maximum.
    const double level =
        std::min(0.3 * rms + 0.7 * deck.rms_level.load(std::memory_order_relaxed), kLoudest);
    deck.rms_level.store(static_cast<float>(level), std::memory_order_relaxed);
    deck.rms_level_db.store(level_db(level), std::memory_order_relaxed);
    deck.peak_level.store(peak, std::memory_order_relaxed);
}

void DeckRenderer::decay_rms(Deck& deck) noexcept {
    // Each call multiplies level and peak by 0.8. After 10 silent blocks, a level of 1.0 is about
    // 0.107, or -19.4 dB.
    const double level = 0.8 * deck.rms_level.load(std::memory_order_relaxed);
    deck.rms_level.store(static_cast<float>(level), std::memory_order_relaxed);
    deck.rms_level_db.store(level_db(level), std::memory_order_relaxed);
    deck.peak_level.store(0.8f * deck.peak_level.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
}

}  // namespace tarvio
