// InputDeviceInfo: one capture device as PortAudio reports it, for the sound
// card input dialog and the deck that opens it.
//
// Threads: a plain value.
#pragma once

#include <string>

namespace tarvio {

struct InputDeviceInfo {
    int id = -1;               // PortAudio device index
    std::string name;          // as PortAudio names it
    int channels = 0;          // maximum input channels
    std::string hostapi_name;  // empty when the host API cannot be found

    bool operator==(const InputDeviceInfo& other) const = default;
};

}  // namespace tarvio
