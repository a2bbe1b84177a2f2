// OutputNotice: what the device watchdog tells the program about the master
// output: the device was lost, the output now plays on a device (after a
// loss, or back on the main device at the user's command), or the user's
// command to return to the main device failed. Multiroom playback tells
// the same of a room's device (lost, and now_on when it plays again).
//
// Threads: a plain value.
#pragma once

#include <string>

namespace tarvio {

struct OutputNotice {
    enum class Kind {
        lost,           // `device` stopped asking for blocks, or PortAudio ended it
        now_on,         // the output plays on `device` again
        return_failed,  // the main device (`device`) could not be opened
    };
    Kind kind = Kind::lost;
    /// The device's name as PortAudio lists it.
    std::string device;
    /// For now_on: whether `device` is the configured (main) device.
    bool on_main = false;
};

}  // namespace tarvio
