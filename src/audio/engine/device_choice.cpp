/*
 * Gives a device choice its stored text: "null" for no output, the index in decimal, and "default"
 * for the system default.
 */
#include "audio/engine/device_choice.h"

namespace tarvio {

std::string DeviceChoice::to_string() const {
    switch (kind_) {
        case Kind::null_output:
            return std::string(NULL_OUTPUT_DEVICE);
        case Kind::index:
            return std::to_string(index_);
        case Kind::system_default:
            break;
    }
    return "default";
}

}  // namespace tarvio
