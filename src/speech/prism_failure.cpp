/*
 * Builds the exception's message from the call name, Prism's error text and the numeric code;
 * check throws it for any result other than PRISM_OK.
 */
#include "speech/prism_failure.h"

namespace tarvio {

PrismFailure::PrismFailure(const std::string& what, PrismError code)
    : std::runtime_error(what + ": " + prism_error_string(code) + " (code " +
                         std::to_string(static_cast<int>(code)) + ")"),
      _code(code) {}

void PrismFailure::check(PrismError result, const char* call) {
    if (result != PRISM_OK)
        throw PrismFailure(call, result);
}

}  // namespace tarvio
