// IntroPlayer: a deck's intro clip played over the start of its audio when
// it becomes active: by hand in mode "solo", as the announcement of a
// switch in mode "automatic". Clips are decoded ahead of time by the intro
// clip cache (when a deck gets one, when automatic mode starts); starting a
// clip that is not decoded yet plays nothing. The clip is mixed over the
// output at its own level (sum, then the hyperbolic tangent), before master
// volume and master effects.
//
// Threads:
// - Control threads (user interface, automatic switching): start, stop,
//   request, clear. The playing clip and its position are published
//   together as one IntroPlayback through an atomic pointer (its owner
//   under a short mutex); a replaced one goes to the DeferredReleaser.
// - Render thread: next_block and mix_over, inside a DeferredReleaser
//   scope; they move the clip's position on and allocate nothing.
// - playing() from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/decks/deck.h"
#include "audio/mixer/intro_clip_cache.h"
#include "audio/mixer/intro_playback.h"
#include "audio/realtime/deferred_releaser.h"

namespace tarvio {

class IntroPlayer {
  public:
    IntroPlayer(IntroClipCache::Decoder decoder, std::shared_ptr<DeferredReleaser> releaser,
                std::size_t block_capacity);
    IntroPlayer(const IntroPlayer&) = delete;
    IntroPlayer& operator=(const IntroPlayer&) = delete;

    /// Starts the deck's intro clip from its beginning when it is decoded;
    /// otherwise stops any clip and asks for the decode (false).
    bool start(const Deck& deck);
    void stop();
    /// Asks the cache to decode a clip ahead of its first use.
    void request(const std::string& path) { cache_.request(path); }
    /// Stops the clip and forgets every decoded clip.
    void clear();
    /// True while a clip has frames left to play.
    bool playing() const;
    IntroClipCache& cache() { return cache_; }

    // --- Render thread ---
    /// The next `frames` of the playing clip into `out` (zero-filled past its
    /// end); false when no clip plays.
    bool next_block(float* out, std::size_t frames) noexcept;
    /// Mixes the next block of the playing clip over `base`, soft-clipped.
    void mix_over(float* base, std::size_t frames) noexcept;

  private:
    void publish_(std::shared_ptr<IntroPlayback> playback);

    IntroClipCache cache_;
    std::shared_ptr<DeferredReleaser> releaser_;
    std::mutex mutex_;  // guards owner_
    std::shared_ptr<IntroPlayback> owner_;
    std::atomic<IntroPlayback*> playing_{nullptr};
    const std::size_t block_capacity_;
    std::vector<float> block_;  // render scratch
};

}  // namespace tarvio
