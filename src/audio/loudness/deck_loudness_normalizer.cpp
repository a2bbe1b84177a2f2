/*
 * Keeps each mixer deck's normalization gain in step with the loudness of the local file it holds.
 * look_at_decks() runs on the look-out thread every look interval, or is called by the caller when
 * the interval is zero. It compares each deck's current file with deck_paths_, records a new file
 * in files_ and queues it on the FileLoudnessWorker. The worker's callbacks, on_measured_ and
 * on_progress_, fill in files_ from the worker thread. Every path that sets a gain goes through
 * apply_locked_ under mutex_: it turns the measurement into a factor through the settings and
 * stores it only if the deck still holds that file.
 */
#include "audio/loudness/deck_loudness_normalizer.h"

#include <set>

#include "audio/decks/deck.h"
#include "audio/loudness/loudness_meter.h"
#include "audio/mixer/mixer.h"

namespace tarvio {

namespace {

/// The local file a deck plays, or empty for a stream, a sound-card input
/// or an empty deck.
std::string local_file_of(const Deck& deck) {
    // A deck counts as holding a local file only when it has a path and is neither a stream nor a
    // sound-card input; the empty string stands for "no file" throughout deck_paths_ and files_.
    if (!deck.has_file_path() || deck.is_stream() || deck.is_soundcard_input())
        return {};
    return deck.file_path().value_or(std::string());
}

}  // namespace

// deck_paths_ gets one empty slot per mixer deck, so the indexes used in look_at_decks line up
// with get_deck; the callbacks are set before any request, since requests come only from
// look_at_decks.
DeckLoudnessNormalizer::DeckLoudnessNormalizer(Mixer& mixer, std::shared_ptr<LoudnessCache> cache,
                                               const NormalizationSettings& settings,
                                               FileLoudnessWorker::Opener opener,
                                               std::chrono::milliseconds look_interval)
    : mixer_(mixer),
      look_interval_(look_interval),
      settings_(settings),
      deck_paths_(static_cast<std::size_t>(mixer.num_decks)),
      worker_(std::make_unique<FileLoudnessWorker>(std::move(cache), std::move(opener))) {
    // Both callbacks capture this and run on the worker thread, so the worker must be gone before
    // the members they touch are destroyed.
    worker_->on_measured = [this](const std::string& path,
                                  const std::optional<LoudnessMeasurement>& result) {
        on_measured_(path, result);
    };
    worker_->on_progress = [this](const std::string& path, double fraction) {
        on_progress_(path, fraction);
    };
    // Only a positive interval starts the look-out thread; with zero, thread_ stays unjoinable and
    // the destructor skips the join.
    if (look_interval_.count() > 0)
        thread_ = std::thread([this] { run_(); });
}

DeckLoudnessNormalizer::~DeckLoudnessNormalizer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ is set under the mutex so run_ cannot miss it between its check and its wait.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // Resetting worker_ cancels and joins the worker thread while files_ and mutex_, which its
    // callbacks use, still exist.
    worker_.reset();
}

void DeckLoudnessNormalizer::set_settings(const NormalizationSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
    // Reapplies the gain of each deck that holds a file under the new settings; a deck still being
    // measured gets the factor for an absent measurement.
    for (std::size_t i = 0; i < deck_paths_.size(); ++i)
        if (!deck_paths_[i].empty())
            apply_locked_(static_cast<int>(i), deck_paths_[i]);
}

NormalizationSettings DeckLoudnessNormalizer::settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

