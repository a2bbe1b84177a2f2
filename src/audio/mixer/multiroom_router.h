// MultiroomRouter: mode "multiroom". Every deck plays on its own output
// device (the master device when it has none, or when its own is missing);
// decks that share a device are mixed for it. A render thread of the router
// renders every playing deck, keeps one OutputDeviceWorker per device
// between kRefillThreshold and kTargetBlocks blocks ahead, and feeds the
// sum of all decks to the mixer's master bus (master volume, master
// effects, taps) as a virtual master bus.
//
// The worker set follows the decks on every pass of the loop: a deck that
// gets a source or another device gains a worker, a worker whose last deck
// went away stops. A device that cannot be opened is tried again after a
// second; meanwhile its decks play on the master device. A room whose
// device goes away while it plays (its stream stops calling back) is left
// behind without waiting, reported once through the engine's output
// notices ("Audio device lost: ..."), and tried again at growing pauses
// (RoomLossWatch); meanwhile its decks play on the master device, and the
// other rooms keep playing: a silent device never paces the loop. When it
// plays again that is reported too ("Audio now on ..."). Routing warnings
// are rate-limited per deck (RoutingWarningLimiter). In steady state a pass
// allocates nothing: routes are device choices, not texts, and all per-deck
// tables are sized at construction.
//
// The router works on its mixer through the mixer's public operations (the
// engine, the decks, the master bus) and reports routing warnings through
// the hook it was given.
//
// Threads:
// - User-interface thread: start, stop, resolve_output_device (with `warn`
//   off), worker_keys.
// - Multiroom render thread (between start and stop): the loop, the worker
//   set and render_block. While it runs it alone changes the worker set,
//   under workers_mutex_, which readers on other threads take.
// - render_block also runs on the master output's render thread when the
//   master device is the null device (the router's thread does not run
//   then), with `route` off.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/device_choice.h"
#include "audio/engine/output_device_worker.h"
#include "audio/mixer/deck_renderer.h"
#include "audio/mixer/room_loss_watch.h"
#include "audio/realtime/deferred_releaser.h"
#include "audio/realtime/routing_warning_limiter.h"
#include "audio/realtime/status_warning_limiter.h"

namespace tarvio {

class Mixer;

class MultiroomRouter {
  public:
    /// Blocks each device is kept ahead by, and the queue count at or below
    /// which the loop renders again.
    static constexpr std::size_t kTargetBlocks = 6;
    static constexpr std::size_t kRefillThreshold = 3;

    /// Reports a routing warning through the mixer (on the thread that
    /// found the fault).
    using RoutingWarning = std::function<void(const std::string& text)>;

    MultiroomRouter(Mixer& mixer, DeckRenderer& renderer,
                    std::shared_ptr<DeferredReleaser> releaser, RoutingWarning routing_warning);
    /// Runs stop().
    ~MultiroomRouter();
    MultiroomRouter(const MultiroomRouter&) = delete;
    MultiroomRouter& operator=(const MultiroomRouter&) = delete;

    /// Opens the workers the decks need and starts the render thread.
    void start();
    /// Ends the render thread and stops every worker.
    void stop();
    bool running() const { return thread_.joinable(); }

    /// The device a deck plays on: its own when usable, otherwise the master
    /// device (with a routing warning when `warn`; with `warn` only on the
    /// multiroom thread, or while it does not run).
    DeviceChoice resolve_output_device(int deck_index, bool warn = true);
    /// "default", "null" or the device index: decks with the same key share
    /// one worker.
    static std::string normalize_device_key(const DeviceChoice& device);
    /// The keys of the running workers, in the order opened.
    std::vector<std::string> worker_keys() const;

    /// One block of every playing deck: the virtual sum (all decks, mixed)
    /// into `virtual_out` and, with `route`, each worker's mix.
    void render_block(float* virtual_out, std::size_t frames, bool route) noexcept;

  private:
    struct Output {
        DeviceChoice device;
        std::string key;
        std::unique_ptr<OutputDeviceWorker> worker;
        std::vector<float> mix;  // this block's mix for the device
        int blocks = 0;          // deck blocks in `mix`
    };
    struct OpenFailure {
        DeviceChoice device;
        double time = 0.0;
    };

    void run_();
    void watch_rooms_(double now);
    void ensure_workers_();
    void wait_stop_(double seconds);
    void deck_routing_warning_(int source, const std::string& text);
    void open_worker_(const DeviceChoice& device);
    int find_output_(const DeviceChoice& device) const;
    bool retry_pending_(const DeviceChoice& device, double now) const;
    void note_open_failure_(const DeviceChoice& device, double now);
    void forget_open_failure_(const DeviceChoice& device);

    Mixer& mixer_;
    DeckRenderer& renderer_;
    std::shared_ptr<DeferredReleaser> releaser_;
    const RoutingWarning routing_warning_;
    const std::size_t num_decks_;
    const std::size_t block_capacity_;
    std::vector<float> deck_block_;     // render scratch
    std::vector<float> virtual_block_;  // the router thread's master bus

    std::vector<Output> outputs_;
    mutable std::mutex workers_mutex_;
    std::thread thread_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> thread_ended_{true};
    std::mutex wait_mutex_;
    std::condition_variable wake_;
    // Per deck (index), refreshed on every pass of the worker set.
    std::vector<DeviceChoice> deck_routes_;
    std::vector<char> deck_needed_;
    std::vector<char> deck_open_failed_;
    std::vector<int> deck_outputs_;  // index into outputs_, or -1
    std::vector<OpenFailure> open_failures_;
    RoomLossWatch room_losses_;
    RoutingWarningLimiter routing_limiter_;
    StatusWarningLimiter error_limiter_;
};

}  // namespace tarvio
