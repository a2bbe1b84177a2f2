// DeckRecorders: starting, stopping and publishing per-deck recorders.
#include "audio/mixer/deck_recorders.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "audio/recording/recorder.h"
#include "config/record_values.h"
#include "utils/audio_loggers.h"
#include "utils/helpers.h"

namespace tarvio {

namespace {

// Falls back both on a missing key and on a value that record_real rejects with invalid_argument,
// so a bad numeric entry uses the default instead of failing the recording.
double setting(const Record& config, const std::string& key, double fallback) {
    try {
        return record_real(config, key).value_or(fallback);
    } catch (const std::invalid_argument&) {
        return fallback;
    }
}

std::string text_setting(const Record& config, const std::string& key,
                         const std::string& fallback) {
    // A key that is present but holds std::monostate counts as missing. Any exception from
    // record_text reaches the catch in start.
    const Value* value = config.find(key);
    if (value == nullptr || std::holds_alternative<std::monostate>(*value))
        return fallback;
    return record_text(config, key).value_or(fallback);
}

}  // namespace

// new[] without () leaves the atomics without a value, so the loop sets each one to null.
DeckRecorders::DeckRecorders(int num_decks, std::shared_ptr<DeferredReleaser> releaser)
    : num_decks_(num_decks),
      releaser_(std::move(releaser)),
      owners_(static_cast<std::size_t>(num_decks)),
      taps_(new std::atomic<AudioTap*>[static_cast<std::size_t>(num_decks)]) {
    for (int i = 0; i < num_decks; ++i)
        taps_[static_cast<std::size_t>(i)].store(nullptr);
}

void DeckRecorders::set_config(const Record& config) {
    // The copy affects only recordings started later; running recorders keep the settings they
    // were made with.
    config_ = config;
}

bool DeckRecorders::start(int deck_id, const std::string& deck_name,
                          const std::string& output_folder, Started on_started,
                          Stopped on_stopped) {
    // deck_id is 1-based. A deck already recording, or a missing set_config call, returns false
    // without making a recorder.
    if (deck_id < 1 || deck_id > num_decks_ || is_recording(deck_id) || !config_)
        return false;
    try {
        const Record& config = *config_;
        const std::string format = text_setting(config, "format", "wav");
        // Each number is truncated to int: 44100.9 becomes 44100.
        auto recorder =
            std::make_shared<Recorder>(static_cast<int>(setting(config, "sample_rate", 44100)),
                                       static_cast<int>(setting(config, "channels", 2)),
                                       static_cast<int>(setting(config, "bit_depth", 16)), format,
                                       static_cast<int>(setting(config, "bitrate", 192)),
                                       setting(config, "pre_roll_seconds", 30.0));
        // The hooks are captured by value, and a null hook is simply skipped, so start accepts
        // empty callbacks.
        recorder->on_recording_started = [on_started, deck_id](const std::string& path) {
            if (on_started)
                on_started(deck_id, path);
        };
        recorder->on_recording_stopped = [on_stopped, deck_id](const std::string& path,
                                                               std::int64_t frames) {
            if (on_stopped)
                on_stopped(deck_id, path, frames);
        };
        // The tap is published before recording starts and is removed again if start_recording
        // returns false or anything throws.
        set_tap(deck_id, recorder);
        // Deck 2 named "Main" gives the prefix "deck2_" followed by sanitize_filename's result for
        // "Main".
        const std::string prefix =
            "deck" + std::to_string(deck_id) + "_" + sanitize_filename(deck_name);
        const auto path =
            std::filesystem::path(output_folder) / generate_recording_filename(format, prefix);
        if (!recorder->start_recording(path.string())) {
            set_tap(deck_id, nullptr);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        mixer_log()->error("Failed to start deck {} recording: {}", deck_id, e.what());
        set_tap(deck_id, nullptr);
        return false;
    }
}

void DeckRecorders::stop(int deck_id) {
    auto current = tap(deck_id);
    if (!current)
        return;
    // stop_recording is called only on a tap that is a Recorder and is recording; any other tap is
    // just removed.
    if (auto recorder = std::dynamic_pointer_cast<Recorder>(current);
        recorder && recorder->is_recording()) {
        try {
            recorder->stop_recording();
        } catch (const std::exception& e) {
            mixer_log()->error("Error stopping deck {} recording: {}", deck_id, e.what());
        }
    }
    set_tap(deck_id, nullptr);
}

bool DeckRecorders::is_recording(int deck_id) const {
    auto recorder = std::dynamic_pointer_cast<Recorder>(tap(deck_id));
    return recorder && recorder->is_recording();
}

void DeckRecorders::stop_all() {
    for (int id = 1; id <= num_decks_; ++id) {
        auto current = tap(id);
        if (!current)
            continue;
        // The tap is unpublished before shutdown, and shutdown is called on every kind of tap, not
        // only recorders.
        set_tap(id, nullptr);
        try {
            current->shutdown();
        } catch (const std::exception& e) {
            mixer_log()->error("Error stopping deck {} recording: {}", id, e.what());
        }
    }
}

void DeckRecorders::set_tap(int deck_id, std::shared_ptr<AudioTap> tap) {
    if (deck_id < 1 || deck_id > num_decks_)
        return;
    const auto i = static_cast<std::size_t>(deck_id - 1);
    std::shared_ptr<AudioTap> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The render pointer and its owner change together under the lock; the old owner is
        // retired only after the lock is released.
        taps_[i].store(tap.get(), std::memory_order_seq_cst);
        old = std::exchange(owners_[i], std::move(tap));
    }
    if (old)
        releaser_->retire(std::move(old));
}

// Out-of-range ids give null. The shared_ptr returned keeps the tap alive for the caller even if
// set_tap replaces it meanwhile.
std::shared_ptr<AudioTap> DeckRecorders::tap(int deck_id) const {
    if (deck_id < 1 || deck_id > num_decks_)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return owners_[static_cast<std::size_t>(deck_id - 1)];
}

}  // namespace tarvio
