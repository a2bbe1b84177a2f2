// OutputNotice: what the device watchdog tells the program about the master
// output: the device was lost, the output now plays on a device (after a
// loss, or back on the main device at the user's command), or the user's
// command to return to the main device failed; and, from the start of the
// output, that the device plays at its own rate or that no device could be
// opened. Multiroom playback tells the same of a room's device (lost, and
// now_on when it plays again).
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
        own_rate,       // the output started on `device`, which plays at its own rate
        unavailable,    // no device could be opened at the start; the virtual output runs
    };
    Kind kind = Kind::lost;
    /// The device's name as PortAudio lists it.
    std::string device;
    /// For now_on: whether `device` is the configured (main) device.
    bool on_main = false;
    /// For own_rate: the program's rate and the device's own rate, which a
    /// converter bridges.
    int program_rate = 0;
    int device_rate = 0;
};

}  // namespace tarvio
