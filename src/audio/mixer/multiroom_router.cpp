// MultiroomRouter: routing decks to devices, the workers and the multiroom
// render loop.
#include "audio/mixer/multiroom_router.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "audio/mixer/mixer.h"
#include "audio/mixer/stopping_thread.h"
#include "audio/realtime/block_math.h"
#include "audio/realtime/monotonic_seconds.h"
#include "audio/realtime/realtime_check.h"
#include "audio/realtime/realtime_log.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {

// How long a device that failed to open rests before the next try.
constexpr double kRetrySeconds = 1.0;
// Upper bound on the sleep between real-time blocks while no worker exists; kPassWaitSeconds is
// the sleep after every pass of the loop.
constexpr double kIdleWaitSeconds = 0.05;
constexpr double kPassWaitSeconds = 0.005;
// Blocks' time without a callback after which a device no longer paces the
// render loop.
constexpr double kPacingSilenceBlocks = 4.0;

// Adds interleaved samples in place; callers pass frames times two channels as `count`.
void add_into(float* sum, const float* block, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i)
        sum[i] += block[i];
}

}  // namespace

// Scratch blocks and per-deck tables are sized once, for block_capacity_ stereo frames and
// num_decks_ decks. The routing limiter has 2n+1 sources: deck indexes 0..n-1 for fallback
// warnings, n..2n-1 for per-deck open failures, and 2n for the master fallback device.
MultiroomRouter::MultiroomRouter(Mixer& mixer, DeckRenderer& renderer,
                                 std::shared_ptr<DeferredReleaser> releaser,
                                 RoutingWarning routing_warning)
    : mixer_(mixer),
      renderer_(renderer),
      releaser_(std::move(releaser)),
      routing_warning_(std::move(routing_warning)),
      num_decks_(static_cast<std::size_t>(mixer.num_decks)),
      block_capacity_(renderer.block_capacity()),
      deck_block_(block_capacity_ * 2, 0.0f),
      virtual_block_(block_capacity_ * 2, 0.0f),
      deck_routes_(num_decks_),
      deck_needed_(num_decks_, 0),
      deck_open_failed_(num_decks_, 0),
      deck_outputs_(num_decks_, -1),
      room_losses_(num_decks_ + 1),
      routing_limiter_(2 * static_cast<int>(num_decks_) + 1) {
    // Room for one output per deck plus the master device: the render loop
    // never grows these while it plays.
    outputs_.reserve(num_decks_ + 1);
    open_failures_.reserve(num_decks_ + 1);
}

MultiroomRouter::~MultiroomRouter() {
    stop();
}

void MultiroomRouter::start() {
    // A second start while the thread runs does nothing.
    if (thread_.joinable())
        return;
    // The first worker set is opened on the calling thread, before the render thread exists, so
    // run_ starts with its devices ready.
    ensure_workers_();
    stop_requested_.store(false);
    thread_ended_.store(false);
    thread_ = std::thread([this] {
        run_();
        // Set only after run_ has returned; join_stopping_thread is given this flag.
        thread_ended_.store(true);
    });
}

void MultiroomRouter::stop() {
    if (thread_.joinable()) {
        {
            // The flag is set under wait_mutex_, so a wait_stop_ that has just checked its
            // predicate cannot miss the notify.
            std::lock_guard<std::mutex> lock(wait_mutex_);
            stop_requested_.store(true);
        }
        wake_.notify_all();
        join_stopping_thread(thread_, thread_ended_, "multiroom render");
    }
    std::vector<Output> outputs;
    {
        std::lock_guard<std::mutex> lock(workers_mutex_);
        // Workers are taken out under the lock and stopped outside it, so worker_keys never waits
        // on a device stopping; the emptied vector gets its capacity back for the next start.
        outputs.swap(outputs_);
        outputs_.reserve(num_decks_ + 1);
    }
    for (auto& output : outputs)
        output.worker->stop();
    // Clearing routes, failure records, room losses and warning limits makes the next start open
    // every device from scratch.
    std::fill(deck_outputs_.begin(), deck_outputs_.end(), -1);
    std::fill(deck_open_failed_.begin(), deck_open_failed_.end(), 0);
    open_failures_.clear();
    room_losses_.clear();
    routing_limiter_.clear_all();
}

