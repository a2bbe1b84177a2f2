/*
 * Keeps a short list of rooms whose device was lost, each with its own retry schedule and an
 * on-trial flag. check() moves a room from lost to on trial to gone. Before reopening a device,
 * the render thread asks is_lost and retry_due, then reports open_failed or opened. A room leaves
 * the list only when it proves itself in check(), or on clear().
 */
#include "audio/mixer/room_loss_watch.h"

#include <algorithm>

namespace tarvio {

RoomLossWatch::RoomLossWatch(std::size_t rooms) {
    // Reserving up front lets check() add up to `rooms` lost devices without the vector
    // allocating.
    rooms_.reserve(rooms);
}

RoomLossWatch::Room* RoomLossWatch::find_(const DeviceChoice& device) {
    for (auto& room : rooms_)
        if (room.device == device)
            return &room;
    return nullptr;
}

const RoomLossWatch::Room* RoomLossWatch::find_(const DeviceChoice& device) const {
    for (const auto& room : rooms_)
        if (room.device == device)
            return &room;
    return nullptr;
}

RoomLossWatch::Verdict RoomLossWatch::check(const DeviceChoice& device, std::uint64_t callbacks,
                                            double silent_for, bool finished, double limit,
                                            double now) {
    Room* room = find_(device);
    if (room != nullptr && room->on_trial) {
        // Back needs all three: a stream that has not ended, at least kProvingCallbacks callbacks,
        // and a callback within the limit. Erasing the room makes is_lost false and retry_due true
        // again.
        if (!finished && callbacks >= kProvingCallbacks && silent_for < limit) {
            std::erase_if(rooms_, [&](const Room& r) { return r.device == device; });
            return Verdict::back;
        }
        // The trial allows at least kProvingSeconds of silence. With limit 0.5, a reopened stream
        // still silent at 1.5 s plays on and fails only at 2 s. A failed try advances the schedule
        // instead of restarting it.
        if (finished || silent_for >= std::max(limit, kProvingSeconds)) {
            room->on_trial = false;
            room->schedule.failed(now);
            return Verdict::failed;
        }
        return Verdict::playing;
    }
    if (!finished && silent_for < limit)
        return Verdict::playing;
    if (room == nullptr) {
        rooms_.push_back(Room{device, {}, false});
        room = &rooms_.back();
    }
    room->on_trial = false;
    // restart begins the retry pauses anew for a fresh loss, also for a room that is already
    // listed.
    room->schedule.restart(now);
    return Verdict::lost;
}

bool RoomLossWatch::is_lost(const DeviceChoice& device) const {
    const Room* room = find_(device);
    return room != nullptr && !room->on_trial;
}

bool RoomLossWatch::retry_due(const DeviceChoice& device, double now) const {
    const Room* room = find_(device);
    return room == nullptr || room->schedule.due(now);
}

void RoomLossWatch::open_failed(const DeviceChoice& device, double now) {
    if (Room* room = find_(device))
        room->schedule.failed(now);
}

void RoomLossWatch::opened(const DeviceChoice& device) {
    if (Room* room = find_(device))
        room->on_trial = true;
}

}  // namespace tarvio
