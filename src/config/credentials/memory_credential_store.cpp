/*
 * Keeps entries in a std::map inside this process and wipes each secret's characters before the
 * string is replaced, erased or destroyed.
 */
#include "config/credentials/memory_credential_store.h"

namespace tarvio {
namespace {

/// Overwrites a secret before its memory is given back.
void wipe(std::string& s) {
    // Writing through a volatile pointer keeps the compiler from dropping the stores as dead
    // before clear().
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = '\0';
    s.clear();
}

}  // namespace

MemoryCredentialStore::~MemoryCredentialStore() {
    for (auto& [entry, secret] : entries_)
        wipe(secret);
}

CredentialResult MemoryCredentialStore::get(const std::string& entry) {
    auto it = entries_.find(entry);
    if (it == entries_.end())
        return CredentialResult::missing();
    return CredentialResult::success(it->second);
}

CredentialResult MemoryCredentialStore::set(const std::string& entry, const std::string& secret) {
    // operator[] creates an empty slot for a new entry, whose wipe does nothing; an existing
    // secret is zeroed before being replaced.
    auto& slot = entries_[entry];
    wipe(slot);
    slot = secret;
    return CredentialResult::success();
}

CredentialResult MemoryCredentialStore::remove(const std::string& entry) {
    auto it = entries_.find(entry);
    if (it != entries_.end()) {
        wipe(it->second);
        entries_.erase(it);
    }
    return CredentialResult::success();
}

}  // namespace tarvio
