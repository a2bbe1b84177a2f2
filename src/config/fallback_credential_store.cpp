/*
 * Wraps a system credential store so that its first failed call switches it off for the rest of
 * the run. get, set and remove each check available(), forward the call to the wrapped store, and
 * then pass its result to give_up_after_. On an error status, that method stores the reason
 * through give_up. Once a reason is stored, every call returns that failure at once without
 * reaching the wrapped store. A null store gives "no credential store" instead.
 */
#include "config/fallback_credential_store.h"

#include "utils/logger.h"

namespace tarvio {
namespace {

Logger& log() {
    // A function-local static, so the logger is fetched once, on first use.
    static Logger logger = get_logger("config_manager");
    return logger;
}

}  // namespace

FallbackCredentialStore::FallbackCredentialStore(std::shared_ptr<CredentialStore> system)
    : system_(std::move(system)) {}

CredentialResult FallbackCredentialStore::get(const std::string& entry) {
    if (!available())
        return unavailable_();
    auto result = system_->get(entry);
    // Only an error status gives the store up; any other status leaves it in use.
    give_up_after_(result);
    return result;
}

CredentialResult FallbackCredentialStore::set(const std::string& entry, const std::string& secret) {
    if (!available())
        return unavailable_();
    auto result = system_->set(entry, secret);
    give_up_after_(result);
    return result;
}

CredentialResult FallbackCredentialStore::remove(const std::string& entry) {
    if (!available())
        return unavailable_();
    auto result = system_->remove(entry);
    give_up_after_(result);
    return result;
}

std::string FallbackCredentialStore::name() const {
    // Still the wrapped store's name after it has been given up.
    return system_ ? system_->name() : "none";
}

CredentialResult FallbackCredentialStore::unavailable_() const {
    return CredentialResult::failure(system_ ? unavailable_reason_ : "no credential store");
}

void FallbackCredentialStore::give_up_after_(const CredentialResult& system_result) {
    checked_ = true;
    if (system_result.status == CredentialResult::Status::error)
        give_up(system_result.error);
}

void FallbackCredentialStore::give_up(const std::string& reason) {
    // Returning early keeps the first reason and limits the warning to one per run.
    if (!available())
        return;
    // An empty reason would leave available() true, so it is replaced by a fixed text.
    unavailable_reason_ = reason.empty() ? "unknown error" : reason;
    log()->warn(
        "Credential store {} cannot be used ({}); the streaming login is kept in config.ini "
        "instead",
        system_->name(), unavailable_reason_);
}

}  // namespace tarvio
