/*
 * Fills the eSpeak NG function table by looking up each entry under its own name in the opened
 * library.
 */
#include "prism/espeak_library.h"

namespace tarvio::prism {

bool EspeakLibrary::resolve(const platform::SharedLibrary& library, EspeakLibrary& functions,
                            std::string& error) {
// Each entry under the name of the function it holds.
#define TARVIO_RESOLVE(name) library.resolve(#name, functions.name, error)
    // && stops at the first missing function, so error names that one and the remaining entries
    // stay null.
    return TARVIO_RESOLVE(espeak_Initialize) && TARVIO_RESOLVE(espeak_Synth) &&
           TARVIO_RESOLVE(espeak_Cancel) && TARVIO_RESOLVE(espeak_IsPlaying) &&
           TARVIO_RESOLVE(espeak_SetParameter) && TARVIO_RESOLVE(espeak_ListVoices) &&
           TARVIO_RESOLVE(espeak_SetVoiceByName);
#undef TARVIO_RESOLVE
}

}  // namespace tarvio::prism
