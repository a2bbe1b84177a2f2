// SecretServiceCredentialStore: credential entries in the desktop's Secret
// Service (GNOME Keyring, KWallet, KeePassXC) through libsecret, in the
// default collection, one item per entry, told apart by the attributes
// application = "tarvio-audio-player" and entry = <entry name>.
//
// Threads: calls block on D-Bus (the store may show its own unlock prompt);
// user-interface thread only.
#pragma once

#if !defined(_WIN32) && !defined(__APPLE__)

#include <string>

#include "config/credential_store.h"

namespace tarvio {

class SecretServiceCredentialStore : public CredentialStore {
  public:
    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override { return "Secret Service"; }
};

}  // namespace tarvio

#endif
