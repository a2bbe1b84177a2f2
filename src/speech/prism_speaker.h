// PrismSpeaker: the steps of one announcement through a Prism back-end,
// shared by TTSManager's in-process road and the speech worker program so
// that both speak the same way: create the back-end, apply rate, volume and
// voice, send the text with interrupt, wait for the end of speech.
//
// Threads: the thread of one announcement. Every call into a back-end is
// made holding the back-end lock given at construction, one call at a time,
// so that a stop from another thread waits for at most one such call.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <spdlog/logger.h>

#include "prism/prism.h"
#include "speech/tts_clock.h"
#include "speech/tts_settings.h"

namespace tarvio {

class PrismSpeaker {
  public:
    /// Shares one back-end between an announcement and whoever may stop it;
    /// prism_backend_free runs when the last holder lets go.
    using BackendPtr = std::shared_ptr<PrismBackend>;

    /// Polling interval, start-up grace and limit of the wait for the end of speech.
    static constexpr std::chrono::milliseconds POLL_INTERVAL{50};
    static constexpr std::chrono::seconds START_GRACE{2};
    static constexpr std::chrono::seconds WAIT_LIMIT{60};

    PrismSpeaker(std::shared_ptr<spdlog::logger> log, std::shared_ptr<TtsClock> clock,
                 std::recursive_mutex& backend_lock);

    /// A ready back-end of the context: the registry's back-end of that name, or
    /// the best back-end for an empty name. No fallback from a name to the best.
    /// Throws PrismFailure when it cannot be had.
    static BackendPtr create_backend(PrismContext* context, const std::string& engine_name);

    /// True when the back-end can speak or output text.
    static bool backend_can_announce(const PrismBackend* backend);

    /// Rate (unless 0), volume (unless negative) and voice (unless empty), each
    /// only where the back-end can set it. Throws PrismFailure.
    void apply_settings(PrismBackend* backend, const TtsSettings& settings);

    /// Index of the first voice with exactly this name, if the back-end can count,
    /// name and set voices. Throws PrismFailure.
    std::optional<std::size_t> find_voice_index(PrismBackend* backend, const std::string& name);

    /// Sends the text with interrupt: output when braille and output are both
    /// offered, else speak, else output. False, with a warning, when the
    /// back-end can do neither. Throws PrismFailure.
    bool send(PrismBackend* backend, const std::string& text);

    /// Returns when the back-end has finished speaking the text (see the .cpp),
    /// or at once when stop is requested.
    void wait_for_backend_to_finish(PrismBackend* backend, const std::string& text,
                                    std::stop_token stop);

    /// The wait for a back-end that cannot tell whether it speaks: 80 ms per
    /// character, at least 1 s, at most 10 s.
    static TtsClock::Duration fixed_wait(const std::string& text);

  private:
    std::shared_ptr<spdlog::logger> _log;
    std::shared_ptr<TtsClock> _clock;
    std::recursive_mutex& _backend_lock;
};

}  // namespace tarvio
