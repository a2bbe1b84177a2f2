// FallbackCredentialStore: the system credential store, given up for the
// rest of the run at its first failure. A call the system store cannot serve
// (no session bus, no service, a refusal, no answer within its time limit),
// or a store that does not give back what it stored, logs one WARNING naming the store and its
// error, never a secret; from then on every call answers that error at once without asking the
// store again, so a locked keyring is not asked over and over, and each ask would cost the caller
// the store's full time limit. Its user, the settings store, then keeps the login in config.ini.
// It also carries the one CredentialMigration of its store, which moves a
// login found in config.ini in the background.
//
// Threads: any thread; the calls are serialised by a lock held for one
// call (a call to the system store waits at most that store's own limit).
// The settings store calls it on the user-interface thread, the migration
// on its own thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "config/credentials/credential_migration.h"
#include "config/credentials/credential_store.h"

namespace tarvio {

class FallbackCredentialStore : public CredentialStore,
                                public std::enable_shared_from_this<FallbackCredentialStore> {
  public:
    /// `system` may be null: unavailable from the start (without a warning).
    explicit FallbackCredentialStore(std::shared_ptr<CredentialStore> system);

    CredentialResult get(const std::string& entry) override;
    CredentialResult set(const std::string& entry, const std::string& secret) override;
    CredentialResult remove(const std::string& entry) override;
    std::string name() const override;

    /// Stores `secret` and reads it back in one go; true when the store gave
    /// back exactly what it stored. Otherwise the store is given up (one
    /// warning), unless it already was.
    bool store_and_verify(const std::string& entry, const std::string& secret);

    /// False once the system store has failed (or when there is none).
    bool available() const;
    /// True once the system store has answered a call, or has been given up.
    bool checked() const;

    /// Gives the system store up for the run for a reason found by the
    /// caller, with the one warning.
    void give_up(const std::string& reason);

    /// The background move of a login out of config.ini into this store
    /// (the store must be owned by a shared_ptr).
    CredentialMigration& migration();

  private:
    bool available_() const { return system_ != nullptr && unavailable_reason_.empty(); }
    /// Gives the system store up after a failed call.
    void give_up_after_(const CredentialResult& system_result);
    void give_up_(const std::string& reason);
    CredentialResult unavailable_() const;

    mutable std::mutex mutex_;  // every field below
    std::shared_ptr<CredentialStore> system_;
    std::string unavailable_reason_;
    bool checked_ = false;
    // Apart from the calls' lock: asking about the migration never waits
    // for a call in progress.
    std::mutex migration_mutex_;
    std::unique_ptr<CredentialMigration> migration_;
};

}  // namespace tarvio
