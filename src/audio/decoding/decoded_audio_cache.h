// DecodedAudioCache: the mixer's set of file readers, one entry per deck
// number (1 ... N, fixed for the run): the one owner of each deck's
// FileReader (streaming, or resident with a whole decoded file). Entries are
// shared: whoever holds a shared_ptr keeps the reader alive. The render
// thread reads a plain pointer inside a DeferredReleaser scope; a replaced
// or removed entry is handed to the releaser, so a reader in use by a block
// in flight stays valid, and it is never destroyed (its thread joined, its
// buffers freed) on the render thread.
//
// Threads: store, remove, clear, get, contains on control threads (the user
// interface, background decoders), serialised by an internal mutex; one
// entry changes atomically for the reader. get_for_render on the render
// thread (lock-free).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/decoding/decoded_audio.h"
#include "audio/decoding/file_reader.h"

namespace tarvio {

class DeferredReleaser;

class DecodedAudioCache {
  public:
    DecodedAudioCache(int deck_count, std::shared_ptr<DeferredReleaser> releaser);
    ~DecodedAudioCache();
    DecodedAudioCache(const DecodedAudioCache&) = delete;
    DecodedAudioCache& operator=(const DecodedAudioCache&) = delete;

    /// Stores (or replaces) the reader of a deck number; null removes.
    void store(int deck_number, std::shared_ptr<FileReader> reader);
    void remove(int deck_number) { store(deck_number, nullptr); }
    void clear();

    std::shared_ptr<FileReader> get(int deck_number) const;
    bool contains(int deck_number) const;
    std::size_t size() const;

    /// Render thread, inside a DeferredReleaser scope of the same releaser:
    /// the entry, valid until the scope ends, or null.
    FileReader* get_for_render(int deck_number) const noexcept {
        if (deck_number < 1 || deck_number > deck_count_)
            return nullptr;
        return render_slots_[static_cast<std::size_t>(deck_number - 1)].load(
            std::memory_order_seq_cst);
    }

  private:
    const int deck_count_;
    std::shared_ptr<DeferredReleaser> releaser_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FileReader>> owners_;
    std::unique_ptr<std::atomic<FileReader*>[]> render_slots_;
};

}  // namespace tarvio
