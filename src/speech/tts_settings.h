// TtsSettings: the four speech settings an announcement is made with,
// copied as one value so that a running announcement keeps the values it
// started with.
#pragma once

#include <string>

namespace tarvio {

struct TtsSettings {
    std::string engine_name;  // Prism back-end name; empty: the best back-end
    std::string voice_name;   // as the back-end names it; empty: its default voice
    int rate = 0;             // whole percent 0 ... 100; 0: the back-end's own rate
    int volume = -1;          // whole percent 0 ... 100; -1: the back-end's own volume

    bool operator==(const TtsSettings&) const = default;
};

}  // namespace tarvio