std::string MultiroomRouter::normalize_device_key(const DeviceChoice& device) {
    return device.to_string();
}

DeviceChoice MultiroomRouter::resolve_output_device(int deck_index, bool warn) {
    const DeviceChoice master = mixer_.audio_engine.device();
    Deck* deck = mixer_.get_deck(deck_index);
    if (deck == nullptr)
        return master;
    const std::optional<int> own = deck->output_device_id();
    if (!own) {
        // A deck whose route is usable resets its warning slot in the limiter.
        if (warn)
            routing_limiter_.clear(deck_index);
        return master;
    }
    if (mixer_.audio_engine.has_output_device(*own)) {
        if (warn)
            routing_limiter_.clear(deck_index);
        return DeviceChoice::device(*own);
    }
    // The master device is that same unusable index: the system default.
    if (master.is_index() && master.index() == *own)
        return DeviceChoice::system_default();
    // Only a deck whose own device is missing, and is not the master's index, is warned about.
    if (warn)
        deck_routing_warning_(deck_index, "Deck " + std::to_string(deck->deck_id) +
                                              " output device '" + deck->output_device_name() +
                                              "' unavailable; falling back to global output");
    return master;
}

void MultiroomRouter::deck_routing_warning_(int source, const std::string& text) {
    // The limiter decides from source, text and time whether this warning reaches the hook.
    if (routing_limiter_.should_emit(source, text, monotonic_seconds()))
        routing_warning_(text);
}

int MultiroomRouter::find_output_(const DeviceChoice& device) const {
    // Linear search over the open workers; -1 means the device has none.
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (outputs_[i].device == device)
            return static_cast<int>(i);
    return -1;
}

bool MultiroomRouter::retry_pending_(const DeviceChoice& device, double now) const {
    // Only the latest failure per device counts: a failure at 10.0 s keeps a retry pending at 10.6
    // s and lets one through from 11.0 s.
    for (const auto& failure : open_failures_)
        if (failure.device == device)
            return now - failure.time < kRetrySeconds;
    return false;
}

void MultiroomRouter::note_open_failure_(const DeviceChoice& device, double now) {
    // One entry per device; a repeated failure only moves its time.
    for (auto& failure : open_failures_) {
        if (failure.device == device) {
            failure.time = now;
            return;
        }
    }
    open_failures_.push_back(OpenFailure{device, now});
}

void MultiroomRouter::forget_open_failure_(const DeviceChoice& device) {
    std::erase_if(open_failures_, [&](const OpenFailure& f) { return f.device == device; });
}

// Opens and starts a worker for `device`; throws when it cannot.
void MultiroomRouter::open_worker_(const DeviceChoice& device) {
    // The worker is created and started before anything is stored, so a throw leaves outputs_
    // unchanged. Only the push takes workers_mutex_, which readers such as worker_keys also take.
    std::unique_ptr<OutputDeviceWorker> worker = mixer_.audio_engine.create_output_worker(device);
    worker->start();
    Output output;
    output.device = device;
    output.key = normalize_device_key(device);
    output.worker = std::move(worker);
    // Each output's mix holds one full stereo block, so render_block never resizes it.
    output.mix.assign(block_capacity_ * 2, 0.0f);
    std::lock_guard<std::mutex> lock(workers_mutex_);
    outputs_.push_back(std::move(output));
}

