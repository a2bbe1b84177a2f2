// CredentialMigration: moves a live-stream login found in config.ini into
// the credential store on a thread of its own, so that nothing waits for the
// store (a locked keyring can hold a call for the store's whole time limit).
// The move counts only when the store took the login and gave it back; the
// settings store then drops the login from the file (ConfigManager). When
// the store fails or gives back something else, it is given up for the run
// with one warning (FallbackCredentialStore) and the login stays in the file.
//
// Threads: start, moved and wait from any thread; the move runs on a
// detached thread that shares the object's state and the store, so that
// destroying the object (or ending the program) never waits for the store.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace tarvio {

class FallbackCredentialStore;

class CredentialMigration {
  public:
    /// `store` outlives every move: the move's thread keeps it.
    explicit CredentialMigration(std::weak_ptr<FallbackCredentialStore> store);
    ~CredentialMigration();
    CredentialMigration(const CredentialMigration&) = delete;
    CredentialMigration& operator=(const CredentialMigration&) = delete;

    /// Starts moving `login` under `entry`, unless this login is being moved
    /// or was moved already. Returns at once.
    void start(const std::string& entry, const std::string& login);
    /// True once the store holds `login` and gave it back.
    bool moved(const std::string& login) const;
    /// Waits at most `wait` for a move in progress; true when none runs.
    bool wait(std::chrono::milliseconds wait) const;

  private:
    struct State;
    std::weak_ptr<FallbackCredentialStore> store_;
    std::shared_ptr<State> state_;
};

}  // namespace tarvio
