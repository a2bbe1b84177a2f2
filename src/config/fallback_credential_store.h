// FallbackCredentialStore: the system credential store, given up for the
// rest of the run at its first failure. A call the system store cannot serve
// (no session bus, no service, a refusal, no answer within its time limit),
// or a store that does not give back what it stored, logs one WARNING naming the store and its
// error, never a secret; from then on every call answers that error at once without asking the
// store again, so a locked keyring is not asked over and over, and each ask would cost the caller
// the store's full time limit. Its user, the settings store, then keeps the login in config.ini.
//
// Threads: user-interface thread only (no locking).
#pragma once

#include <memory>
#include <string>

#include "config/credential_store.h"

namespace tarvio {

class FallbackCredentialStore : public CredentialStore {
  public:
    /// `system` may be null: unavailable from the start (without a warning).
    explicit FallbackCredentialStore(std::shared_ptr<CredentialStore> system);

    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override;

    /// False once the system store has failed (or when there is none).
    bool available() const { return system_ != nullptr && unavailable_reason_.empty(); }
    /// True once the system store has answered a call, or has been given up.
    bool checked() const { return checked_ || !available(); }

    /// Gives the system store up for the run for a reason found by the
    /// caller (it did not give back what it stored), with the one warning.
    void give_up(const std::string& reason);

  private:
    /// Gives the system store up after a failed call.
    void give_up_after_(const CredentialResult& system_result);
    CredentialResult unavailable_() const;

    std::shared_ptr<CredentialStore> system_;
    std::string unavailable_reason_;
    bool checked_ = false;
};

}  // namespace tarvio
