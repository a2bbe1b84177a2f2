// Mixer: multiroom routing. In mode "multiroom" every deck plays on its own
// output device (the master device when it has none, or when its own is
// missing); decks that share a device are mixed for it. A render thread of
// the mixer renders every playing deck, keeps one OutputDeviceWorker per
// device between 3 and 6 blocks ahead, and feeds the sum of all decks, with
// master volume and master effects, to the taps as a virtual master bus.
//
// The worker set follows the decks on every pass of the loop: a deck that
// gets a source or another device gains a worker, a worker whose last deck
// went away stops. A device that cannot be opened is tried again after
// kRetrySeconds; meanwhile its decks play on the master device. Routing
// warnings are rate-limited per deck (RoutingWarningLimiter).
//
// In steady state a pass allocates nothing: routes are device choices, not
// texts, and all per-deck tables are sized at construction.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "audio/engine/audio_loggers.h"
#include "audio/mixer/mixer.h"
#include "audio/realtime/realtime_log.h"

namespace tarvio {

namespace {

// How long a device that failed to open rests before the next try.
constexpr double kRetrySeconds = 1.0;
constexpr double kIdleWaitSeconds = 0.05;
constexpr double kPassWaitSeconds = 0.005;

double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void add_into(float* sum, const float* block, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i)
        sum[i] += block[i];
}

}  // namespace

std::string Mixer::_normalize_device_key(const DeviceChoice& device) {
    return device.to_string();
}

bool Mixer::set_deck_output_device(int deck_id, std::optional<int> device_id,
                                   const std::optional<std::string>& device_name) {
    Deck* deck = get_deck_by_id(deck_id);
    if (deck == nullptr)
        return false;
    deck->set_output_device(device_id, device_name);
    if (mode_.load() == Mode::multiroom)
        restart_multiroom_routing();
    return true;
}

DeviceChoice Mixer::_resolve_output_device_for_deck(int deck_index, bool warn) {
    const DeviceChoice master = audio_engine.device();
    Deck* deck = get_deck(deck_index);
    if (deck == nullptr)
        return master;
    const std::optional<int> own = deck->output_device_id();
    if (!own) {
        if (warn)
            routing_limiter_.clear(deck_index);
        return master;
    }
    if (audio_engine.has_output_device(*own)) {
        if (warn)
            routing_limiter_.clear(deck_index);
        return DeviceChoice::device(*own);
    }
    // The master device is that same unusable index: the system default.
    if (master.is_index() && master.index() == *own)
        return DeviceChoice::system_default();
    if (warn)
        deck_routing_warning_(deck_index, "Deck " + std::to_string(deck->deck_id) +
                                              " output device '" + deck->output_device_name() +
                                              "' unavailable; falling back to global output");
    return master;
}

void Mixer::deck_routing_warning_(int source, const std::string& text) {
    if (routing_limiter_.should_emit(source, text, steady_now()))
        _emit_routing_warning(text);
}

int Mixer::find_output_(const DeviceChoice& device) const {
    for (std::size_t i = 0; i < _multiroom_workers.size(); ++i)
        if (_multiroom_workers[i].device == device)
            return static_cast<int>(i);
    return -1;
}

bool Mixer::retry_pending_(const DeviceChoice& device, double now) const {
    for (const auto& failure : open_failures_)
        if (failure.device == device)
            return now - failure.time < kRetrySeconds;
    return false;
}

void Mixer::note_open_failure_(const DeviceChoice& device, double now) {
    for (auto& failure : open_failures_) {
        if (failure.device == device) {
            failure.time = now;
            return;
        }
    }
    open_failures_.push_back(OpenFailure{device, now});
}

void Mixer::forget_open_failure_(const DeviceChoice& device) {
    std::erase_if(open_failures_, [&](const OpenFailure& f) { return f.device == device; });
}

// Opens and starts a worker for `device`; throws when it cannot.
void Mixer::open_worker_(const DeviceChoice& device) {
    std::unique_ptr<OutputDeviceWorker> worker = audio_engine.create_output_worker(device);
    worker->start();
    MultiroomOutput output;
    output.device = device;
    output.key = _normalize_device_key(device);
    output.worker = std::move(worker);
    output.mix.assign(block_capacity_ * 2, 0.0f);
    std::lock_guard<std::mutex> lock(workers_mutex_);
    _multiroom_workers.push_back(std::move(output));
}

