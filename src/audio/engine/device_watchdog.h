// DeviceWatchdog: keeps the master output going when its sound device goes
// away. Its thread looks at the device stream a few times per block: a
// stream that has not called back for a few block times, or that PortAudio
// ended on its own, is lost. The watchdog then makes the output fail over to
// the timed virtual output (so the mixer, the recorder and the streamer go
// on at real time), reports the loss once, and tries to open the same
// device, then the backup device, then the system's default device, at the
// growing pauses of RecoverySchedule, until one plays; that is reported too.
// It never moves the output back to the main device by itself: the user's
// command (request_return_to_main) does.
//
// The watchdog only decides; what it watches and acts on is the Output
// interface (the engine), whose generation number tells it when a control
// thread has meanwhile stopped, started or moved the output, making its
// plan obsolete.
//
// Threads: start, stop, set_notice_handler and request_return_to_main on
// ordinary threads; everything else, the Output calls and the notice
// handler included, on the watchdog's own thread. The handler is called
// under a lock that set_notice_handler also takes, so once that call has
// returned the old handler is not running and never runs again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/device_choice.h"
#include "audio/engine/output_notice.h"
#include "audio/engine/recovery_schedule.h"

namespace tarvio {

class DeviceWatchdog {
  public:
    enum class Health {
        none,     // no device stream runs (stopped, "null", multiroom, or failed over)
        healthy,  // the device stream runs
        lost,     // the device stream stopped calling back or ended
    };
    struct Check {
        Health health = Health::none;
        /// The output's generation the check was made in.
        std::uint64_t generation = 0;
        /// For lost: the device's name and why it counts as lost.
        std::string device;
        std::string reason;
    };
    enum class Attempt { played, failed, obsolete };

    /// What the watchdog acts on. Every call comes from the watchdog's
    /// thread; each one that acts checks the generation first and does
    /// nothing (false, obsolete) when it has changed.
    class Output {
      public:
        virtual ~Output() = default;
        virtual Check check_output(double now) = 0;
        /// Leaves the lost stream behind and renders on the virtual output.
        virtual bool fail_over(std::uint64_t generation) = 0;
        /// The devices to try after a loss, in order, each once.
        virtual std::vector<DeviceChoice> recovery_devices() = 0;
        /// Opens `device` and, once it asks for blocks, hands rendering to
        /// it (from the virtual output or from the stream playing now).
        virtual Attempt try_device(std::uint64_t generation, const DeviceChoice& device) = 0;
        virtual DeviceChoice main_device() = 0;
        /// True while the device stream plays on the main device.
        virtual bool plays_on_main_device() = 0;
        virtual std::string device_name(const DeviceChoice& device) = 0;
    };

    /// `poll`: how often the stream is looked at.
    DeviceWatchdog(Output& output, std::chrono::milliseconds poll);
    /// stop().
    ~DeviceWatchdog();
    DeviceWatchdog(const DeviceWatchdog&) = delete;
    DeviceWatchdog& operator=(const DeviceWatchdog&) = delete;

    void start();
    /// Ends the thread (after the Output call in progress, if any).
    void stop();

    void set_notice_handler(std::function<void(const OutputNotice&)> handler);
    /// Hands a notice about another output (a multiroom room's device) to
    /// the same handler; any ordinary thread.
    void report(const OutputNotice& notice);
    /// Asks the thread to move the output back to the main device.
    void request_return_to_main();
    /// For an output that could not open any device and renders on the
    /// virtual output (in `generation`): the thread, started if need be,
    /// tries the devices as it does after a loss, until one plays (then
    /// reported as now_on); the loss itself is not reported.
    void recover(std::uint64_t generation);
    /// True between a loss and the next device that plays.
    bool recovering() const;

  private:
    void loop_();
    void watch_once_(double now);
    void recover_once_(double now);
    void return_to_main_(double now);
    void notify_(OutputNotice::Kind kind, const std::string& device, bool on_main = false);

    Output& output_;
    const std::chrono::milliseconds poll_;
    std::thread thread_;

    mutable std::mutex mutex_;  // the fields below
    std::condition_variable wake_;
    bool stopping_ = false;
    bool return_requested_ = false;
    bool recovering_ = false;
    std::optional<std::uint64_t> recovery_requested_;  // recover()'s generation

    // The watchdog's thread only.
    std::uint64_t lost_generation_ = 0;
    RecoverySchedule schedule_;

    std::mutex handler_mutex_;
    std::function<void(const OutputNotice&)> handler_;
};

}  // namespace tarvio