// Leaves behind the workers whose device went away, and reports a room
// that is lost or back. The master device's own loss is the engine's
// watchdog's to report.
void MultiroomRouter::watch_rooms_(double now) {
    const DeviceChoice master = mixer_.audio_engine.device();
    // The count is divided by 1000, as thousandths to seconds: a count of 500 gives 0.5.
    const double limit =
        static_cast<double>(mixer_.audio_engine.stall_limit.load().count()) / 1000.0;
    // The index advances only when a worker stays; after an erase, the next worker moves into the
    // same slot.
    for (std::size_t w = 0; w < outputs_.size();) {
        OutputDeviceWorker& worker = *outputs_[w].worker;
        const DeviceChoice device = outputs_[w].device;
        const auto verdict =
            room_losses_.check(device, worker.callbacks(), worker.seconds_since_callback(),
                               worker.stream_finished(), limit, now);
        if (verdict == RoomLossWatch::Verdict::playing) {
            ++w;
            continue;
        }
        const std::string name = worker.device_name();
        // A room that plays again keeps its worker; the notice goes out only for devices other
        // than the master.
        if (verdict == RoomLossWatch::Verdict::back) {
            mixer_log()->info("Multiroom: audio now on {} again", name);
            if (device != master)
                mixer_.audio_engine.report_output_notice(
                    OutputNotice{OutputNotice::Kind::now_on, name, false});
            ++w;
            continue;
        }
        // Every other verdict drops the worker; only `lost` is also logged and reported.
        std::unique_ptr<OutputDeviceWorker> gone;
        {
            std::lock_guard<std::mutex> lock(workers_mutex_);
            gone = std::move(outputs_[w].worker);
            outputs_.erase(outputs_.begin() + static_cast<std::ptrdiff_t>(w));
        }
        // Not waiting keeps a device that no longer calls back from stalling the loop.
        gone->stop_without_waiting();
        if (verdict == RoomLossWatch::Verdict::lost) {
            mixer_log()->warn(
                "Multiroom: audio device lost: {}; its decks play on the master "
                "device until it is back",
                name);
            if (device != master)
                mixer_.audio_engine.report_output_notice(
                    OutputNotice{OutputNotice::Kind::lost, name, false});
        }
    }
}

void MultiroomRouter::ensure_workers_() {
    const double now = monotonic_seconds();
    const DeviceChoice master = mixer_.audio_engine.device();
    // Losses are checked first, so dropped rooms are reopened or covered by the master in this
    // same pass.
    watch_rooms_(now);
    const std::size_t decks = num_decks_;
    const int num_decks = static_cast<int>(num_decks_);

    // 1. Where every deck with a source plays.
    bool any_failed = false;
    for (std::size_t i = 0; i < decks; ++i) {
        // Only decks with a file path need a device; only their resolution may warn.
        const bool needed = mixer_.get_deck(static_cast<int>(i))->has_file_path();
        deck_needed_[i] = needed;
        deck_routes_[i] = resolve_output_device(static_cast<int>(i), needed);
        // Uses the failure marks left by the previous pass.
        any_failed = any_failed || (needed && deck_open_failed_[i]);
    }
    // A device is kept when a needing deck routes to it, or when it is the master while some deck
    // falls back to it; the null device never gets a worker.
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
    for (std::size_t w = 0; w < outputs_.size();) {
        if (required(outputs_[w].device)) {
            ++w;
            continue;
        }
        std::unique_ptr<OutputDeviceWorker> worker;
        {
            std::lock_guard<std::mutex> lock(workers_mutex_);
            worker = std::move(outputs_[w].worker);
            outputs_.erase(outputs_.begin() + static_cast<std::ptrdiff_t>(w));
        }
        // stop() waits for the device, unlike the stop_without_waiting used for lost rooms.
        worker->stop();
    }

    // 3. Workers for devices that have none yet, in deck order.
    for (std::size_t i = 0; i < decks; ++i) {
        if (!deck_needed_[i])
            continue;
        const DeviceChoice& device = deck_routes_[i];
        // Per-deck open failures use limiter sources n..2n-1, apart from the routing warnings from
        // resolve_output_device.
        const int source = num_decks + static_cast<int>(i);
        // A route to the null device or to a device already open needs nothing, and any earlier
        // failure mark on the deck is cleared.
        if (device.is_null() || find_output_(device) >= 0) {
            deck_open_failed_[i] = false;
            routing_limiter_.clear(source);
            continue;
        }
        const bool lost = room_losses_.is_lost(device);
        // A lost room not yet due for a retry falls back to the master without an attempt to open
        // it.
        if (lost && !room_losses_.retry_due(device, now)) {
            deck_open_failed_[i] = true;  // waits for its next try on the stand-in
        } else if (!lost && retry_pending_(device, now)) {
            continue;  // still failing: keeps its stand-in
        } else {
            try {
                // After a successful open the device leaves both failure records, and the master
                // fallback below is skipped.
                open_worker_(device);
                if (lost)
                    room_losses_.opened(device);
                forget_open_failure_(device);
                deck_open_failed_[i] = false;
                routing_limiter_.clear(source);
                continue;
            } catch (const std::exception& e) {
                // Lost rooms are not warned about again; any other device starts its one-second
                // retry wait and warns through the limiter.
                deck_open_failed_[i] = true;
                if (lost) {
                    // Reported once when it went away; tried again later.
                    room_losses_.open_failed(device, now);
                } else {
                    note_open_failure_(device, now);
                    deck_routing_warning_(
                        source, "Failed to open output device for Deck " +
                                    std::to_string(mixer_.get_deck(static_cast<int>(i))->deck_id) +
                                    " (" + mixer_.get_deck(static_cast<int>(i))->name() +
                                    "): " + e.what());
                }
            }
        }
        // A worker on the master device stands in for this deck.
        if (master == device || master.is_null() || find_output_(master) >= 0 ||
            retry_pending_(master, now))
            continue;
        try {
            open_worker_(master);
            forget_open_failure_(master);
            // Source 2n is the limiter slot of the master fallback.
            routing_limiter_.clear(2 * num_decks);
        } catch (const std::exception& e) {
            note_open_failure_(master, now);
            deck_routing_warning_(2 * num_decks, "Failed to open fallback output device " +
                                                     normalize_device_key(master) + ": " +
                                                     e.what());
        }
    }

    // 4. Which worker each deck's blocks go to.
    const int master_output = find_output_(master);
    for (std::size_t i = 0; i < decks; ++i) {
        int output = find_output_(deck_routes_[i]);
        // A deck without a worker gets the master's worker only when its own open failed; a null
        // route stays -1 and reaches only the virtual sum, as does any deck when the master has no
        // worker either.
        if (output < 0 && deck_open_failed_[i])
            output = master_output;
        deck_outputs_[i] = output;
    }
}

