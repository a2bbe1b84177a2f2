// TtsWorkerRequest: the announcement the speech worker is started with, as
// the one JSON object of its command line:
//   {"text": "...", "engine_name": "...", "voice_name": "...", "rate": 0, "volume": -1}
// One line, members in this order, ", " between members, ": " after each
// name, characters outside ASCII written as UTF-8 rather than escaped.
//
// Threads: a plain value.
#pragma once

#include <optional>
#include <string>

#include "speech/tts_settings.h"

namespace tarvio {

struct TtsWorkerRequest {
    std::string text;
    TtsSettings settings;

    /// The JSON form above. Bytes that are not valid UTF-8 become U+FFFD.
    std::string to_json() const;

    /// Reads the JSON form; "text" is required, the other members default to
    /// the settings' defaults. Empty, with the reason in `error`, on bad input.
    static std::optional<TtsWorkerRequest> from_json(const std::string& json, std::string& error);
};

}  // namespace tarvio
