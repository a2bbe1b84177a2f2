// SecretServiceCredentialStore: credential entries in the desktop's Secret
// Service (GNOME Keyring, KWallet, KeePassXC) through libsecret, in the
// default collection, one item per entry, told apart by the attributes
// application = "tarvio-audio-player" and entry = <entry name>.
//
// A locked collection makes the service show its own unlock prompt, and the
// call waits for it. Each call therefore runs off the caller's thread and is
// cancelled when it has not answered within a time limit (kCallTimeout by
// default); it then answers an error saying so.
//
// Threads: get/set/remove from one thread at a time (the settings store's,
// the user-interface thread); libsecret runs on a worker thread per call.
#pragma once

#if !defined(_WIN32) && !defined(__APPLE__)

#include <chrono>
#include <string>

#include "config/credential_call_runner.h"
#include "config/credential_store.h"

namespace tarvio {

class SecretServiceCredentialStore : public CredentialStore {
  public:
    static constexpr const char* kStoreName = "Secret Service";
    /// How long a call may wait for the service, unlock prompt included.
    static constexpr std::chrono::milliseconds kCallTimeout{std::chrono::seconds(5)};
    /// How long a cancelled call may take to come back before it is abandoned.
    static constexpr std::chrono::milliseconds kCancelGrace{std::chrono::seconds(1)};

    explicit SecretServiceCredentialStore(std::chrono::milliseconds call_timeout = kCallTimeout);

    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override { return kStoreName; }

  private:
    CredentialCallRunner runner_;
};

}  // namespace tarvio

#endif
