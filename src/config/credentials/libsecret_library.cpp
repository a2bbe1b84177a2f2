#if !defined(_WIN32) && !defined(__APPLE__)

#include "config/credentials/libsecret_library.h"

namespace tarvio {

bool LibsecretLibrary::resolve(const platform::SharedLibrary& library, LibsecretLibrary& functions,
                               std::string& error) {
// Each entry under the name of the function it holds.
#define TARVIO_RESOLVE(name) library.resolve(#name, functions.name, error)
    return TARVIO_RESOLVE(secret_password_lookup_sync) &&
           TARVIO_RESOLVE(secret_password_store_sync) &&
           TARVIO_RESOLVE(secret_password_clear_sync) && TARVIO_RESOLVE(secret_password_free);
#undef TARVIO_RESOLVE
}

}  // namespace tarvio

#endif
