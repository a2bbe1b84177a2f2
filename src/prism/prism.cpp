// The Prism C interface over PrismContext, PrismBackend and the SpeechBackend
// implementations. No C++ exception leaves these functions.
#include "prism/prism.h"

#include <cmath>
#include <cstring>
#include <new>

#include "prism/espeak_backend.h"
#include "prism/prism_backend.h"
#include "prism/prism_context.h"
#include "prism/prism_log.h"
#include "prism/speech_dispatcher_backend.h"

namespace {

using tarvio::prism::EspeakBackend;
using tarvio::prism::SpeechDispatcherBackend;

// Stands in whenever the config gives no client name or an empty one.
constexpr const char* DEFAULT_CLIENT_NAME = "tarvio";

// prism_registry_create_best tries the back-ends in this order: Speech Dispatcher first, then
// eSpeak NG. The client name is captured by value so that later factory calls still have it after
// this function returns.
std::vector<PrismBackendList::Entry> system_backends(const std::string& client_name) {
    return {
        {SpeechDispatcherBackend::NAME,
         [client_name] { return std::make_unique<SpeechDispatcherBackend>(client_name); }},
        {EspeakBackend::NAME, [] { return std::make_unique<EspeakBackend>(); }},
    };
}

// Ids are registry positions plus one (see prism_registry_id_at). With two entries, id 1 maps to
// index 0, id 2 to index 1, and id 3 gives null.
const PrismBackendList::Entry* entry_for(const PrismContext* context, PrismBackendId id) {
    if (!context || id == PRISM_BACKEND_ID_INVALID || id > context->registry.size()) {
        return nullptr;
    }
    return &context->registry[id - 1];
}

// A back-end is usable if it can either speak or output. eSpeak NG without an audio output offers
// neither, so it is passed over.
bool can_speak(std::uint64_t features) {
    return (features & (PRISM_FEATURE_SPEAK | PRISM_FEATURE_OUTPUT)) != 0;
}

// Runs a call into a back-end, turning anything thrown into PRISM_ERROR_INTERNAL.
template <typename Call>
PrismError guarded(PrismBackend* backend, std::uint64_t feature, Call&& call) {
    // The checks run in a fixed order: null, then not initialised, then the feature bit. A feature
    // of 0 skips the bit check.
    if (!backend)
        return PRISM_ERROR_INVALID_ARGUMENT;
    if (!backend->initialized)
        return PRISM_ERROR_NOT_INITIALIZED;
    if (feature != 0 && (backend->features & feature) == 0)
        return PRISM_ERROR_NOT_SUPPORTED;
    // No exception may cross the C interface, so anything thrown inside the back-end becomes
    // PRISM_ERROR_INTERNAL.
    try {
        return call(*backend->impl);
    } catch (...) {
        return PRISM_ERROR_INTERNAL;
    }
}

// Brings a rate or volume into 0.0 ... 1.0; false for a value that is not a number.
bool into_unit_range(float& value) {
    if (std::isnan(value))
        return false;
    // Values are clamped rather than refused: 1.5 becomes 1.0, -0.2 becomes 0.0, and infinities
    // clamp to the nearer end.
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return true;
}

// The cache is replaced only when listing succeeds. A failed refresh keeps the earlier names and
// leaves voices_loaded as it was.
PrismError load_voices(PrismBackend* backend) {
    std::vector<std::string> names;
    PrismError error = backend->impl->list_voices(names);
    if (error != PRISM_OK)
        return error;
    // Replacing the list invalidates every name pointer handed out earlier by
    // prism_backend_get_voice_name.
    backend->voices = std::move(names);
    backend->voices_loaded = true;
    return PRISM_OK;
}

}  // namespace

