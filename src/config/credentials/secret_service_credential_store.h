// SecretServiceCredentialStore: credential entries in the desktop's Secret
// Service (GNOME Keyring, KWallet, KeePassXC) through libsecret, in the
// default collection, one item per entry, told apart by the attributes
// application = "tarvio-audio-player" and entry = <entry name>.
//
// A locked collection makes the service show its own unlock prompt, and the
// call waits for it. Each call therefore runs off the caller's thread, and
// one that has not answered within a time limit (kCallTimeout by default)
// answers an error saying so. The late call is not cancelled: cancelling
// dismisses the service's prompt, and GNOME Keyring (42) aborts when its
// pending unlock is dismissed, taking every application's secrets with it
// and coming back locked. The prompt stays for the user instead; the call
// ends when they answer it, and until then this store refuses further calls
// at once.
//
// libsecret itself is opened at the first call, on that call's thread
// (LibsecretLibrary); when it cannot be, every call answers an error naming
// the library and the loader's reason.
//
// Threads: get/set/remove from one thread at a time (the settings store's,
// the user-interface thread); libsecret runs on a worker thread per call.
#pragma once

#if !defined(_WIN32) && !defined(__APPLE__)

#include <chrono>
#include <string>

#include "config/credentials/credential_call_runner.h"
#include "config/credentials/credential_store.h"
#include "config/credentials/libsecret_library.h"
#include "platform/lazy_library.h"

namespace tarvio {

class SecretServiceCredentialStore : public CredentialStore {
  public:
    static constexpr const char* kStoreName = "Secret Service";
    /// How long a call may wait for the service, unlock prompt included.
    static constexpr std::chrono::milliseconds kCallTimeout{std::chrono::seconds(5)};

    /// `library`: the process's libsecret; tests pass one that cannot be had
    /// (it must outlive every call of the store).
    explicit SecretServiceCredentialStore(
        std::chrono::milliseconds call_timeout = kCallTimeout,
        platform::LazyLibrary<LibsecretLibrary>& library =
            platform::LazyLibrary<LibsecretLibrary>::process_wide());

    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override { return kStoreName; }

  private:
    platform::LazyLibrary<LibsecretLibrary>& library_;
    CredentialCallRunner runner_;
};

}  // namespace tarvio

#endif