void MultiroomRouter::render_block(float* virtual_out, std::size_t frames, bool route) noexcept {
    // A request larger than the scratch blocks yields silence instead of an overrun.
    TARVIO_RT_EXPECT(frames <= block_capacity_, {
        std::memset(virtual_out, 0, frames * 2 * sizeof(float));
        return;
    });
    const std::size_t count = frames * 2;
    std::memset(virtual_out, 0, count * sizeof(float));
    // With route off, outputs_ is not touched at all, which is how this runs off the router
    // thread.
    if (route)
        for (auto& output : outputs_) {
            std::memset(output.mix.data(), 0, count * sizeof(float));
            output.blocks = 0;
        }
    float* block = deck_block_.data();
    bool any = false;
    for (int i = 0; i < static_cast<int>(num_decks_); ++i) {
        Deck& deck = *mixer_.get_deck(i);
        if (!deck.is_playing.load(std::memory_order_acquire)) {
            // Stopped decks still let their level meters fall.
            DeckRenderer::decay_rms(deck);
            continue;
        }
        any = true;
        if (!route) {
            // Without routing, decks mix straight into the virtual sum.
            renderer_.mix_into(i, virtual_out, block, frames);
            continue;
        }
        renderer_.render(i, block, frames);  // zeros unless audio
        renderer_.feed_recorder(i, block, frames);
        add_into(virtual_out, block, count);
        const int output = deck_outputs_[static_cast<std::size_t>(i)];
        // A deck with no worker (-1) or an index beyond outputs_ reaches only the virtual sum.
        if (output >= 0 && static_cast<std::size_t>(output) < outputs_.size()) {
            Output& target = outputs_[static_cast<std::size_t>(output)];
            add_into(target.mix.data(), block, count);
            ++target.blocks;
        }
    }
    // The virtual sum is clipped only when some deck played; a block with no playing deck stays
    // exact zeros.
    if (any)
        AudioEngine::soft_clip(virtual_out, count);
    if (route)
        for (auto& output : outputs_)
            if (output.blocks > 0) {
                AudioEngine::soft_clip(output.mix.data(), count);
                block_math::zero_non_finite(output.mix.data(), count);
            }
}

