// wait_until: polls a condition every 10 ms until it holds or the time is up.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tarvio::test {

/// True as soon as `condition` holds; false when `limit` passed first.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace tarvio::test
