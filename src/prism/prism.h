/*
 * Prism: the program's speech layer, a small C interface over the speech
 * back-ends of the system.
 *
 * A context (prism_init) holds a registry of back-ends in a fixed order of
 * preference. A back-end object is created from the registry, initialised
 * (which connects it to its engine), used, and freed again. Every text is
 * UTF-8. Every call that can fail answers a PrismError; PRISM_OK is success.
 *
 * Back-ends of this build, in registry order:
 *   "Speech Dispatcher"  the speech server of the desktop, the path the screen
 *                        reader Orca speaks through (libspeechd);
 *   "eSpeak NG"          the eSpeak NG engine in process, playing through its
 *                        own audio output (libespeak-ng). It loads and lists
 *                        its voices everywhere, but offers speaking only when
 *                        the system has an audio output it can play to.
 * The best back-end is the first of the registry that initialises and can
 * speak: Speech Dispatcher when its server answers, else the next one.
 * A back-end's engine library is loaded when the first back-end of its kind
 * initialises, not when the program starts; one that cannot be loaded makes
 * its back-ends unavailable (PRISM_ERROR_BACKEND_UNAVAILABLE, and a warning
 * through prism_set_log_function).
 *
 * Threads: a context may be used from several threads at once (its registry
 * never changes after prism_init). One back-end object must not be called
 * from two threads at the same time; the caller serialises its calls.
 * prism_shutdown comes after every back-end of the context has been freed.
 */
#ifndef TARVIO_PRISM_PRISM_H
#define TARVIO_PRISM_PRISM_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every call that can fail. */
typedef enum PrismError {
    PRISM_OK = 0,
    PRISM_ERROR_INVALID_ARGUMENT = 1,    /* null pointer, bad index, not a number */
    PRISM_ERROR_NOT_INITIALIZED = 2,     /* back-end used before prism_backend_initialize */
    PRISM_ERROR_ALREADY_INITIALIZED = 3, /* prism_backend_initialize on a ready back-end */
    PRISM_ERROR_NOT_SUPPORTED = 4,       /* the back-end lacks this feature */
    PRISM_ERROR_BACKEND_UNAVAILABLE = 5, /* engine or server cannot be reached */
    PRISM_ERROR_NO_AUDIO_OUTPUT = 6,     /* no audio output to play speech to */
    PRISM_ERROR_SPEECH_FAILED = 7,       /* the engine refused the request */
    PRISM_ERROR_INTERNAL = 8
} PrismError;

/* Feature bits of prism_backend_get_features. */
#define PRISM_FEATURE_SPEAK (UINT64_C(1) << 2)
#define PRISM_FEATURE_BRAILLE (UINT64_C(1) << 4)
#define PRISM_FEATURE_OUTPUT (UINT64_C(1) << 5) /* speech and braille together */
#define PRISM_FEATURE_IS_SPEAKING (UINT64_C(1) << 6)
#define PRISM_FEATURE_STOP (UINT64_C(1) << 7)
#define PRISM_FEATURE_SET_VOLUME (UINT64_C(1) << 10)
#define PRISM_FEATURE_SET_RATE (UINT64_C(1) << 12)
#define PRISM_FEATURE_COUNT_VOICES (UINT64_C(1) << 17)
#define PRISM_FEATURE_GET_VOICE_NAME (UINT64_C(1) << 18)
#define PRISM_FEATURE_SET_VOICE (UINT64_C(1) << 21)

/* Registry identifier of a back-end; PRISM_BACKEND_ID_INVALID names none. */
typedef uint64_t PrismBackendId;
#define PRISM_BACKEND_ID_INVALID ((PrismBackendId)0)

typedef struct PrismContext PrismContext;
typedef struct PrismBackend PrismBackend;
/* A list of back-ends given by the host program in place of the system's
 * (built in C++, see prism/prism_backend_list.h); used by tests. */
typedef struct PrismBackendList PrismBackendList;

#define PRISM_CONFIG_VERSION 1u

typedef struct PrismConfig {
    uint32_t version;                 /* PRISM_CONFIG_VERSION */
    const char* client_name;          /* how speech servers list this program */
    const PrismBackendList* backends; /* NULL: the back-ends of this system */
} PrismConfig;

/* A configuration with every member at its default. */
PrismConfig prism_config_init(void);

/* A new context, or NULL when the configuration is unusable. */
PrismContext* prism_init(const PrismConfig* config);
/* Ends the context. NULL is ignored. */
void prism_shutdown(PrismContext* context);

/* The registry: back-ends in order of preference. */
size_t prism_registry_count(const PrismContext* context);
PrismBackendId prism_registry_id_at(const PrismContext* context, size_t index);
/* The identifier of the back-end with this exact name, or PRISM_BACKEND_ID_INVALID. */
PrismBackendId prism_registry_id(const PrismContext* context, const char* name);
/* The back-end's name (valid as long as the context), or NULL for an unknown id. */
const char* prism_registry_name(const PrismContext* context, PrismBackendId id);
/* A new, not yet initialised back-end object, or NULL for an unknown id. */
PrismBackend* prism_registry_create(PrismContext* context, PrismBackendId id);
/* The best back-end, already initialised, or NULL when none can speak. */
PrismBackend* prism_registry_create_best(PrismContext* context);

/* Connects the back-end to its engine. PRISM_ERROR_ALREADY_INITIALIZED when
 * it was connected before (the back-end is then ready all the same). */
PrismError prism_backend_initialize(PrismBackend* backend);
/* PRISM_FEATURE_* bits; 0 before initialisation. */
uint64_t prism_backend_get_features(const PrismBackend* backend);
/* The registry name of the back-end (valid as long as the back-end). */
const char* prism_backend_name(const PrismBackend* backend);
/* Speech rate and volume, 0.0 (slowest, quietest) ... 1.0 (fastest, loudest);
 * values outside are brought into the range. */
PrismError prism_backend_set_rate(PrismBackend* backend, float rate);
PrismError prism_backend_set_volume(PrismBackend* backend, float volume);
/* Reads the voice list again from the engine. */
PrismError prism_backend_refresh_voices(PrismBackend* backend);
PrismError prism_backend_count_voices(PrismBackend* backend, size_t* count);
/* *name stays valid until the next refresh or the back-end is freed. */
PrismError prism_backend_get_voice_name(PrismBackend* backend, size_t index, const char** name);
PrismError prism_backend_set_voice(PrismBackend* backend, size_t index);
/* Speaks the text; with interrupt, whatever this back-end is saying is cut off
 * first. Returns once the engine has the text, usually before it is spoken. */
PrismError prism_backend_speak(PrismBackend* backend, const char* text, bool interrupt);
/* Speaks and shows on braille, as far as the back-end can. */
PrismError prism_backend_output(PrismBackend* backend, const char* text, bool interrupt);
PrismError prism_backend_is_speaking(PrismBackend* backend, bool* speaking);
PrismError prism_backend_stop(PrismBackend* backend);
/* Stops nothing; disconnects and frees. NULL is ignored. */
void prism_backend_free(PrismBackend* backend);

/* A short English description of the error. */
const char* prism_error_string(PrismError error);

/* Receives the speech layer's warnings, one English line per call, on the
 * thread that ran into the problem (a back-end whose engine library cannot
 * be loaded, naming the library and the loader's reason). One function for
 * the process; NULL, the default, drops the lines. Set it before the first
 * back-end is initialised. */
typedef void (*PrismLogFunction)(const char* message, void* user_data);
void prism_set_log_function(PrismLogFunction function, void* user_data);

#ifdef __cplusplus
}
#endif

#endif /* TARVIO_PRISM_PRISM_H */
