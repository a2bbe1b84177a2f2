#include "config/fallback_credential_store.h"

#include "utils/logger.h"

namespace tarvio {
namespace {

Logger& log() {
    static Logger logger = get_logger("config_manager");
    return logger;
}

}  // namespace

FallbackCredentialStore::FallbackCredentialStore(std::shared_ptr<CredentialStore> system)
    : system_(std::move(system)), in_memory_only_(system_ == nullptr) {}

CredentialResult FallbackCredentialStore::get(const std::string& entry) {
    if (!in_memory_only_) {
        auto result = system_->get(entry);
        if (!fall_back_(result))
            return result;
    }
    return memory_.get(entry);
}

CredentialResult FallbackCredentialStore::set(const std::string& entry, const std::string& secret) {
    if (!in_memory_only_) {
        auto result = system_->set(entry, secret);
        if (!fall_back_(result))
            return result;
    }
    return memory_.set(entry, secret);
}

CredentialResult FallbackCredentialStore::remove(const std::string& entry) {
    if (!in_memory_only_) {
        auto result = system_->remove(entry);
        if (!fall_back_(result))
            return result;
    }
    return memory_.remove(entry);
}

std::string FallbackCredentialStore::name() const {
    return in_memory_only_ ? memory_.name() : system_->name();
}

bool FallbackCredentialStore::fall_back_(const CredentialResult& system_result) {
    checked_ = true;
    if (system_result.status != CredentialResult::Status::error)
        return false;
    in_memory_only_ = true;
    log()->warn(
        "Credential store {} cannot be used ({}); the streaming login is kept in memory for "
        "this run only and is not saved",
        system_->name(), system_result.error);
    return true;
}

}  // namespace tarvio
