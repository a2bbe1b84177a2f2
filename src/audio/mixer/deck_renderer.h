// DeckRenderer: one deck's next block, as every mode renders it. Takes the
// slice of the deck's file from its FileReader (or its live source's
// block), applies
// volume, mute and balance, runs the deck's effect chain, meters the result
// and moves the play position on; at the end of a file it loops or stops
// the deck and records the end for the deck's hooks. Also feeds per-deck
// recorders and renders, unheard, the decks that are recorded or whose
// levels automatic mode needs.
//
// Threads: everything here runs on the render thread (PortAudio's callback,
// the engine's virtual output or the multiroom thread; one at a time),
// inside a DeferredReleaser scope. It takes no lock another thread holds
// for long (a deck's lock only by try-lock at the end of a file), reads the
// deck fields as atomics, allocates nothing (its scratch block is made at
// construction for `block_capacity` frames) and never calls a hook: ends of
// files go to the decks' DeckEventNotifier. A failing deck costs its own
// block and one rate-limited log line.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "audio/decks/deck.h"
#include "audio/decoding/decoded_audio_cache.h"
#include "audio/mixer/deck_recorders.h"
#include "audio/realtime/block_math.h"
#include "audio/realtime/status_warning_limiter.h"

namespace tarvio {

class DeckRenderer {
  public:
    /// What one deck gave for a block.
    enum class Block {
        absent,   // nothing: the deck ended or failed
        silence,  // a silent block (no audio yet, or the source had none)
        audio,    // a rendered block
    };

    DeckRenderer(const std::vector<std::unique_ptr<Deck>>& decks, DecodedAudioCache& cache,
                 DeckRecorders& recorders, std::size_t block_capacity);
    DeckRenderer(const DeckRenderer&) = delete;
    DeckRenderer& operator=(const DeckRenderer&) = delete;

    /// One deck's next block into `out` (frames x 2; zeros unless audio).
    Block render(int deck_index, float* out, std::size_t frames) noexcept;
    /// One deck's next block added into `mix`, its recorder fed. A file deck
    /// whose chain processes nothing and which no recorder takes is added
    /// straight from its decoded audio, scaled and metered in one pass (the
    /// cost of many playing decks is this pass); any other deck is
    /// rendered into `scratch` first. The result is what render() gives.
    /// `next` is what the caller mixes after this deck (see upcoming()).
    Block mix_into(int deck_index, float* mix, float* scratch, std::size_t frames,
                   block_math::Upcoming next = {}) noexcept;
    /// Every playing deck's block added into `mix` with mix_into, in deck
    /// order; while one deck is mixed, the start of the next one's slice is
    /// already on its way from memory.
    void mix_playing_into(float* mix, float* scratch, std::size_t frames) noexcept;
    /// The samples the deck's next block of `frames` frames starts with:
    /// its file's slice at the play position, up to the end of the file.
    /// Empty for a live deck or one without decoded audio. Reads the deck,
    /// changes nothing; asks memory for its effect chain's switch.
    block_math::Upcoming upcoming(int deck_index, std::size_t frames) const noexcept;
    /// The deck's recorder, if it has one, gets the block.
    void feed_recorder(int deck_index, const float* block, std::size_t frames) noexcept {
        recorders_.feed(deck_index, block, frames);
    }
    /// Renders, unheard, the playing decks other than `handled_a` and
    /// `handled_b` that are recorded, or all of them with `levels_needed`;
    /// decks that do not play have their levels decayed.
    void render_unheard(std::size_t frames, bool levels_needed, int handled_a,
                        int handled_b = -1) noexcept;

    /// Meters the block. A block with a NaN or an infinity (its sum of
    /// squares is then not finite) has those samples replaced by 0 first, so
    /// that one bad deck costs only its own sound, never the mix's.
    static void update_rms(Deck& deck, float* block, std::size_t frames) noexcept;
    static void decay_rms(Deck& deck) noexcept;

    std::size_t block_capacity() const noexcept { return block_capacity_; }
    int num_decks() const noexcept { return static_cast<int>(decks_.size()); }

  private:
    /// Moves the deck's position over `frames` frames of its file's
    /// reader, handing each stretch to `piece(offset, source, count)`
    /// (several for a loop shorter than the block, or where the reader's
    /// buffers wrap) and what lies past the end of a file that does not
    /// loop, or what the reader does not have in time, to
    /// `rest(offset, count)`. At the end of the file: stops the deck and
    /// gives Block::absent. When the reader has nothing at the position
    /// yet: Block::silence, nothing handed on, the position holds.
    /// A deck whose reader has not reached its position yet waits (silence,
    /// the position holds) for at most this many blocks; then it plays
    /// silence for what is missing and goes on.
    static constexpr int kMaxWaitBlocks = 12;
    template <class Piece, class Rest>
    Block walk_file_(Deck& deck, FileReader& reader, std::size_t frames, Piece&& piece,
                     Rest&& rest) noexcept;
    /// The deck's meters from a block's sum of squares over `count` samples
    /// and its peak.
    static void store_levels_(Deck& deck, double sum_of_squares, std::size_t count,
                              float peak) noexcept;

    const std::vector<std::unique_ptr<Deck>>& decks_;
    DecodedAudioCache& cache_;
    DeckRecorders& recorders_;
    const std::size_t block_capacity_;
    std::vector<float> spare_block_;
    StatusWarningLimiter error_limiter_;
};

}  // namespace tarvio
