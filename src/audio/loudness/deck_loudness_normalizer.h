// DeckLoudnessNormalizer: gives every file deck the loudness normalisation
// gain of its file. It looks at the decks a few times a second; a deck that
// holds a new local file has its file measured by a FileLoudnessWorker (or
// found in the cache), and once measured gets the gain the settings give
// (Deck::normalization_gain; 0 dB until then). Stream and sound-card decks
// are left at 0 dB. Also tells the window what it knows of each deck: the
// measurement, the progress of one being read, the gain.
//
// Threads: construction, set_settings(), status() and the destructor on
// control threads; its own look-out thread reads the decks (atomics and
// their mutex-copied paths) and the worker thread delivers measurements.
// An internal mutex guards the per-deck state; the render thread only
// reads the decks' atomic gains. Must be destroyed before the mixer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/loudness/file_loudness_worker.h"
#include "audio/loudness/loudness_measurement.h"
#include "audio/loudness/normalization_settings.h"

namespace tarvio {

class Mixer;

class DeckLoudnessNormalizer {
  public:
    /// What is known of one deck's file.
    struct DeckStatus {
        enum class State { none, measuring, measured, unreadable };
        State state = State::none;
        std::string path;
        double progress = 0.0;  // 0 ... 1 while measuring
        std::optional<LoudnessMeasurement> measurement;
        double gain_db = 0.0;  // the gain the deck has now
    };

    static constexpr std::chrono::milliseconds kLookInterval{100};

    /// With a zero `look_interval` no thread looks at the decks: the caller
    /// calls look_at_decks() (tests).
    DeckLoudnessNormalizer(Mixer& mixer, std::shared_ptr<LoudnessCache> cache,
                           const NormalizationSettings& settings,
                           FileLoudnessWorker::Opener opener = {},
                           std::chrono::milliseconds look_interval = kLookInterval);
    ~DeckLoudnessNormalizer();
    DeckLoudnessNormalizer(const DeckLoudnessNormalizer&) = delete;
    DeckLoudnessNormalizer& operator=(const DeckLoudnessNormalizer&) = delete;

    /// New settings; every deck's gain follows at once.
    void set_settings(const NormalizationSettings& settings);
    NormalizationSettings settings() const;
    /// What is known of deck number `deck_id` (1-based).
    DeckStatus status(int deck_id) const;

    /// One look at the decks: new files are queued for measuring, gains of
    /// files already measured applied, decks without a file forgotten.
    void look_at_decks();

  private:
    struct Known {
        std::optional<LoudnessMeasurement> measurement;
        bool done = false;
        double progress = 0.0;
    };
    void run_();
    void on_measured_(const std::string& path, const std::optional<LoudnessMeasurement>& result);
    void on_progress_(const std::string& path, double fraction);
    /// Sets the gain of deck `index` if it still holds `path` (mutex held).
    void apply_locked_(int index, const std::string& path);

    Mixer& mixer_;
    const std::chrono::milliseconds look_interval_;
    mutable std::mutex mutex_;
    NormalizationSettings settings_;
    std::vector<std::string> deck_paths_;  // per deck index; empty: no local file
    std::map<std::string, Known> files_;   // the files the decks hold
    std::condition_variable wake_;
    bool stopping_ = false;
    std::unique_ptr<FileLoudnessWorker> worker_;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace tarvio
