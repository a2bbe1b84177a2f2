#include "prism/espeak_backend.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <espeak-ng/speak_lib.h>

#include "prism/prism_log.h"

namespace tarvio::prism {
namespace {

// The process's one eSpeak NG engine. It is loaded on first use and kept
// for the life of the process: espeak_Terminate of libespeak-ng 1.51 can
// hang for ever in playback mode, waiting on its own audio thread.
std::mutex g_engine_mutex;
bool g_engine_loaded = false;
bool g_engine_plays = false;

// Loads the engine, for playback when the system has an audio output, else
// without any audio (voices only) so that no sound device is even tried.
// Answers whether it is loaded; `plays` tells whether it can be heard.
bool load_engine(const EspeakLibrary& espeak, bool& plays) {
    std::lock_guard lock(g_engine_mutex);
    if (!g_engine_loaded) {
        const bool playback = EspeakBackend::audio_output_present();
        const espeak_AUDIO_OUTPUT output =
            playback ? AUDIO_OUTPUT_PLAYBACK : AUDIO_OUTPUT_SYNCHRONOUS;
        // DONT_EXIT: a broken data folder must fail the call, not end the process.
        if (espeak.espeak_Initialize(output, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0)
            return false;
        g_engine_loaded = true;
        g_engine_plays = playback;
    }
    plays = g_engine_plays;
    return true;
}

PrismError from_espeak(espeak_ERROR error) {
    return error == EE_OK ? PRISM_OK : PRISM_ERROR_SPEECH_FAILED;
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

EspeakBackend::EspeakBackend(platform::LazyLibrary<EspeakLibrary>& library) : _library(library) {}

PrismError EspeakBackend::initialize() {
    const EspeakLibrary* espeak = _library.get();
    if (!espeak) {
        PrismLog::warning(std::string(NAME) + " is not available: " + _library.error());
        return PRISM_ERROR_BACKEND_UNAVAILABLE;
    }
    if (!load_engine(*espeak, _can_play))
        return PRISM_ERROR_BACKEND_UNAVAILABLE;
    _espeak = espeak;
    return PRISM_OK;
}

std::uint64_t EspeakBackend::features() const {
    std::uint64_t features = PRISM_FEATURE_SET_RATE | PRISM_FEATURE_SET_VOLUME |
                             PRISM_FEATURE_COUNT_VOICES | PRISM_FEATURE_GET_VOICE_NAME |
                             PRISM_FEATURE_SET_VOICE;
    if (_can_play) {
        features |= PRISM_FEATURE_SPEAK | PRISM_FEATURE_IS_SPEAKING | PRISM_FEATURE_STOP;
    }
    return features;
}

PrismError EspeakBackend::speak(const std::string& text, bool interrupt) {
    if (!_can_play)
        return PRISM_ERROR_NO_AUDIO_OUTPUT;
    if (interrupt)
        _espeak->espeak_Cancel();
    return from_espeak(_espeak->espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr));
}

PrismError EspeakBackend::is_speaking(bool& speaking) {
    speaking = _espeak->espeak_IsPlaying() != 0;
    return PRISM_OK;
}

PrismError EspeakBackend::stop() {
    return from_espeak(_espeak->espeak_Cancel());
}

PrismError EspeakBackend::set_rate(float rate) {
    int wpm = espeakRATE_MINIMUM +
              static_cast<int>(std::lround(rate * (espeakRATE_MAXIMUM - espeakRATE_MINIMUM)));
    return from_espeak(_espeak->espeak_SetParameter(espeakRATE, wpm, 0));
}

PrismError EspeakBackend::set_volume(float volume) {
    // 100 is the engine's normal loudness; louder settings distort.
    return from_espeak(_espeak->espeak_SetParameter(
        espeakVOLUME, static_cast<int>(std::lround(volume * 100.0f)), 0));
}

PrismError EspeakBackend::list_voices(std::vector<std::string>& names) {
    const espeak_VOICE** voices = _espeak->espeak_ListVoices(nullptr);
    if (!voices)
        return PRISM_ERROR_SPEECH_FAILED;
    names.clear();
    for (const espeak_VOICE** voice = voices; *voice; ++voice) {
        if ((*voice)->name)
            names.emplace_back((*voice)->name);
    }
    return PRISM_OK;
}

PrismError EspeakBackend::set_voice(const std::string& name) {
    return from_espeak(_espeak->espeak_SetVoiceByName(name.c_str()));
}

bool EspeakBackend::audio_output_present() {
    if (std::getenv("PULSE_SERVER") || std::getenv("ALSA_CONFIG_PATH"))
        return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        if (path_exists(std::filesystem::path(runtime) / "pulse" / "native"))
            return true;
    }
    if (const char* home = std::getenv("HOME")) {
        if (path_exists(std::filesystem::path(home) / ".asoundrc"))
            return true;
    }
    if (path_exists("/etc/asound.conf"))
        return true;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev/snd", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // ALSA playback devices are named pcmC<card>D<device>p.
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p')
            return true;
    }
    return false;
}

}  // namespace tarvio::prism
