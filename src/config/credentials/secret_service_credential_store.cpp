/*
 * Implements the three store calls over libsecret's synchronous password functions, each run
 * through runner_ so that it may finish after the caller has stopped waiting. Every call first
 * asks the lazily loaded library table and answers its load error when it is missing, then matches
 * items by the schema() attributes application and entry. A GError becomes a failure with its
 * message, and a secret copied out of libsecret or handed to it is wiped once it is no longer
 * needed.
 */
#if !defined(_WIN32) && !defined(__APPLE__)

#include "config/credentials/secret_service_credential_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace tarvio {
namespace {

constexpr const char* kApplication = "tarvio-audio-player";

// The schema of our items, filled in as libsecret's documentation declares
// one (a constant), so that no call into the library is needed for it.
const SecretSchema* schema() {
    // Built once on first use; the value-initialised attributes after the two set ones stay zero
    // and end the attribute list.
    static const SecretSchema s = [] {
        SecretSchema filled{};
        filled.name = "org.tarvio.AudioPlayer.Credential";
        filled.flags = SECRET_SCHEMA_NONE;
        filled.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        filled.attributes[1] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return filled;
    }();
    return &s;
}

/// Takes ownership of a GError and gives its message.
std::string take_error(GError* error) {
    // A null error, or one without a message, still gives text, so a failure never has an empty
    // error.
    std::string text = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

/// Overwrites a secret before its memory is given back.
void wipe(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = '\0';
    s.clear();
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(
    std::chrono::milliseconds call_timeout, platform::LazyLibrary<LibsecretLibrary>& library)
    : library_(library), runner_(kStoreName, call_timeout) {}

CredentialResult SecretServiceCredentialStore::get(const std::string& entry) {
    return runner_.run(
        [&library = library_, entry] {
            const LibsecretLibrary* libsecret = library.get();
            if (!libsecret)
                return CredentialResult::failure(library.error());
            GError* error = nullptr;
            gchar* secret = libsecret->secret_password_lookup_sync(schema(), nullptr, &error,
                                                                   "application", kApplication,
                                                                   "entry", entry.c_str(), nullptr);
            if (error)
                return CredentialResult::failure(take_error(error));
            // No error and no secret means libsecret found no matching item.
            if (!secret)
                return CredentialResult::missing();
            std::string value(secret);
            libsecret->secret_password_free(secret);  // wipes the copy libsecret made
            return CredentialResult::success(std::move(value));
        },
        {});
}

CredentialResult SecretServiceCredentialStore::set(const std::string& entry,
                                                   const std::string& secret) {
    return runner_.run(
        [&library = library_, entry, secret = std::string(secret)]() mutable {
            const LibsecretLibrary* libsecret = library.get();
            if (!libsecret) {
                wipe(secret);
                return CredentialResult::failure(library.error());
            }
            GError* error = nullptr;
            std::string label = "Tarvio Audio Player: " + entry;
            gboolean stored = libsecret->secret_password_store_sync(
                schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                "application", kApplication, "entry", entry.c_str(), nullptr);
            wipe(secret);
            if (error)
                return CredentialResult::failure(take_error(error));
            if (!stored)
                return CredentialResult::failure("the Secret Service did not store the entry");
            return CredentialResult::success();
        },
        {});
}

CredentialResult SecretServiceCredentialStore::remove(const std::string& entry) {
    return runner_.run(
        [&library = library_, entry] {
            const LibsecretLibrary* libsecret = library.get();
            if (!libsecret)
                return CredentialResult::failure(library.error());
            GError* error = nullptr;
            // The returned gboolean is ignored: with no error, a missing item counts as removed
            // and the call answers ok.
            libsecret->secret_password_clear_sync(schema(), nullptr, &error, "application",
                                                  kApplication, "entry", entry.c_str(), nullptr);
            if (error)
                return CredentialResult::failure(take_error(error));
            return CredentialResult::success();
        },
        {});
}

std::shared_ptr<CredentialStore> make_platform_credential_store() {
    return std::make_shared<SecretServiceCredentialStore>();
}

}  // namespace tarvio

#endif
