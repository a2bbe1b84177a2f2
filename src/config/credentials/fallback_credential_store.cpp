/*
 * Wraps one system credential store so that its first failed call disables it for the rest of the
 * run. get, set, remove and store_and_verify each take mutex_, answer the stored error at once
 * while the store is unavailable, and otherwise forward to system_ and pass the result to
 * give_up_after_. give_up_after_ marks the store checked and gives it up on an error status. The
 * underscored helpers expect mutex_ already held.
 */
#include "config/credentials/fallback_credential_store.h"

#include <algorithm>

#include "utils/logger.h"

namespace tarvio {
namespace {

Logger& log() {
    static Logger logger = get_logger("config_manager");
    return logger;
}

}  // namespace

FallbackCredentialStore::FallbackCredentialStore(std::shared_ptr<CredentialStore> system)
    : system_(std::move(system)) {}

CredentialResult FallbackCredentialStore::get(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!available_())
        return unavailable_();
    auto result = system_->get(entry);
    give_up_after_(result);
    return result;
}

CredentialResult FallbackCredentialStore::set(const std::string& entry, const std::string& secret) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!available_())
        return unavailable_();
    auto result = system_->set(entry, secret);
    give_up_after_(result);
    return result;
}

CredentialResult FallbackCredentialStore::remove(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!available_())
        return unavailable_();
    auto result = system_->remove(entry);
    give_up_after_(result);
    return result;
}

bool FallbackCredentialStore::store_and_verify(const std::string& entry,
                                               const std::string& secret) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!available_())
        return false;
    auto stored = system_->set(entry, secret);
    give_up_after_(stored);
    if (!stored.ok())
        return false;
    auto back = system_->get(entry);
    give_up_after_(back);
    const bool same = back.ok() && back.value == secret;
    // The read-back copy of the secret is zeroed before it is destroyed; `same` is computed first.
    std::fill(back.value.begin(), back.value.end(), '\0');
    // If the read failed with an error, give_up_after_ has already given the store up, so give_up_
    // returns early and only one warning is logged.
    if (!same)
        give_up_("it did not give back the login it stored");
    return same;
}

std::string FallbackCredentialStore::name() const {
    return system_ ? system_->name() : "none";
}

bool FallbackCredentialStore::available() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return available_();
}

bool FallbackCredentialStore::checked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null or given-up store counts as checked, so this is true before any call when system_ is
    // null.
    return checked_ || !available_();
}

CredentialMigration& FallbackCredentialStore::migration() {
    std::lock_guard<std::mutex> lock(migration_mutex_);
    // Built once; weak_from_this gives the migration no ownership and is empty unless the store is
    // owned by a shared_ptr.
    if (!migration_)
        migration_ = std::make_unique<CredentialMigration>(weak_from_this());
    return *migration_;
}

CredentialResult FallbackCredentialStore::unavailable_() const {
    return CredentialResult::failure(system_ ? unavailable_reason_ : "no credential store");
}

void FallbackCredentialStore::give_up_after_(const CredentialResult& system_result) {
    checked_ = true;
    if (system_result.status == CredentialResult::Status::error)
        give_up_(system_result.error);
}

void FallbackCredentialStore::give_up(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    give_up_(reason);
}

void FallbackCredentialStore::give_up_(const std::string& reason) {
    // Only the first failure logs and records a reason; with no system store nothing changes.
    if (!available_())
        return;
    // available_() treats an empty unavailable_reason_ as usable, so an empty reason is replaced;
    // otherwise the store would not be given up.
    unavailable_reason_ = reason.empty() ? "unknown error" : reason;
    log()->warn(
        "Credential store {} cannot be used ({}); the streaming login is kept in config.ini "
        "instead",
        system_->name(), unavailable_reason_);
}

}  // namespace tarvio
