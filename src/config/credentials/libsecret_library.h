// LibsecretLibrary: the functions of libsecret that
// SecretServiceCredentialStore calls, found in the library at the store's
// first call (through LazyLibrary) rather than linked at build time: the
// store is asked only when a live stream starts, so start-up need not load
// it. Types and constants still come from the library's header.
//
// Threads: the table is filled once and only read afterwards; see LazyLibrary.
#pragma once

#if !defined(_WIN32) && !defined(__APPLE__)

#include <string>

#include <libsecret/secret.h>

#include "platform/lazy_library.h"
#include "platform/shared_library.h"

namespace tarvio {

struct LibsecretLibrary {
    /// The soname of the library version the header describes.
    static constexpr const char* FILE_NAME = "libsecret-1.so.0";

    /// Fills the table from the opened library (see LazyLibrary).
    static bool resolve(const platform::SharedLibrary& library, LibsecretLibrary& functions,
                        std::string& error);

    decltype(&::secret_password_lookup_sync) secret_password_lookup_sync = nullptr;
    decltype(&::secret_password_store_sync) secret_password_store_sync = nullptr;
    decltype(&::secret_password_clear_sync) secret_password_clear_sync = nullptr;
    decltype(&::secret_password_free) secret_password_free = nullptr;
};

}  // namespace tarvio

#endif