extern "C" {

// A null backends list tells prism_init to use the system back-ends.
PrismConfig prism_config_init(void) {
    PrismConfig config;
    config.version = PRISM_CONFIG_VERSION;
    config.client_name = DEFAULT_CLIENT_NAME;
    config.backends = nullptr;
    return config;
}

PrismContext* prism_init(const PrismConfig* config) {
    // A config made for another layout version is refused with null.
    if (!config || config->version != PRISM_CONFIG_VERSION)
        return nullptr;
    try {
        auto* context = new PrismContext;
        context->client_name =
            config->client_name && *config->client_name ? config->client_name : DEFAULT_CLIENT_NAME;
        // A caller-given list replaces the system back-ends entirely.
        context->registry =
            config->backends ? config->backends->entries : system_backends(context->client_name);
        return context;
    } catch (...) {
        return nullptr;
    }
}

// Deleting null does nothing, so prism_shutdown(nullptr) is allowed.
void prism_shutdown(PrismContext* context) {
    delete context;
}

size_t prism_registry_count(const PrismContext* context) {
    return context ? context->registry.size() : 0;
}

PrismBackendId prism_registry_id_at(const PrismContext* context, size_t index) {
    if (!context || index >= context->registry.size())
        return PRISM_BACKEND_ID_INVALID;
    return static_cast<PrismBackendId>(index + 1);
}

PrismBackendId prism_registry_id(const PrismContext* context, const char* name) {
    if (!context || !name)
        return PRISM_BACKEND_ID_INVALID;
    for (std::size_t i = 0; i < context->registry.size(); ++i) {
        // The comparison is exact and case-sensitive. When names repeat, the first entry wins.
        if (context->registry[i].name == name)
            return static_cast<PrismBackendId>(i + 1);
    }
    return PRISM_BACKEND_ID_INVALID;
}

const char* prism_registry_name(const PrismContext* context, PrismBackendId id) {
    const auto* entry = entry_for(context, id);
    return entry ? entry->name.c_str() : nullptr;
}

// The back-end comes back uninitialised, and the caller frees it with prism_backend_free. An
// invalid id, a missing factory, or a factory that returns null or throws all give null.
PrismBackend* prism_registry_create(PrismContext* context, PrismBackendId id) {
    const auto* entry = entry_for(context, id);
    if (!entry || !entry->create)
        return nullptr;
    try {
        auto impl = entry->create();
        if (!impl)
            return nullptr;
        auto* backend = new PrismBackend;
        backend->name = entry->name;
        backend->impl = std::move(impl);
        return backend;
    } catch (...) {
        return nullptr;
    }
}

PrismBackend* prism_registry_create_best(PrismContext* context) {
    // Keeps the first back-end, in registry order, that both initialises and can speak. Each
    // failed candidate is freed before the next is tried, and null means none qualified.
    for (std::size_t i = 0; i < prism_registry_count(context); ++i) {
        PrismBackend* backend = prism_registry_create(context, prism_registry_id_at(context, i));
        if (!backend)
            continue;
        if (prism_backend_initialize(backend) == PRISM_OK && can_speak(backend->features)) {
            return backend;
        }
        prism_backend_free(backend);
    }
    return nullptr;
}

PrismError prism_backend_initialize(PrismBackend* backend) {
    if (!backend)
        return PRISM_ERROR_INVALID_ARGUMENT;
    // Only a successful call sets initialized, so after a failure the caller may try again.
    if (backend->initialized)
        return PRISM_ERROR_ALREADY_INITIALIZED;
    try {
        PrismError error = backend->impl->initialize();
        if (error != PRISM_OK)
            return error;
        // The feature mask is read once here. guarded checks every later call against this cached
        // copy.
        backend->features = backend->impl->features();
        backend->initialized = true;
        return PRISM_OK;
    } catch (...) {
        return PRISM_ERROR_INTERNAL;
    }
}

uint64_t prism_backend_get_features(const PrismBackend* backend) {
    // Answers 0 before initialisation, so no feature looks available.
    return backend && backend->initialized ? backend->features : 0;
}

const char* prism_backend_name(const PrismBackend* backend) {
    return backend ? backend->name.c_str() : nullptr;
}

PrismError prism_backend_set_rate(PrismBackend* backend, float rate) {
    // A NaN is refused before the back-end is checked, so it gives PRISM_ERROR_INVALID_ARGUMENT
    // even with a null back-end.
    if (!into_unit_range(rate))
        return PRISM_ERROR_INVALID_ARGUMENT;
    return guarded(backend, PRISM_FEATURE_SET_RATE,
                   [rate](auto& impl) { return impl.set_rate(rate); });
}

PrismError prism_backend_set_volume(PrismBackend* backend, float volume) {
    if (!into_unit_range(volume))
        return PRISM_ERROR_INVALID_ARGUMENT;
    return guarded(backend, PRISM_FEATURE_SET_VOLUME,
                   [volume](auto& impl) { return impl.set_volume(volume); });
}

PrismError prism_backend_refresh_voices(PrismBackend* backend) {
    // The voice-count feature bit gates refreshing. The impl argument is unused because
    // load_voices reaches the back-end through backend->impl.
    return guarded(backend, PRISM_FEATURE_COUNT_VOICES,
                   [backend](auto&) { return load_voices(backend); });
}

PrismError prism_backend_count_voices(PrismBackend* backend, size_t* count) {
    if (!count)
        return PRISM_ERROR_INVALID_ARGUMENT;
    return guarded(backend, PRISM_FEATURE_COUNT_VOICES, [backend, count](auto&) {
        // The list is loaded on first use only. Later calls read the cache until a refresh
        // replaces it.
        if (!backend->voices_loaded) {
            PrismError error = load_voices(backend);
            if (error != PRISM_OK)
                return error;
        }
        *count = backend->voices.size();
        return PRISM_OK;
    });
}

PrismError prism_backend_get_voice_name(PrismBackend* backend, size_t index, const char** name) {
    if (!name)
        return PRISM_ERROR_INVALID_ARGUMENT;
    return guarded(backend, PRISM_FEATURE_GET_VOICE_NAME, [backend, index, name](auto&) {
        if (!backend->voices_loaded) {
            PrismError error = load_voices(backend);
            if (error != PRISM_OK)
                return error;
        }
        if (index >= backend->voices.size())
            return PRISM_ERROR_INVALID_ARGUMENT;
        *name = backend->voices[index].c_str();
        return PRISM_OK;
    });
}

PrismError prism_backend_set_voice(PrismBackend* backend, size_t index) {
    return guarded(backend, PRISM_FEATURE_SET_VOICE, [backend, index](auto& impl) {
        if (!backend->voices_loaded) {
            PrismError error = load_voices(backend);
            if (error != PRISM_OK)
                return error;
        }
        // The index refers to the cached list, so it selects the name get_voice_name gave for it.
        // With names {a, b}, index 1 sets b and index 2 is refused.
        if (index >= backend->voices.size())
            return PRISM_ERROR_INVALID_ARGUMENT;
        return impl.set_voice(backend->voices[index]);
    });
}

PrismError prism_backend_speak(PrismBackend* backend, const char* text, bool interrupt) {
    if (!text)
        return PRISM_ERROR_INVALID_ARGUMENT;
    // Speak and output are gated by separate feature bits, and a back-end may offer one without
    // the other.
    return guarded(backend, PRISM_FEATURE_SPEAK,
                   [text, interrupt](auto& impl) { return impl.speak(text, interrupt); });
}

PrismError prism_backend_output(PrismBackend* backend, const char* text, bool interrupt) {
    if (!text)
        return PRISM_ERROR_INVALID_ARGUMENT;
    return guarded(backend, PRISM_FEATURE_OUTPUT,
                   [text, interrupt](auto& impl) { return impl.output(text, interrupt); });
}

PrismError prism_backend_is_speaking(PrismBackend* backend, bool* speaking) {
    if (!speaking)
        return PRISM_ERROR_INVALID_ARGUMENT;
    return guarded(backend, PRISM_FEATURE_IS_SPEAKING,
                   [speaking](auto& impl) { return impl.is_speaking(*speaking); });
}

PrismError prism_backend_stop(PrismBackend* backend) {
    return guarded(backend, PRISM_FEATURE_STOP, [](auto& impl) { return impl.stop(); });
}

void prism_backend_free(PrismBackend* backend) {
    delete backend;
}

const char* prism_error_string(PrismError error) {
    // Every answer is a string literal that lives as long as the program. A value outside the enum
    // falls through to "Unknown error".
    switch (error) {
        case PRISM_OK:
            return "Success";
        case PRISM_ERROR_INVALID_ARGUMENT:
            return "Invalid argument";
        case PRISM_ERROR_NOT_INITIALIZED:
            return "Backend is not initialized";
        case PRISM_ERROR_ALREADY_INITIALIZED:
            return "Backend is already initialized";
        case PRISM_ERROR_NOT_SUPPORTED:
            return "Operation not supported by this backend";
        case PRISM_ERROR_BACKEND_UNAVAILABLE:
            return "Backend is not available";
        case PRISM_ERROR_NO_AUDIO_OUTPUT:
            return "No audio output available";
        case PRISM_ERROR_SPEECH_FAILED:
            return "Speech request failed";
        case PRISM_ERROR_INTERNAL:
            return "Internal error";
    }
    return "Unknown error";
}

void prism_set_log_function(PrismLogFunction function, void* user_data) {
    // Logging is process-wide: the function and user_data go to PrismLog and are not tied to any
    // context.
    tarvio::prism::PrismLog::set_function(function, user_data);
}

}  // extern "C"
