/*
 * Fills the SpeechdLibrary table by looking up each libspeechd function under its own name in the
 * opened library; the && chain stops at the first lookup that fails and answers false, leaving
 * later entries null.
 */
#include "prism/speechd_library.h"

namespace tarvio::prism {

bool SpeechdLibrary::resolve(const platform::SharedLibrary& library, SpeechdLibrary& functions,
                             std::string& error) {
// Each entry under the name of the function it holds.
#define TARVIO_RESOLVE(name) library.resolve(#name, functions.name, error)
    return TARVIO_RESOLVE(spd_open2) && TARVIO_RESOLVE(spd_get_client_id) &&
           TARVIO_RESOLVE(spd_close) && TARVIO_RESOLVE(spd_set_notification_on) &&
           TARVIO_RESOLVE(spd_say) && TARVIO_RESOLVE(spd_cancel) &&
           TARVIO_RESOLVE(spd_set_voice_rate) && TARVIO_RESOLVE(spd_set_volume) &&
           TARVIO_RESOLVE(spd_list_synthesis_voices) && TARVIO_RESOLVE(free_spd_voices) &&
           TARVIO_RESOLVE(spd_set_synthesis_voice);
#undef TARVIO_RESOLVE
}

}  // namespace tarvio::prism
