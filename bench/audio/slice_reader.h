// SliceReader: the floor under the render cost of many playing decks. For
// every deck it reads the slice of the deck's decoded audio that one block
// takes and only sums it (a plain vectorised sum, no mixing, no meters, no
// deck state), moving positions of its own on by one block each time and
// looping at the end of a file as the render does. The render of the same
// decks cannot cost less than this: what lies between the two is the
// mixer's own work, what lies under this is memory.
//
// The reader starts each deck `offset_frames` after the deck's play
// position, so that while it alternates with the render on the same
// buffers neither finds the other's slices in the cache.
//
// Threads: one thread at a time; the mixer's decks must not be reloaded
// while a reader exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/decoding/decoded_audio.h"

namespace tarvio {
class Mixer;
}

namespace tarvio::bench {

class SliceReader {
  public:
    SliceReader(const Mixer& mixer, int decks, std::int64_t offset_frames);

    /// Reads one block of `frames` frames from every deck; returns the sum
    /// of every sample read (so that the reads cannot be left out).
    float read_block(std::size_t frames) noexcept;

  private:
    struct Slot {
        std::shared_ptr<const DecodedAudio> audio;
        std::int64_t position = 0;
    };
    std::vector<Slot> slots_;
};

}  // namespace tarvio::bench
