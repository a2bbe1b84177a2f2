// SpeechdLibrary: the functions of libspeechd that SpeechDispatcherBackend
// calls, found in the library when the first Speech Dispatcher back-end
// initialises (through LazyLibrary) rather than linked at build time, so
// that start-up does not load it. Types and constants still come from the
// library's header.
//
// Threads: the table is filled once and only read afterwards; see LazyLibrary.
#pragma once

#include <string>

#include <libspeechd.h>

#include "platform/lazy_library.h"
#include "platform/shared_library.h"

namespace tarvio::prism {

struct SpeechdLibrary {
    /// The soname of the library version the header describes.
    static constexpr const char* FILE_NAME = "libspeechd.so.2";

    /// Fills the table from the opened library (see LazyLibrary).
    static bool resolve(const platform::SharedLibrary& library, SpeechdLibrary& functions,
                        std::string& error);

    decltype(&::spd_open2) spd_open2 = nullptr;
    decltype(&::spd_get_client_id) spd_get_client_id = nullptr;
    decltype(&::spd_close) spd_close = nullptr;
    decltype(&::spd_set_notification_on) spd_set_notification_on = nullptr;
    decltype(&::spd_say) spd_say = nullptr;
    decltype(&::spd_cancel) spd_cancel = nullptr;
    decltype(&::spd_set_voice_rate) spd_set_voice_rate = nullptr;
    decltype(&::spd_set_volume) spd_set_volume = nullptr;
    decltype(&::spd_list_synthesis_voices) spd_list_synthesis_voices = nullptr;
    decltype(&::free_spd_voices) free_spd_voices = nullptr;
    decltype(&::spd_set_synthesis_voice) spd_set_synthesis_voice = nullptr;
};

}  // namespace tarvio::prism
