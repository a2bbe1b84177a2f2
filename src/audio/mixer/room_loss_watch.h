// RoomLossWatch: the multiroom thread's account of room devices that went
// away while they played. A room's device is lost when its stream has not
// called back for the stall limit (or PortAudio ended it); its worker is
// then left behind, the loss is reported once, and the device is tried
// again at the growing pauses of RecoverySchedule. A device that opens
// again is on trial until its stream has called back a few times: only
// then is it back (and reported so); one that stays silent on trial counts
// as a failed try, not as a new loss.
//
// Threads: the multiroom render thread only (a plain value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/engine/device_choice.h"
#include "audio/engine/recovery_schedule.h"

namespace tarvio {

class RoomLossWatch {
  public:
    /// Callbacks a reopened device must make before it counts as back.
    static constexpr std::uint64_t kProvingCallbacks = 2;
    /// How long a reopened device may take to make them, at least.
    static constexpr double kProvingSeconds = 2.0;

    /// Room for `rooms` lost devices without allocating on the way.
    explicit RoomLossWatch(std::size_t rooms);

    /// What the health of a running room's stream means.
    enum class Verdict {
        playing,  // nothing to do
        lost,     // a new loss: leave the worker behind and report it
        failed,   // silent on trial: leave it behind, no new report
        back,     // proved itself after a loss: report it
    };
    /// `silent_for`: seconds since the stream's last callback; `limit` the
    /// stall limit in seconds.
    Verdict check(const DeviceChoice& device, std::uint64_t callbacks, double silent_for,
                  bool finished, double limit, double now);

    /// True while `device` was lost and has not proved itself since.
    bool is_lost(const DeviceChoice& device) const;
    /// True when a lost device is due for its next try.
    bool retry_due(const DeviceChoice& device, double now) const;
    /// A try to open a lost device failed at `now`.
    void open_failed(const DeviceChoice& device, double now);
    /// A lost device opened again: it is on trial.
    void opened(const DeviceChoice& device);
    /// Forgets everything (multiroom playback stopped).
    void clear() { rooms_.clear(); }

  private:
    struct Room {
        DeviceChoice device;
        RecoverySchedule schedule;
        bool on_trial = false;
    };
    Room* find_(const DeviceChoice& device);
    const Room* find_(const DeviceChoice& device) const;

    std::vector<Room> rooms_;
};

}  // namespace tarvio
