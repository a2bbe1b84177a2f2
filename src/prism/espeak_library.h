// EspeakLibrary: the functions of libespeak-ng that EspeakBackend calls,
// found in the library when the first eSpeak NG back-end initialises
// (through LazyLibrary) rather than linked at build time: the library and
// what it drags in (PulseAudio, pcaudio, sonic, Berkeley DB) cost start-up
// time and are not needed before the first announcement. Types and
// constants still come from the library's header.
//
// Threads: the table is filled once and only read afterwards; see LazyLibrary.
#pragma once

#include <string>

#include <espeak-ng/speak_lib.h>

#include "platform/lazy_library.h"
#include "platform/shared_library.h"

namespace tarvio::prism {

struct EspeakLibrary {
    /// The soname of the library version the header describes.
    static constexpr const char* FILE_NAME = "libespeak-ng.so.1";

    /// Fills the table from the opened library (see LazyLibrary).
    static bool resolve(const platform::SharedLibrary& library, EspeakLibrary& functions,
                        std::string& error);

    decltype(&::espeak_Initialize) espeak_Initialize = nullptr;
    decltype(&::espeak_Synth) espeak_Synth = nullptr;
    decltype(&::espeak_Cancel) espeak_Cancel = nullptr;
    decltype(&::espeak_IsPlaying) espeak_IsPlaying = nullptr;
    decltype(&::espeak_SetParameter) espeak_SetParameter = nullptr;
    decltype(&::espeak_ListVoices) espeak_ListVoices = nullptr;
    decltype(&::espeak_SetVoiceByName) espeak_SetVoiceByName = nullptr;
};

}  // namespace tarvio::prism
