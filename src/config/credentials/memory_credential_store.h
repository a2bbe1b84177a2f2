// MemoryCredentialStore: keeps secrets in this process only, for the run.
// Stands in for the system credential store in tests.
//
// Threads: user-interface thread only (no locking).
#pragma once

#include <map>
#include <string>

#include "config/credentials/credential_store.h"

namespace tarvio {

class MemoryCredentialStore : public CredentialStore {
  public:
    ~MemoryCredentialStore() override;

    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override { return "memory"; }

  private:
    std::map<std::string, std::string> entries_;
};

}  // namespace tarvio
