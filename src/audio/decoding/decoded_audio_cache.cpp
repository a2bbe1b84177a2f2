/*
 * Keeps one owning shared_ptr per deck in a mutex-guarded vector and mirrors its raw pointer in an
 * atomic slot that the render thread loads without locking. Every change goes through store: the
 * slot and the owner change together under the lock, and the displaced reader is handed to the
 * DeferredReleaser instead of being destroyed in place.
 */
#include "audio/decoding/decoded_audio_cache.h"

#include <utility>

#include "audio/realtime/deferred_releaser.h"

namespace tarvio {

// A zero or negative deck count gives an empty cache where every deck number is out of range and
// every call does nothing.
DecodedAudioCache::DecodedAudioCache(int deck_count, std::shared_ptr<DeferredReleaser> releaser)
    : deck_count_(deck_count > 0 ? deck_count : 0),
      releaser_(std::move(releaser)),
      owners_(static_cast<std::size_t>(deck_count_)),
      render_slots_(new std::atomic<FileReader*>[static_cast<std::size_t>(deck_count_)]) {
    for (int i = 0; i < deck_count_; ++i)
        render_slots_[static_cast<std::size_t>(i)].store(nullptr);
}

DecodedAudioCache::~DecodedAudioCache() {
    clear();
}

void DecodedAudioCache::store(int deck_number, std::shared_ptr<FileReader> audio) {
    if (deck_number < 1 || deck_number > deck_count_)
        return;
    const auto i = static_cast<std::size_t>(deck_number - 1);
    std::shared_ptr<FileReader> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The render slot changes in the same locked step as the owner, so control threads never
        // see the two disagree.
        render_slots_[i].store(audio.get(), std::memory_order_seq_cst);
        old = std::exchange(owners_[i], std::move(audio));
    }
    // Retired outside the lock: the releaser decides when the old reader dies, after any render
    // scope that may still hold its pointer.
    if (old)
        releaser_->retire(std::move(old));
}

void DecodedAudioCache::clear() {
    for (int n = 1; n <= deck_count_; ++n)
        remove(n);
}

std::shared_ptr<FileReader> DecodedAudioCache::get(int deck_number) const {
    if (deck_number < 1 || deck_number > deck_count_)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return owners_[static_cast<std::size_t>(deck_number - 1)];
}

bool DecodedAudioCache::contains(int deck_number) const {
    return get(deck_number) != nullptr;
}

std::size_t DecodedAudioCache::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& owner : owners_)
        n += owner != nullptr;
    return n;
}

}  // namespace tarvio
