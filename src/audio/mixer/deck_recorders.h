// DeckRecorders: the per-deck recordings. Each recorded deck has a Recorder
// of its own, made with the settings given last, published as that deck's
// tap; the render paths feed every deck's block to its tap.
//
// Threads:
// - User-interface thread: set_config, start, stop, stop_all, set_tap
//   (and tap, is_recording from any thread but the render thread). The
//   owners of the taps are kept under a short mutex.
// - Render thread: recorded() and feed() read a plain pointer per deck,
//   inside a DeferredReleaser scope; a removed tap is released only once no
//   render block can be feeding it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/realtime/audio_tap.h"
#include "audio/realtime/deferred_releaser.h"
#include "utils/record.h"

namespace tarvio {

class DeckRecorders {
  public:
    using Started = std::function<void(int deck_id, const std::string& path)>;
    using Stopped = std::function<void(int deck_id, const std::string& path, std::int64_t frames)>;

    DeckRecorders(int num_decks, std::shared_ptr<DeferredReleaser> releaser);
    DeckRecorders(const DeckRecorders&) = delete;
    DeckRecorders& operator=(const DeckRecorders&) = delete;

    /// Settings for recordings started from now on: sample_rate, channels,
    /// bit_depth, format, bitrate, pre_roll_seconds.
    void set_config(const Record& config);
    /// Records deck `deck_id` (named `deck_name`) into a new file
    /// deck<N>_<name>_<date>_<time>.<ext> in `output_folder`; the hooks are
    /// called when the recording starts and stops. False when the deck
    /// records already, there are no settings or the recording cannot start.
    bool start(int deck_id, const std::string& deck_name, const std::string& output_folder,
               Started on_started, Stopped on_stopped);
    /// Stops the deck's recording (if it records) and removes its recorder.
    void stop(int deck_id);
    bool is_recording(int deck_id) const;
    /// Removes every tap and shuts it down.
    void stop_all();

    /// Puts a deck's tap in place (null removes it); the old one stays alive
    /// until no render block can be feeding it.
    void set_tap(int deck_id, std::shared_ptr<AudioTap> tap);
    std::shared_ptr<AudioTap> tap(int deck_id) const;

    // --- Render thread ---
    bool recorded(int deck_index) const noexcept {
        return taps_[static_cast<std::size_t>(deck_index)].load(std::memory_order_seq_cst) !=
               nullptr;
    }
    void feed(int deck_index, const float* block, std::size_t frames) noexcept {
        AudioTap* tap = taps_[static_cast<std::size_t>(deck_index)].load(std::memory_order_seq_cst);
        if (tap != nullptr)
            tap->push_block(block, frames);
    }

  private:
    const int num_decks_;
    std::shared_ptr<DeferredReleaser> releaser_;
    mutable std::mutex mutex_;  // guards owners_, held briefly
    std::vector<std::shared_ptr<AudioTap>> owners_;
    std::unique_ptr<std::atomic<AudioTap*>[]> taps_;  // index deck_id - 1
    std::optional<Record> config_;                    // user-interface thread
};

}  // namespace tarvio
