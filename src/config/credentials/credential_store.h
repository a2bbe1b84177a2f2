// config/credentials: the credential stores behind one interface; calls with a time limit.
//
// CredentialStore: one place in the operating system that keeps secrets
// (the Secret Service on Linux, the Windows Credential Manager, the macOS
// Keychain), reached through get/set/remove of named entries. Secret values
// never appear in a result's error text.
//
// Threads: each call blocks until the store answers, or until the store's own
// time limit where it has one (the Secret Service); the settings store calls
// it on the user-interface thread only.
#pragma once

#include <memory>
#include <string>

namespace tarvio {

struct CredentialResult {
    enum class Status {
        ok,         // done; `value` holds the secret for get
        not_found,  // the store holds no such entry
        error,      // the store could not be reached or refused; see `error`
    };
    Status status = Status::error;
    std::string value;
    std::string error;

    bool ok() const { return status == Status::ok; }
    static CredentialResult success(std::string value = {}) {
        return {Status::ok, std::move(value), {}};
    }
    static CredentialResult missing() { return {Status::not_found, {}, {}}; }
    static CredentialResult failure(std::string error) {
        return {Status::error, {}, std::move(error)};
    }
};

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;

    /// The secret of an entry, or not_found.
    virtual CredentialResult get(const std::string& entry) = 0;
    /// Creates or replaces an entry.
    virtual CredentialResult set(const std::string& entry, const std::string& secret) = 0;
    /// Deletes an entry; a missing entry counts as removed (ok).
    virtual CredentialResult remove(const std::string& entry) = 0;
    /// A short name of the store for log lines ("Secret Service").
    virtual std::string name() const = 0;
};

/// The operating system's credential store of this platform.
std::shared_ptr<CredentialStore> make_platform_credential_store();

}  // namespace tarvio
