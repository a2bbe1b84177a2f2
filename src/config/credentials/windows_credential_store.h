// WindowsCredentialStore: credential entries in the Windows Credential
// Manager, as generic credentials named "Tarvio Audio Player/<entry>" and
// kept for the local user on this machine. The secret is stored as UTF-8.
//
// Threads: user-interface thread only.
#pragma once

#if defined(_WIN32)

#include <string>

#include "config/credentials/credential_store.h"

namespace tarvio {

class WindowsCredentialStore : public CredentialStore {
  public:
    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override { return "Windows Credential Manager"; }
};

}  // namespace tarvio

#endif