DeckLoudnessNormalizer::DeckStatus DeckLoudnessNormalizer::status(int deck_id) const {
    DeckStatus result;
    std::lock_guard<std::mutex> lock(mutex_);
    // deck_id is 1-based, so deck 1 is index 0; an id out of range returns the default status,
    // with state none.
    const int index = deck_id - 1;
    if (index < 0 || index >= static_cast<int>(deck_paths_.size()))
        return result;
    const std::string& path = deck_paths_[static_cast<std::size_t>(index)];
    const auto found = files_.find(path);
    // A deck without a file, or one whose file is not recorded in files_, reports state none.
    if (path.empty() || found == files_.end())
        return result;
    result.path = path;
    result.progress = found->second.progress;
    result.measurement = found->second.measurement;
    // done false means the file is still being measured; done with no measurement means the worker
    // gave an absent result, which is shown as unreadable.
    if (!found->second.done)
        result.state = DeckStatus::State::measuring;
    else if (found->second.measurement)
        result.state = DeckStatus::State::measured;
    else
        result.state = DeckStatus::State::unreadable;
    const Deck* deck = mixer_.get_deck(index);
    if (deck != nullptr)
        result.gain_db =
            LoudnessMeter::to_db(deck->normalization_gain.load(std::memory_order_relaxed));
    return result;
}

void DeckLoudnessNormalizer::look_at_decks() {
    std::lock_guard<std::mutex> lock(mutex_);
    // held collects the paths some deck holds in this look, for the pruning below.
    std::set<std::string> held;
    for (int i = 0; i < mixer_.num_decks; ++i) {
        const Deck* deck = mixer_.get_deck(i);
        if (deck == nullptr)
            continue;
        std::string path = local_file_of(*deck);
        std::string& known = deck_paths_[static_cast<std::size_t>(i)];
        if (path != known) {
            known = path;
            // A path already in files_ is not requested again, so two decks holding one file share
            // one measurement.
            if (!path.empty() && files_.find(path) == files_.end()) {
                files_[path] = Known{};
                worker_->request(path);
            }
        }
        if (!path.empty()) {
            // load_file set the gain back to 0 dB; a file measured before
            // (the same file loaded again) gets its gain at once.
            apply_locked_(i, path);
            held.insert(path);
        }
    }
    // Files no deck holds any more are forgotten (the cache keeps them).
    for (auto it = files_.begin(); it != files_.end();) {
        // Entries still being measured are kept even when no deck holds them, so on_measured_
        // still finds them; they are dropped on a later look once done.
        if (held.count(it->first) == 0 && it->second.done)
            it = files_.erase(it);
        else
            ++it;
    }
}

void DeckLoudnessNormalizer::run_() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // The mutex is released around look_at_decks, which takes it itself; the wait returns
        // early once the destructor sets stopping_, so shutdown does not wait out a full interval.
        lock.unlock();
        look_at_decks();
        lock.lock();
        wake_.wait_for(lock, look_interval_, [this] { return stopping_; });
    }
}

// Runs on the worker thread; a result for a path no longer in files_ is ignored.
void DeckLoudnessNormalizer::on_measured_(const std::string& path,
                                          const std::optional<LoudnessMeasurement>& result) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = files_.find(path);
    if (found == files_.end())
        return;
    found->second.measurement = result;
    found->second.done = true;
    found->second.progress = 1.0;
    // Every deck holding this path gets the gain, for example the same file on decks 1 and 3.
    for (std::size_t i = 0; i < deck_paths_.size(); ++i)
        if (deck_paths_[i] == path)
            apply_locked_(static_cast<int>(i), path);
}

void DeckLoudnessNormalizer::on_progress_(const std::string& path, double fraction) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = files_.find(path);
    if (found != files_.end())
        found->second.progress = fraction;
}

void DeckLoudnessNormalizer::apply_locked_(int index, const std::string& path) {
    Deck* deck = mixer_.get_deck(index);
    if (deck == nullptr)
        return;
    const auto found = files_.find(path);
    // A path not in files_ is treated like an unmeasured one: gain_factor gets nullopt.
    const std::optional<LoudnessMeasurement> measurement =
        found != files_.end() ? found->second.measurement : std::nullopt;
    const auto factor = static_cast<float>(settings_.gain_factor(measurement));
    // A deck that took another file since the look keeps its 0 dB.
    if (local_file_of(*deck) != path)
        return;
    deck->normalization_gain.store(factor, std::memory_order_relaxed);
}

}  // namespace tarvio
