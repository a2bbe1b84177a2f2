// PrismFailure: a Prism call that answered something other than PRISM_OK,
// or a back-end that could not be had. Carries the code and a text that
// names the call and the Prism error text. Thrown and caught only inside
// the speech code (PrismSpeaker, TTSManager, the speech worker).
#pragma once

#include <stdexcept>
#include <string>

#include "prism/prism.h"

namespace tarvio {

class PrismFailure : public std::runtime_error {
  public:
    /// "<what>: <error text> (code <n>)"
    PrismFailure(const std::string& what, PrismError code);

    PrismError code() const { return _code; }

    /// Throws when result is not PRISM_OK.
    static void check(PrismError result, const char* call);

  private:
    PrismError _code;
};

}  // namespace tarvio
