/*
 * Carries one announcement through a Prism back-end: create_backend picks and initializes the
 * back-end, apply_settings pushes rate, volume and a voice found by find_voice_index, send hands
 * over the text with interrupt, and wait_for_backend_to_finish holds the caller until speech has
 * ended. Each back-end call takes the shared recursive back-end lock for just that call and
 * releases it before the next, including each step of the voice loop and each poll. Time comes
 * from the injected TtsClock, whose now and sleep_for are virtual, and fixed_wait gives the length
 * of a blind wait.
 */
#include "speech/prism_speaker.h"

#include <algorithm>

#include "speech/prism_failure.h"

namespace tarvio {

PrismSpeaker::PrismSpeaker(std::shared_ptr<spdlog::logger> log, std::shared_ptr<TtsClock> clock,
                           std::recursive_mutex& backend_lock)
    : _log(std::move(log)), _clock(std::move(clock)), _backend_lock(backend_lock) {}

// An empty name asks the registry for its best back-end; any other name must first resolve to a
// registry id, and an unknown name throws instead of falling back to the best.
PrismSpeaker::BackendPtr PrismSpeaker::create_backend(PrismContext* context,
                                                      const std::string& engine_name) {
    PrismBackend* raw = nullptr;
    if (engine_name.empty()) {
        raw = prism_registry_create_best(context);
        if (!raw)
            throw PrismFailure("No Prism backend can speak", PRISM_ERROR_BACKEND_UNAVAILABLE);
    } else {
        PrismBackendId id = prism_registry_id(context, engine_name.c_str());
        if (id == PRISM_BACKEND_ID_INVALID) {
            throw PrismFailure("Unknown Prism backend '" + engine_name + "'",
                               PRISM_ERROR_INVALID_ARGUMENT);
        }
        raw = prism_registry_create(context, id);
        if (!raw) {
            throw PrismFailure("Could not create Prism backend '" + engine_name + "'",
                               PRISM_ERROR_INTERNAL);
        }
    }
    // Wrapped before initialization so that prism_backend_free runs even when initialize fails and
    // the throw below unwinds.
    BackendPtr backend(raw, &prism_backend_free);
    PrismError result = prism_backend_initialize(raw);
    // A back-end that reports it is already initialized counts as ready, not as a failure.
    if (result != PRISM_OK && result != PRISM_ERROR_ALREADY_INITIALIZED) {
        throw PrismFailure(std::string("prism_backend_initialize(") + prism_backend_name(raw) + ")",
                           result);
    }
    return backend;
}

bool PrismSpeaker::backend_can_announce(const PrismBackend* backend) {
    // Either feature bit is enough; send decides which of the two calls to use.
    return (prism_backend_get_features(backend) & (PRISM_FEATURE_SPEAK | PRISM_FEATURE_OUTPUT)) !=
           0;
}

void PrismSpeaker::apply_settings(PrismBackend* backend, const TtsSettings& settings) {
    const std::uint64_t features = prism_backend_get_features(backend);
    // Rate 0 leaves the back-end's own rate; otherwise the percentage becomes a fraction clamped
    // to 0..1, so 50 gives 0.5 and 150 gives 1.0.
    if (settings.rate != 0 && (features & PRISM_FEATURE_SET_RATE)) {
        float rate = std::clamp(static_cast<float>(settings.rate) / 100.0f, 0.0f, 1.0f);
        std::lock_guard lock(_backend_lock);
        PrismFailure::check(prism_backend_set_rate(backend, rate), "prism_backend_set_rate");
    }
    if (settings.volume >= 0 && (features & PRISM_FEATURE_SET_VOLUME)) {
        // Any negative volume leaves the back-end's own; otherwise the percentage is divided by
        // 100, so 80 becomes 0.8.
        float volume = static_cast<float>(settings.volume) / 100.0f;
        std::lock_guard lock(_backend_lock);
        PrismFailure::check(prism_backend_set_volume(backend, volume), "prism_backend_set_volume");
    }
    if (!settings.voice_name.empty()) {
        // A name with no match is only logged, not thrown, so the announcement goes on with the
        // current voice.
        if (auto index = find_voice_index(backend, settings.voice_name)) {
            std::lock_guard lock(_backend_lock);
            PrismFailure::check(prism_backend_set_voice(backend, *index),
                                "prism_backend_set_voice");
        } else {
            _log->warn("TTS voice not found: '{}'", settings.voice_name);
        }
    }
}

std::optional<std::size_t> PrismSpeaker::find_voice_index(PrismBackend* backend,
                                                          const std::string& name) {
    constexpr std::uint64_t needed =
        PRISM_FEATURE_COUNT_VOICES | PRISM_FEATURE_GET_VOICE_NAME | PRISM_FEATURE_SET_VOICE;
    // All three features are required, since a found index is only of use if it can also be set.
    if ((prism_backend_get_features(backend) & needed) != needed)
        return std::nullopt;
    {
        std::lock_guard lock(_backend_lock);
        // Its result is ignored: a failed refresh still leaves whatever list the back-end already
        // had.
        prism_backend_refresh_voices(backend);  // a stale list still serves
    }
    std::size_t count = 0;
    {
        std::lock_guard lock(_backend_lock);
        PrismFailure::check(prism_backend_count_voices(backend, &count),
                            "prism_backend_count_voices");
    }
    // The lock is taken per voice so a stop from another thread can get in between lookups; the
    // first exact, case-sensitive match wins, and a null name never matches.
    for (std::size_t i = 0; i < count; ++i) {
        std::lock_guard lock(_backend_lock);
        const char* voice = nullptr;
        PrismFailure::check(prism_backend_get_voice_name(backend, i, &voice),
                            "prism_backend_get_voice_name");
        if (voice && name == voice)
            return i;
    }
    return std::nullopt;
}

bool PrismSpeaker::send(PrismBackend* backend, const std::string& text) {
    const std::uint64_t features = prism_backend_get_features(backend);
    const bool output = (features & PRISM_FEATURE_OUTPUT) != 0;
    const bool braille = (features & PRISM_FEATURE_BRAILLE) != 0;
    const bool speak = (features & PRISM_FEATURE_SPEAK) != 0;
    std::lock_guard lock(_backend_lock);
    // Output is used when braille and output are both offered, and also when the back-end offers
    // output but cannot speak; the final true asks the back-end to interrupt what it is saying.
    if ((braille && output) || (!speak && output)) {
        PrismFailure::check(prism_backend_output(backend, text.c_str(), true),
                            "prism_backend_output");
    } else if (speak) {
        PrismFailure::check(prism_backend_speak(backend, text.c_str(), true),
                            "prism_backend_speak");
    } else {
        _log->warn("Prism backend '{}' cannot speak or output text", prism_backend_name(backend));
        return false;
    }
    return true;
}

// With the is-speaking query: poll until the back-end is quiet after having
// spoken, or quiet 2 s after the wait began (a back-end that never reports
// speaking), or 60 s have passed. Some back-ends return from speaking as soon
// as playback starts; freeing them at once would cut the text off.
void PrismSpeaker::wait_for_backend_to_finish(PrismBackend* backend, const std::string& text,
                                              std::stop_token stop) {
    // Without an is-speaking query the only option is a length-based sleep from fixed_wait.
    if (!(prism_backend_get_features(backend) & PRISM_FEATURE_IS_SPEAKING)) {
        _clock->sleep_for(fixed_wait(text), stop);
        return;
    }
    const TtsClock::Duration start = _clock->now();
    bool spoke = false;
    while (!stop.stop_requested()) {
        bool speaking = false;
        {
            std::lock_guard lock(_backend_lock);
            // A failed query ends the wait at once instead of polling on.
            if (prism_backend_is_speaking(backend, &speaking) != PRISM_OK)
                return;
        }
        // Sticky: once speaking has been seen, the first quiet poll ends the wait.
        spoke = spoke || speaking;
        const TtsClock::Duration waited = _clock->now() - start;
        // Example: a back-end that never reports speaking returns at the first poll at or after 2
        // s; one that speaks from 0.1 s to 3 s returns at the first quiet poll after 3 s.
        if (!speaking && (spoke || waited >= START_GRACE))
            return;
        if (waited >= WAIT_LIMIT) {
            _log->warn("Timed out waiting for Prism backend '{}' to finish",
                       prism_backend_name(backend));
            return;
        }
        // sleep_for returns false when stop is requested, which ends the wait without another
        // query.
        if (!_clock->sleep_for(POLL_INTERVAL, stop))
            return;
    }
}

TtsClock::Duration PrismSpeaker::fixed_wait(const std::string& text) {
    // Characters, not bytes: UTF-8 continuation bytes do not count.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        // A byte counts unless its top two bits are 10, the mark of a UTF-8 continuation byte, so
        // a two-byte letter counts once.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    const auto wait = std::chrono::milliseconds(80) * characters;
    // Example: 5 characters give 400 ms, raised to 1 s; 50 give 4 s; 200 give 16 s, cut to 10 s.
    return std::clamp<TtsClock::Duration>(wait, std::chrono::seconds(1), std::chrono::seconds(10));
}

}  // namespace tarvio
