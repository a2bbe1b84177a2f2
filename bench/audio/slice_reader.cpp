/*
 * Sums the slice of every deck's decoded audio that one block would take, as a floor for the
 * render's cost. The constructor keeps a shared pointer to each deck's audio and a private
 * position offset from the deck's own. Then read_block walks each slot by the block's length,
 * summing with a two-accumulator vector sum and wrapping at the end of the audio, and stores the
 * new position for the next call. The total is returned so that the reads are kept.
 */
#include "slice_reader.h"

#include <algorithm>
#include <cstring>

#include "audio/mixer/mixer.h"

// Built like the render's block loops (src/audio/realtime/block_math.cpp):
// an AVX2 version and a portable one, the loader choosing.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define TARVIO_BENCH_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TARVIO_BENCH_WIDE_VECTORS
#endif

namespace tarvio::bench {
namespace {

// A GCC vector type of eight floats, 32 bytes.
typedef float Lanes8 __attribute__((vector_size(32)));

// The sum of `count` samples, 16 at a time in two running vector sums.
TARVIO_BENCH_WIDE_VECTORS
float sum_samples(const float* samples, std::size_t count) noexcept {
    Lanes8 low = {}, high = {};
    std::size_t i = 0;
    // memcpy loads need no alignment; e.g. count 37 takes two passes of 16, and the last 5 samples
    // are added one by one below.
    for (; i + 16 <= count; i += 16) {
        Lanes8 a, b;
        std::memcpy(&a, samples + i, sizeof a);
        std::memcpy(&b, samples + i + 8, sizeof b);
        low += a;
        high += b;
    }
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k)
        sum += low[k] + high[k];
    for (; i < count; ++i)
        sum += samples[i];
    return sum;
}

}  // namespace

SliceReader::SliceReader(const Mixer& mixer, int decks, std::int64_t offset_frames) {
    for (int i = 0; i < decks; ++i) {
        const Deck& deck = *mixer.get_deck(i);
        Slot slot{deck.audio_data(), 0};
        const auto length = slot.audio ? static_cast<std::int64_t>(slot.audio->frames()) : 0;
        // With no audio or zero length the position stays 0; otherwise it wraps, e.g. length
        // 192000, deck at 150000, offset 96000 gives 54000.
        if (length > 0)
            slot.position = (deck.position.frames() + offset_frames) % length;
        slots_.push_back(std::move(slot));
    }
}

float SliceReader::read_block(std::size_t frames) noexcept {
    float total = 0.0f;
    for (Slot& slot : slots_) {
        if (!slot.audio)
            continue;
        const float* samples = slot.audio->samples.data();
        const auto length = static_cast<std::size_t>(slot.audio->frames());
        if (length == 0)
            continue;
        auto position = static_cast<std::size_t>(slot.position);
        std::size_t done = 0;
        while (done < frames) {
            // n stops at the end of the audio; e.g. position 191000 of 192000 with 2048 frames
            // reads 1000 frames, wraps to 0, then reads 1048.
            const std::size_t n = std::min(frames - done, length - position);
            // Samples are interleaved stereo, hence the factor of 2.
            total += sum_samples(samples + position * 2, n * 2);
            done += n;
            position = (position + n) % length;
        }
        slot.position = static_cast<std::int64_t>(position);
    }
    return total;
}

}  // namespace tarvio::bench