void Mixer::_ensure_multiroom_workers() {
    const double now = steady_now();
    const DeviceChoice master = audio_engine.device();
    const std::size_t decks = static_cast<std::size_t>(num_decks);

    // 1. Where every deck with a source plays.
    bool any_failed = false;
    for (std::size_t i = 0; i < decks; ++i) {
        const bool needed = decks_[i]->has_file_path();
        deck_needed_[i] = needed;
        deck_routes_[i] = _resolve_output_device_for_deck(static_cast<int>(i), needed);
        any_failed = any_failed || (needed && deck_open_failed_[i]);
    }
    auto required = [&](const DeviceChoice& device) {
        if (device.is_null())
            return false;
        if (any_failed && device == master)
            return true;  // the stand-in for decks whose device does not open
        for (std::size_t i = 0; i < decks; ++i)
            if (deck_needed_[i] && deck_routes_[i] == device)
                return true;
        return false;
    };

    // 2. Workers no deck needs any more.
    for (std::size_t w = 0; w < _multiroom_workers.size();) {
        if (required(_multiroom_workers[w].device)) {
            ++w;
            continue;
        }
        std::unique_ptr<OutputDeviceWorker> worker;
        {
            std::lock_guard<std::mutex> lock(workers_mutex_);
            worker = std::move(_multiroom_workers[w].worker);
            _multiroom_workers.erase(_multiroom_workers.begin() + static_cast<std::ptrdiff_t>(w));
        }
        worker->stop();
    }

    // 3. Workers for devices that have none yet, in deck order.
    for (std::size_t i = 0; i < decks; ++i) {
        if (!deck_needed_[i])
            continue;
        const DeviceChoice& device = deck_routes_[i];
        const int source = num_decks + static_cast<int>(i);
        if (device.is_null() || find_output_(device) >= 0) {
            deck_open_failed_[i] = false;
            routing_limiter_.clear(source);
            continue;
        }
        if (retry_pending_(device, now))
            continue;  // still failing: keeps its stand-in
        try {
            open_worker_(device);
            forget_open_failure_(device);
            deck_open_failed_[i] = false;
            routing_limiter_.clear(source);
            continue;
        } catch (const std::exception& e) {
            note_open_failure_(device, now);
            deck_open_failed_[i] = true;
            deck_routing_warning_(source, "Failed to open output device for Deck " +
                                              std::to_string(decks_[i]->deck_id) + " (" +
                                              decks_[i]->name() + "): " + e.what());
        }
        // A worker on the master device stands in for this deck.
        if (master == device || master.is_null() || find_output_(master) >= 0 ||
            retry_pending_(master, now))
            continue;
        try {
            open_worker_(master);
            forget_open_failure_(master);
            routing_limiter_.clear(2 * num_decks);
        } catch (const std::exception& e) {
            note_open_failure_(master, now);
            deck_routing_warning_(2 * num_decks, "Failed to open fallback output device " +
                                                     _normalize_device_key(master) + ": " +
                                                     e.what());
        }
    }

    // 4. Which worker each deck's blocks go to.
    const int master_output = find_output_(master);
    for (std::size_t i = 0; i < decks; ++i) {
        int output = find_output_(deck_routes_[i]);
        if (output < 0 && deck_open_failed_[i])
            output = master_output;
        deck_outputs_[i] = output;
    }
}

void Mixer::_render_multiroom_block(float* virtual_out, std::size_t frames, bool route) noexcept {
    const std::size_t count = frames * 2;
    std::memset(virtual_out, 0, count * sizeof(float));
    if (route)
        for (auto& output : _multiroom_workers) {
            std::memset(output.mix.data(), 0, count * sizeof(float));
            output.blocks = 0;
        }
    float* block = _deck_block.data();
    bool any = false;
    for (int i = 0; i < num_decks; ++i) {
        Deck& deck = *decks_[static_cast<std::size_t>(i)];
        if (!deck.is_playing.load(std::memory_order_acquire)) {
            _decay_deck_rms(deck);
            continue;
        }
        _get_deck_audio(i, block, frames);  // zeros unless audio
        _feed_deck_recorder(i, block, frames);
        add_into(virtual_out, block, count);
        any = true;
        if (!route)
            continue;
        const int output = deck_outputs_[static_cast<std::size_t>(i)];
        if (output >= 0 && static_cast<std::size_t>(output) < _multiroom_workers.size()) {
            MultiroomOutput& target = _multiroom_workers[static_cast<std::size_t>(output)];
            add_into(target.mix.data(), block, count);
            ++target.blocks;
        }
    }
    if (any)
        AudioEngine::soft_clip(virtual_out, count);
    if (route)
        for (auto& output : _multiroom_workers)
            if (output.blocks > 0)
                AudioEngine::soft_clip(output.mix.data(), count);
}

void Mixer::_handle_virtual_master_output(float* block, std::size_t frames) noexcept {
    _process_master_bus(block, frames);
}

void Mixer::_multiroom_loop() {
    const std::size_t frames = block_capacity_;
    auto stopping = [this] { return _multiroom_stop_event.load(); };
    auto smallest_queue = [this] {
        std::size_t q = OutputDeviceWorker::kQueueBlocks;
        for (const auto& output : _multiroom_workers)
            q = std::min(q, output.worker->get_queued_blocks());
        return q;
    };
    while (!stopping()) {
        try {
            _ensure_multiroom_workers();
            if (_multiroom_workers.empty()) {
                wait_multiroom_stop_(kIdleWaitSeconds);
                continue;
            }
            std::size_t q = smallest_queue();
            if (q <= _multiroom_refill_threshold) {
                while (q < _multiroom_target_blocks && !stopping()) {
                    DeferredReleaser::ReaderScope scope(*releaser_);
                    float* virtual_block = _multiroom_virtual.data();
                    _render_multiroom_block(virtual_block, frames, true);
                    // Every worker gets one block: its decks' mix, or silence.
                    for (auto& output : _multiroom_workers)
                        output.worker->submit(output.mix.data(), frames);
                    _handle_virtual_master_output(virtual_block, frames);
                    q = smallest_queue();
                }
            }
        } catch (const std::exception& e) {
            if (multiroom_error_limiter_.on_status(steady_now()) > 0)
                RealtimeLog::instance().error(mixer_log().get(), "Error in multiroom playback: {}",
                                              e.what());
        } catch (...) {
            if (multiroom_error_limiter_.on_status(steady_now()) > 0)
                RealtimeLog::instance().error(mixer_log().get(),
                                              "Error in multiroom playback: unknown error");
        }
        wait_multiroom_stop_(kPassWaitSeconds);
    }
}

void Mixer::wait_multiroom_stop_(double seconds) {
    std::unique_lock<std::mutex> lock(multiroom_wait_mutex_);
    multiroom_wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return _multiroom_stop_event.load(); });
}

std::vector<std::string> Mixer::multiroom_worker_keys() const {
    std::lock_guard<std::mutex> lock(workers_mutex_);
    std::vector<std::string> keys;
    for (const auto& output : _multiroom_workers)
        keys.push_back(output.key);
    return keys;
}

}  // namespace tarvio