void MultiroomRouter::run_() {
    const std::size_t frames = block_capacity_;
    auto stopping = [this] { return stop_requested_.load(); };
    // A device that has stopped asking for blocks does not pace the loop:
    // the other rooms go on while it is found lost.
    const double silent_limit = kPacingSilenceBlocks * static_cast<double>(frames) /
                                std::max(mixer_.audio_engine.sample_rate, 1);
    auto smallest_queue = [this, silent_limit] {
        // Starts at the full queue size, so when every device is silent no refill happens.
        std::size_t q = OutputDeviceWorker::kQueueBlocks;
        for (const auto& output : outputs_)
            if (output.worker->seconds_since_callback() < silent_limit)
                q = std::min(q, output.worker->get_queued_blocks());
        return q;
    };
    // With 512 frames at 48000 Hz a block is due every ≈ 0.0107 s.
    const double block_seconds =
        static_cast<double>(frames) / std::max(mixer_.audio_engine.sample_rate, 1);
    double next_alone = 0.0;  // when the next block is due while no room plays
    while (!stopping()) {
        try {
            ensure_workers_();
            if (outputs_.empty()) {
                // No room device plays: the master bus (the recording, the
                // live stream) goes on at real time from this thread.
                const double now = monotonic_seconds();
                // The clock restarts on the first pass after the room workers go away, or when it
                // has fallen more than a second behind.
                if (next_alone == 0.0 || now - next_alone > 1.0)
                    next_alone = now;  // no burst after a pause
                // Renders every block due by now, catching up smaller lags one block at a time.
                while (next_alone <= now && !stopping()) {
                    // The releaser's reader scope covers one block at a time.
                    DeferredReleaser::ReaderScope scope(*releaser_);
                    render_block(virtual_block_.data(), frames, false);
                    mixer_._process_master_bus(virtual_block_.data(), frames);
                    next_alone += block_seconds;
                }
                // Sleeps until the next block is due, but at least 1 ms and at most 50 ms.
                wait_stop_(std::clamp(next_alone - now, 0.001, kIdleWaitSeconds));
                continue;
            }
            next_alone = 0.0;
            std::size_t q = smallest_queue();
            // Rendering resumes when the emptiest pacing queue holds 3 blocks or fewer and goes on
            // until it holds 6; a queue at 2 takes at least four rounds.
            if (q <= kRefillThreshold) {
                while (q < kTargetBlocks && !stopping()) {
                    DeferredReleaser::ReaderScope scope(*releaser_);
                    float* virtual_block = virtual_block_.data();
                    render_block(virtual_block, frames, true);
                    // Every worker gets one block: its decks' mix, or silence.
                    for (auto& output : outputs_)
                        output.worker->submit(output.mix.data(), frames);
                    // The master bus gets the virtual sum after every worker has been fed.
                    mixer_._process_master_bus(virtual_block, frames);
                    q = smallest_queue();
                }
            }
        } catch (const std::exception& e) {
            // An error ends only this pass; its log is rate-limited and the loop goes on after the
            // pass wait.
            if (error_limiter_.on_status(monotonic_seconds()) > 0)
                RealtimeLog::instance().error(mixer_log().get(), "Error in multiroom playback: {}",
                                              e.what());
        } catch (...) {
            if (error_limiter_.on_status(monotonic_seconds()) > 0)
                RealtimeLog::instance().error(mixer_log().get(),
                                              "Error in multiroom playback: unknown error");
        }
        wait_stop_(kPassWaitSeconds);
    }
}

void MultiroomRouter::wait_stop_(double seconds) {
    std::unique_lock<std::mutex> lock(wait_mutex_);
    // Returns early once stop is requested, so stop() never waits out a full sleep.
    wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                   [this] { return stop_requested_.load(); });
}

std::vector<std::string> MultiroomRouter::worker_keys() const {
    // Taken because the render thread may change outputs_ meanwhile.
    std::lock_guard<std::mutex> lock(workers_mutex_);
    std::vector<std::string> keys;
    for (const auto& output : outputs_)
        keys.push_back(output.key);
    return keys;
}

}  // namespace tarvio
