// Names shared by the playback core: the four mixing modes, the five deck
// states and the text of the "no physical output" device choice. They are
// the program-wide constants of the defaults module; the audio layer reads
// them from here so that it has one place to point at that module.
//
// Threads: constants only.
#pragma once

#include <string_view>

namespace tarvio {

inline constexpr std::string_view MODE_MIXER = "mixer";
inline constexpr std::string_view MODE_SOLO = "solo";
inline constexpr std::string_view MODE_AUTOMATIC = "automatic";
inline constexpr std::string_view MODE_MULTIROOM = "multiroom";

inline constexpr std::string_view DECK_STATE_EMPTY = "empty";
inline constexpr std::string_view DECK_STATE_LOADED = "loaded";
inline constexpr std::string_view DECK_STATE_PLAYING = "playing";
inline constexpr std::string_view DECK_STATE_PAUSED = "paused";
inline constexpr std::string_view DECK_STATE_ERROR = "error";

/// The device choice for "no physical output" (the timed virtual output).
inline constexpr std::string_view NULL_OUTPUT_DEVICE = "null";

}  // namespace tarvio
