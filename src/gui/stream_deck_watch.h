// StreamDeckWatch: notices a playing stream deck whose address gives no
// audio (a server that is down, a closed port, an address that never
// answers). A stream deck plays silence while its decoder connects and
// retries, which looks and sounds like a quiet programme. From Play until
// its first audio is heard the watch marks the deck (Deck::awaiting_audio,
// which its row shows as "Connecting"); after kNoAudioTime of playing
// without a single frame heard (from Play, or since audio stopped coming)
// it marks it too and says "{deck}: no audio from {address}" once, the
// address without its password. The mark goes as soon as audio is heard
// again; stopping the deck or playing it anew starts a new episode, which
// may be told again.
//
// The render thread only counts the frames it takes from the stream
// (StreamHandler::frames_heard); the watch compares that count between
// polls.
//
// Threads: every member on the user-interface thread (poll from the
// window's refresh timer).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tarvio {

class Deck;
class Mixer;

class StreamDeckWatch {
  public:
    using Clock = std::chrono::steady_clock;
    /// How long a playing stream deck may stay without audio.
    static constexpr std::chrono::seconds kNoAudioTime{5};

    struct Callbacks {
        /// A text for the status bar that is also spoken.
        std::function<void(const std::string&)> announce;
        /// The deck's mark changed: its row and panel must be refreshed.
        std::function<void(int deck_id)> deck_changed;
    };

    StreamDeckWatch(Mixer& mixer, Callbacks callbacks);

    /// Looks at every deck once; `now` is the time of the call.
    void poll(Clock::time_point now);

    /// "{deck}: no audio from {address}", the address's password hidden.
    static std::string no_audio_text(const std::string& deck_name, const std::string& address);

  private:
    struct Episode {
        std::string address;
        std::uint64_t frames_heard = 0;
        Clock::time_point quiet_since;
        bool told = false;
    };

    void set_mark_(Deck& deck, bool awaiting);

    Mixer& mixer_;
    Callbacks callbacks_;
    std::map<int, Episode> episodes_;  // playing stream decks, by deck id
};

}  // namespace tarvio
