/*
 * Holds one process-wide log function with its user data; set_function and warning take the same
 * mutex, so a replacement waits until any warning being delivered has returned.
 */
#include "prism/prism_log.h"

namespace tarvio::prism {

std::mutex PrismLog::_mutex;
PrismLogFunction PrismLog::_function = nullptr;
void* PrismLog::_user_data = nullptr;

void PrismLog::set_function(PrismLogFunction function, void* user_data) {
    std::lock_guard lock(_mutex);
    _function = function;
    _user_data = user_data;
}

void PrismLog::warning(const std::string& message) {
    std::lock_guard lock(_mutex);
    if (_function)
        _function(message.c_str(), _user_data);
}

}  // namespace tarvio::prism
