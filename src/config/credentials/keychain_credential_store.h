// KeychainCredentialStore: credential entries in the macOS Keychain, as
// generic passwords of the service "Tarvio Audio Player" whose account is
// the entry name. The secret is stored as UTF-8.
//
// Threads: user-interface thread only.
#pragma once

#if defined(__APPLE__)

#include <string>

#include "config/credentials/credential_store.h"

namespace tarvio {

class KeychainCredentialStore : public CredentialStore {
  public:
    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override { return "macOS Keychain"; }
};

}  // namespace tarvio

#endif
