// FallbackCredentialStore: a system credential store with a memory stand-in.
// The first call the system store cannot serve (no session bus, no service,
// a refusal) switches this object to memory for the rest of the run and logs
// one WARNING naming the store and its error, never a secret. From then on
// secrets live only in this process and are lost when it ends; they are
// never written anywhere else.
//
// Threads: user-interface thread only (no locking).
#pragma once

#include <memory>
#include <string>

#include "config/credential_store.h"
#include "config/memory_credential_store.h"

namespace tarvio {

class FallbackCredentialStore : public CredentialStore {
  public:
    /// `system` may be null: memory from the start (without a warning).
    explicit FallbackCredentialStore(std::shared_ptr<CredentialStore> system);

    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override;

    /// True once secrets are kept in memory only.
    bool in_memory_only() const { return in_memory_only_; }
    /// True once the system store has answered a call, or memory is in use.
    bool checked() const { return checked_ || in_memory_only_; }

  private:
    /// Switches to memory after a failed system call; true when it did.
    bool fall_back_(const CredentialResult& system_result);

    std::shared_ptr<CredentialStore> system_;
    MemoryCredentialStore memory_;
    bool in_memory_only_ = false;
    bool checked_ = false;
};

}  // namespace tarvio
